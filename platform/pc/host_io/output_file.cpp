#include "platform/pc/host_io/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc/host_io/report.h"

namespace {
// The process's file-creation mask, read once before any thread can create files.
const mode_t UMASK = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// The temporaries that exist now, for remove_temporaries.
std::mutex temporaries_lock;
std::set<std::string> temporaries;

void forget(const std::string& temporary) {
    std::lock_guard guard(temporaries_lock);
    temporaries.erase(temporary);
}

std::string why(int error_number) { return std::strerror(error_number ? error_number : EIO); }

std::string cannot_write(const std::string& path, int error_number) { return shown(path) + ": cannot write: " + why(error_number); }

// The standard output or error stream that is this very file, or -1.
int standard_stream(const struct stat& st) {
    for (int fd = 1; fd <= 2; fd++) {
        struct stat open {};
        if (fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino) return fd;
    }
    return -1;
}

// A path's folder and last name, split at its last slash.
void split(const std::string& path, std::string& dir, std::string& name) {
    const size_t slash = path.find_last_of('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a regular file (or a new name) ends up: an existing file's real path,
// links followed; for a new name (or a link to one), its folder's real path and
// the last name the links lead to.
std::string resolved(const std::string& path) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real)) return real;
    std::string at = path, dir, name;
    for (int hops = 0; hops < 40; hops++) {   // as many links as the system itself follows
        char link[PATH_MAX];
        const ssize_t length = readlink(at.c_str(), link, sizeof link - 1);
        if (length <= 0) break;
        const std::string target(link, size_t(length));
        split(at, dir, name);
        at = target[0] == '/' ? target : dir + "/" + target;
    }
    split(at, dir, name);
    return realpath(dir.c_str(), real) ? std::string(real) + (real[1] ? "/" : "") + name : at;
}

// A fresh temporary beside the target; -1 with errno set when it cannot be made.
// Its name is the target's with six random characters added, the target's cut
// where that would pass the longest name a folder can hold.
int make_temporary(const std::string& target, std::string& temporary) {
    std::string dir, name;
    split(target, dir, name);
    const size_t room = NAME_MAX - 7;
    std::string pattern = target.substr(0, target.size() - name.size()) + name.substr(0, room) + ".XXXXXX";
    std::lock_guard guard(temporaries_lock);
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        temporary = pattern;
        temporaries.insert(pattern);
    }
    return fd;
}
}

std::string output_target(const std::string& path) { return resolved(path); }

std::string output_identity(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return resolved(path);
}

bool output_replaced(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && standard_stream(st) < 0);
}

bool check_output(const std::string& path, const char* what, std::string& error) {
    const std::string prefix = std::string(what) + " " + shown(path);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = prefix + ": cannot write: it is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode) || standard_stream(st) >= 0) {
            if (access(path.c_str(), W_OK) == 0) return true;
            error = prefix + ": cannot write: " + why(errno);
            return false;
        }
    } else if (errno != ENOENT) {
        error = prefix + ": cannot write: " + why(errno);
        return false;
    }
    // A regular file or a new one: a temporary must be possible beside it.
    std::string temporary;
    const int fd = make_temporary(resolved(path), temporary);
    if (fd < 0) {
        error = prefix + ": cannot write: " + why(errno);
        return false;
    }
    close(fd);
    unlink(temporary.c_str());   // our own, just made
    forget(temporary);
    return true;
}

bool open_output(const std::string& path, OutputFile& file, std::string& error) {
    file = OutputFile{path, path, "", nullptr};
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    int fd = -1;
    if (exists && S_ISDIR(st.st_mode)) {
        error = shown(path) + ": cannot write: it is a folder";
        return false;
    }
    if (const int stream = exists ? standard_stream(st) : -1; stream >= 0) {
        fd = dup(stream);   // shares the stream's position: nothing it wrote is overwritten
    } else if (exists && !S_ISREG(st.st_mode)) {
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        file.target = resolved(path);
        fd = make_temporary(file.target, file.temporary);
        if (fd >= 0 && fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~UMASK) != 0) {
            const int saved = errno;
            close(fd);
            unlink(file.temporary.c_str());
            forget(file.temporary);
            file.temporary.clear();
            errno = saved;
            fd = -1;
        }
    }
    if (fd >= 0) file.stream = fdopen(fd, "wb");
    if (!file.stream) {
        const int saved = errno;
        if (fd >= 0) close(fd);
        discard_output(file);
        error = cannot_write(path, saved);
        return false;
    }
    return true;
}

bool stream_closed(OutputFile& file, bool ok, int error_number, std::string& error) {
    file.stream = nullptr;
    if (ok) return true;
    error = cannot_write(file.path, error_number);
    return false;
}

bool close_output(OutputFile& file, std::string& error) {
    if (!file.stream) return true;
    errno = 0;
    bool ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
    int saved = errno;
    if (std::fclose(file.stream) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    return stream_closed(file, ok, saved, error);
}

void discard_output(OutputFile& file) {
    if (file.stream) std::fclose(file.stream);
    file.stream = nullptr;
    if (!file.temporary.empty()) {
        unlink(file.temporary.c_str());
        forget(file.temporary);
    }
    file.temporary.clear();
}

void remove_temporaries() {
    std::lock_guard guard(temporaries_lock);
    for (const std::string& temporary : temporaries) unlink(temporary.c_str());
    temporaries.clear();
}

void discard_outputs(const std::vector<OutputFile*>& files) {
    for (OutputFile* file : files) discard_output(*file);
}

bool commit_outputs(const std::vector<OutputFile*>& files, std::string& error) {
    for (OutputFile* file : files) {
        if (file->temporary.empty()) continue;
        if (std::rename(file->temporary.c_str(), file->target.c_str()) != 0) {
            error = cannot_write(file->path, errno);
            discard_outputs(files);
            return false;
        }
        forget(file->temporary);
        file->temporary.clear();
    }
    return true;
}

bool write_output(const std::string& path, const std::string& contents, OutputFile& file, std::string& error) {
    if (!open_output(path, file, error)) return false;
    if (std::fwrite(contents.data(), 1, contents.size(), file.stream) != contents.size()) {
        error = cannot_write(path, errno);
        discard_output(file);
        return false;
    }
    if (!close_output(file, error)) {
        discard_output(file);
        return false;
    }
    return true;
}

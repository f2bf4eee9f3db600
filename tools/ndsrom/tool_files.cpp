#include "tools/ndsrom/tool_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc/host_io/output_file.h"
#include "platform/pc/host_io/report.h"

namespace {
std::string too_large(size_t max_bytes) {
    if (max_bytes % MEGABYTE == 0) return "larger than " + std::to_string(max_bytes / MEGABYTE) + " MB";
    return "larger than " + std::to_string(max_bytes) + " bytes";
}

// Reads up to max_bytes + 1 bytes (a file may grow after it was measured);
// an empty string, or the reason it failed.
std::string read_up_to(int fd, size_t max_bytes, std::vector<u8>& data) {
    u8 buffer[1 << 16];
    while (data.size() <= max_bytes) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, max_bytes + 1 - data.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::strerror(errno);
        if (got == 0) return "";
        data.insert(data.end(), buffer, buffer + got);
    }
    return too_large(max_bytes);
}
}

bool read_input(const std::string& path, const char* kind, size_t max_bytes, std::vector<u8>& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::string why;
    std::vector<u8> data;
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a folder";
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (u64(st.st_size) > max_bytes)
        why = too_large(max_bytes);
    else {
        data.reserve(size_t(st.st_size) + 1);
        why = read_up_to(fd, max_bytes, data);
    }
    if (fd >= 0) close(fd);
    if (!why.empty()) {
        error = shown(path) + ": cannot read the " + kind + ": " + why;
        return false;
    }
    bytes = std::move(data);
    return true;
}

bool write_whole_output(const std::string& path, const std::string& contents, std::string& error) {
    OutputFile file;
    return write_output(path, contents, file, error) && commit_outputs({&file}, error);
}

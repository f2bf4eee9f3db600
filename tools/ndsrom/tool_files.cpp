#include "tools/ndsrom/tool_files.h"

#include "platform/pc/host_io/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool read_whole_file(const std::string& path, std::vector<u8>& bytes, std::string& error) {
    const auto refuse = [&](const char* why) {
        error = path + ": cannot read: " + why;
        return false;
    };
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse("not a regular file");
    }
    std::vector<u8> data(size_t(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = read(fd, data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const int why = got < 0 ? errno : EIO;
            close(fd);
            return refuse(std::strerror(why));
        }
        done += size_t(got);
    }
    close(fd);
    bytes = std::move(data);
    return true;
}

bool write_whole_output(const std::string& path, const std::string& contents, std::string& error) {
    OutputFile file;
    return write_output(path, contents, file, error) && commit_outputs({&file}, error);
}

bool parse_u32(const std::string& text, u32& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t start = hex ? 2 : 0;
    if (text.size() == start) return false;
    u64 v = 0;
    for (size_t i = start; i < text.size(); i++) {
        const char c = text[i];
        u32 digit;
        if (c >= '0' && c <= '9') digit = u32(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = u32(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = u32(c - 'A' + 10);
        else return false;
        v = v * (hex ? 16 : 10) + digit;
        if (v > 0xFFFFFFFF) return false;
    }
    value = u32(v);
    return true;
}

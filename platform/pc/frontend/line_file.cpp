#include "platform/pc/frontend/line_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc/host_io/report.h"

namespace {
// Reads at most max + 1 bytes; false with errno set on a read error.
bool read_up_to(int fd, size_t max, std::string& text) {
    char buffer[1 << 16];
    while (text.size() <= max) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, max + 1 - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        text.append(buffer, size_t(got));
    }
    return true;
}
}

bool read_text_file(const std::string& path, const char* kind, std::string& text, std::string& error) {
    const std::string prefix = shown(path) + ": cannot read the " + kind + ": ";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = prefix + std::strerror(errno);
        return false;
    }
    struct stat st {};
    std::string contents;
    bool ok = false;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        error = prefix + "it is a folder";
    else if (!read_up_to(fd, LINE_FILE_MAX, contents))
        error = prefix + std::strerror(errno);
    else if (contents.size() > LINE_FILE_MAX)
        error = prefix + "larger than " + std::to_string(LINE_FILE_MAX >> 20) + " MB";
    else
        ok = true;
    close(fd);
    if (ok) text = std::move(contents);
    return ok;
}

bool parse_lines(const std::string& text, const std::string& name,
                 const std::function<bool(const std::string& line, std::string& what)>& parse, std::string& error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string what;
        const auto control = std::find_if(line.begin(), line.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u < 0x20 && c != '\t') || u == 0x7F;
        });
        if (control != line.end())
            what = "a control character (" + shown(std::string(1, *control)) + ") in the line";
        if (!what.empty() || !parse(line, what)) {
            error = shown(name) + ":" + std::to_string(number) + ": " + what;
            return false;
        }
    }
    return true;
}

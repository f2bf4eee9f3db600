#include "platform/pc/frontend/line_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

bool read_text_file(const std::string& path, const char* kind, std::string& text, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = path + ": cannot read the " + kind + ": it is a folder";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot read the " + kind + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    return true;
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
        if (!parse(line, what)) {
            error = name + ":" + std::to_string(number) + ": " + what;
            return false;
        }
    }
    return true;
}

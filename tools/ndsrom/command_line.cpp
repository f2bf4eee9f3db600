#include "tools/ndsrom/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/pc/host_io/arguments.h"
#include "platform/pc/host_io/report.h"

void complain(const char* tool, const std::string& message) { std::fprintf(stderr, "%s: %s\n", tool, message.c_str()); }

int parse_command_line(CLI::App& app, int argc, char** argv, const char* tool) {
    std::string error;
    const int status = parse_arguments(app, argc, argv, error);
    if (status == 2) complain(tool, error + " (see --help)");
    return status;
}

int guarded_run(const char* tool, int failure_status, int (*body)(int, char**), int argc, char** argv) {
    std::clearerr(stdout);
    int status = failure_status;
    try {
        status = body(argc, argv);
    } catch (const std::bad_alloc&) {
        complain(tool, "out of memory");
    } catch (const std::exception& e) {
        complain(tool, shown(e.what()));
    } catch (...) {
        complain(tool, "stopped by an unexpected error");
    }
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == 0) {
        complain(tool, std::string("cannot write the standard output: ") + std::strerror(errno ? errno : EIO));
        status = failure_status;
    }
    return status;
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

bool parse_decimal(const std::string& text, double max, double& value) {
    const size_t point = text.find('.');
    const std::string digits = point == std::string::npos ? text : text.substr(0, point) + text.substr(point + 1);
    if (digits.empty() || digits.size() > 30 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const double v = std::strtod(text.c_str(), nullptr);
    if (v > max) return false;
    value = v;
    return true;
}

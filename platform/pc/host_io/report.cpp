#include "platform/pc/host_io/report.h"

#include <cstdio>

namespace {
constexpr size_t SHOWN_MAX = 100;

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(u));
            out += hex;
        } else
            out += c;
    }
    return out;
}
}

std::string shown(const std::string& text) {
    const std::string out = escaped(text);
    if (out.size() <= SHOWN_MAX) return out;
    size_t cut = SHOWN_MAX;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) cut--;   // not inside a UTF-8 character
    return out.substr(0, cut) + "...";
}

void report(const std::string& message) { std::fprintf(stderr, "blockworld: %s\n", escaped(message).c_str()); }

#include "platform/card_name.h"

#include <cstdio>
#include <cstring>

namespace {
bool is_tmp(const char* extension) {
    const char tmp[] = ".tmp";
    for (size_t i = 0; i < sizeof tmp; i++) {
        const char c = extension[i] >= 'A' && extension[i] <= 'Z' ? char(extension[i] - 'A' + 'a') : extension[i];
        if (c != tmp[i]) return false;
    }
    return true;
}
}

bool card_scratch_name(const char* filename, char* out, size_t size) {
    const char* dot = strrchr(filename, '.');
    const int base = dot ? int(dot - filename) : int(strlen(filename));
    const char* extension = (dot && is_tmp(dot)) ? "tm~" : "tmp";
    const int length = snprintf(out, size, "%.*s.%s", base, filename, extension);
    return length > 0 && size_t(length) < size;
}

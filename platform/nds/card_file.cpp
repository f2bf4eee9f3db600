// card_file.cpp: a file on the handheld's card replaced whole. The new
// contents go to a scratch file in the same folder, named as the file with
// the extension "tmp" (8.3, as the card's directory holds; "tm~" when the file
// itself ends in ".tmp"), which is renamed over the file once closed. The
// program is alone on the card, so one scratch name serves every save.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {
char scratch[64];    // the scratch file's name, between begin and end
char target[64];     // the file it replaces

// "shot.bmp" -> "shot.tmp"; false when the name does not fit.
bool scratch_name(const char* filename, char* out, size_t size) {
    const char* dot = strrchr(filename, '.');
    const int base = dot ? int(dot - filename) : int(strlen(filename));
    const char* extension = (dot && strcmp(dot, ".tmp") == 0) ? "tm~" : "tmp";
    const int length = snprintf(out, size, "%.*s.%s", base, filename, extension);
    return length > 0 && length < int(size);
}
}

FILE* cardBeginReplace(const char* filename) {
    const int length = snprintf(target, sizeof target, "%s", filename);
    if (length <= 0 || length >= int(sizeof target) || !scratch_name(filename, scratch, sizeof scratch)) return nullptr;
    return fopen(scratch, "wb");
}

void cardEndReplace(FILE* file, bool written) {
    if (!file) return;
    const bool closed = fclose(file) == 0;
    if (!(written && closed && rename(scratch, target) == 0)) remove(scratch);
}

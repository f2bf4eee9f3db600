// card_file.cpp: a file on the handheld's card replaced whole. The new
// contents go to a scratch file in the same folder, named as the file with the
// extension "tmp" (card_name.h), which is renamed over the file once closed.
// The program is alone on the card, so one scratch name serves every save.
#include <cstdio>

#include "platform/card_name.h"
#include "platform/platform.h"

namespace {
char scratch[64];    // the scratch file's name, between begin and end
char target[64];     // the file it replaces
}

FILE* cardBeginReplace(const char* filename) {
    const int length = snprintf(target, sizeof target, "%s", filename);
    if (length <= 0 || length >= int(sizeof target) || !card_scratch_name(filename, scratch, sizeof scratch)) return nullptr;
    return fopen(scratch, "wb");
}

void cardEndReplace(FILE* file, bool written) {
    if (!file) return;
    const bool closed = fclose(file) == 0;
    if (!(written && closed && rename(scratch, target) == 0)) remove(scratch);
}

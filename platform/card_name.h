// card_name.h: the scratch name a file on the handheld's card is written under
// before it replaces the file. The card's directory holds 8.3 names, in which
// case does not count.
#pragma once
#include <cstddef>

// The name with its extension replaced by "tmp" ("shot.bmp" -> "shot.tmp"), or
// by "tm~" when the extension is already "tmp" in any case, so that the
// scratch file is never the file itself; false when it does not fit in size.
bool card_scratch_name(const char* filename, char* out, size_t size);

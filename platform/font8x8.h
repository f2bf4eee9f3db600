// font8x8.h: the console's 8 x 8 font, 256 characters in code page 437 shapes.
#pragma once
#include "platform/types.h"
// font8x8[c][row]: row 0 is the top; bit 7 is the leftmost pixel of the row.
extern const u8 font8x8[256][8];

// png_out.h: a screen as an 8-bit RGB PNG, each 5-bit channel widened as v << 3 | v >> 2.
#pragma once
#include <string>

#include "platform/pc/machine/machine.h"

// Writes beside the target and renames over it once complete; false with a
// one-line reason in error when the file cannot be written.
bool write_png(const std::string& path, const Screen& screen, std::string& error);

// png_out.h: a screen as an 8-bit RGB PNG, each 5-bit channel widened as v << 3 | v >> 2.
#pragma once
#include <string>

#include "platform/pc/host_io/output_file.h"
#include "platform/pc/machine/machine.h"

// Writes the picture into a file opened with open_output and closes it (not
// yet in place); false with a one-line reason in error.
bool write_png(OutputFile& file, const Screen& screen, std::string& error);

// The map of excused pixels (excused_png.h) into a file opened with
// open_output, closed as write_png closes it.
bool write_excused_png(OutputFile& file, const Excused (&map)[SCREEN_H][SCREEN_W], std::string& error);

// Two screens as two files, put in place together or not at all.
bool write_png_pair(const std::string& top_path, const Screen& top, const std::string& bottom_path, const Screen& bottom,
                    std::string& error);

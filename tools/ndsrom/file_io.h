// file_io.h: whole-file reads and writes for the ROM tools. A write goes to a
// temporary file beside the target and is renamed over it once complete, so a
// failed run leaves the old file (or none), never half of a new one.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

// False with "PATH: cannot read: why" in error; a folder is refused too.
bool read_whole_file(const std::string& path, std::vector<u8>& bytes, std::string& error);
// False with "PATH: cannot write: why" in error.
bool write_whole_file(const std::string& path, const void* data, size_t size, std::string& error);

// A 32-bit number written in decimal or, with a 0x prefix, in hexadecimal;
// nothing else (no sign, no spaces, no octal).
bool parse_u32(const std::string& text, u32& value);

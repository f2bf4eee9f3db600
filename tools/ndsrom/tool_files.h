// tool_files.h: the files the ROM tools read and write, whole.
//
// An output follows the front end's rules (platform/pc/host_io/output_file.h):
// a regular file, or a new name, is written under a fresh temporary beside it
// and renamed into place once complete; a device, FIFO or standard stream is
// written directly; a symbolic link is followed and kept; a replaced file keeps
// its permissions. A failed write leaves the previous file as it was and no
// temporary behind.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

// False with "PATH: cannot read: why" in error; a folder is refused too.
bool read_whole_file(const std::string& path, std::vector<u8>& bytes, std::string& error);
// Writes the whole file and puts it in place; false with "PATH: cannot write: why".
bool write_whole_output(const std::string& path, const std::string& contents, std::string& error);

// A 32-bit number written in decimal or, with a 0x prefix, in hexadecimal;
// nothing else (no sign, no spaces, no octal).
bool parse_u32(const std::string& text, u32& value);

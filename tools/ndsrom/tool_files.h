// tool_files.h: the files the ROM tools read and write, whole.
//
// An input is read only when it is a regular file no larger than the cap its
// reader gives: a folder, FIFO or device is refused before anything is read
// (it is opened without waiting, so a FIFO with no writer does not stall the
// tool), and so is a larger file. Every tool reads its inputs whole and small.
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

constexpr size_t MEGABYTE = size_t(1) << 20;

// False with "PATH: cannot read the KIND: why" in error (the path quoted with shown()).
bool read_input(const std::string& path, const char* kind, size_t max_bytes, std::vector<u8>& bytes, std::string& error);

// Writes the whole file and puts it in place; false with "PATH: cannot write: why".
bool write_whole_output(const std::string& path, const std::string& contents, std::string& error);

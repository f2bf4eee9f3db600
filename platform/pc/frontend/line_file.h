// line_file.h: the small text files the front ends read (key scripts, keymaps):
// one entry a line, blank lines and lines starting with '#' skipped.
#pragma once
#include <functional>
#include <string>

// The largest file read: anything longer is refused.
constexpr size_t LINE_FILE_MAX = 1 << 20;

// Reads a whole file. A missing or unreadable file, a folder and a file over
// LINE_FILE_MAX bytes are errors: "PATH: cannot read the KIND: why".
bool read_text_file(const std::string& path, const char* kind, std::string& text, std::string& error);

// Calls parse(line, what) for each line that is not blank or a comment (a
// trailing '\r' removed); the first line it refuses, or one holding a control
// character other than a tab, gives "NAME:LINE: what".
bool parse_lines(const std::string& text, const std::string& name,
                 const std::function<bool(const std::string& line, std::string& what)>& parse, std::string& error);

// keyscript.h: scripted buttons for headless runs.
//
// Each line that is not empty and does not start with '#' reads
//     FIRST[-LAST] BUTTON[+BUTTON...]
// and holds those buttons during passes FIRST to LAST of the frame loop
// (0-based, inclusive). Button names: A B SELECT START RIGHT LEFT UP DOWN R L X Y.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

struct KeyRange {
    u64 first, last;
    u32 mask;
};

struct KeyScript {
    std::vector<KeyRange> ranges;
    u32 held_at(u64 pass) const;   // the buttons held during a pass
};

// The mask bit of a button name, or 0 for an unknown name.
u32 button_bit(const std::string& name);

// Parses the text of a script; on a bad line returns false with
// "NAME:LINE: what is wrong" in error.
bool parse_key_script(const std::string& text, const std::string& name, KeyScript& out, std::string& error);
// Reads and parses a file; a missing file is an error too.
bool load_key_script(const std::string& path, KeyScript& out, std::string& error);

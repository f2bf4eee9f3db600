// keyscript.h: scripted buttons for headless runs.
//
// Each line that is not empty and does not start with '#' reads
//     FIRST[-LAST] BUTTON[+BUTTON...]
// and holds those buttons during passes FIRST to LAST of the frame loop
// (0-based, inclusive, at most MAX_PASSES). Button names:
// A B SELECT START RIGHT LEFT UP DOWN R L X Y.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

// The longest run, in passes: --frames and the pass numbers of scripts go up to it.
constexpr u64 MAX_PASSES = u64(1) << 40;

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
// A mask's names joined by '+', in mask order ("" for none).
std::string button_names(u32 mask);

// A whole decimal number from 0 to max, digits only; false for anything else.
bool parse_whole(const std::string& text, u64 max, u64& out);

// Parses the text of a script; on a bad line returns false with
// "NAME:LINE: what is wrong" in error.
bool parse_key_script(const std::string& text, const std::string& name, KeyScript& out, std::string& error);
// Reads and parses a file; a missing file is an error too.
bool load_key_script(const std::string& path, KeyScript& out, std::string& error);

// Recording: the buttons of the next pass, merged into the last range when it
// ends just before with the same buttons (passes with none are left out).
void record_pass(std::vector<KeyRange>& ranges, u64 pass, u32 mask);
// A recording of `passes` passes as a script, ending with "# N passes".
std::string format_key_script(const std::vector<KeyRange>& ranges, u64 passes);

// keymap.h: which keyboard keys hold which buttons in the window.
//
// A keymap file has one binding a line,
//     KEY BUTTON
// KEY a key name as SDL spells it ("X", "Left", "Return", "Right Shift": it
// may contain spaces, the button is the line's last word), BUTTON one of
// A B SELECT START RIGHT LEFT UP DOWN R L X Y. Blank lines and lines starting
// with '#' are skipped. A key named twice holds both buttons. A keymap file
// replaces the whole default map.
#pragma once
#include <map>
#include <string>

#include "platform/types.h"

// The default map, in the file's own format.
extern const char* const DEFAULT_KEYMAP;

// Turns a key name into the window's key code: > 0 a key, 0 an unknown name,
// < 0 a key the window keeps for itself.
using KeyLookup = s32 (*)(const char* name);

struct Keymap {
    std::map<s32, u32> buttons;   // key code -> the buttons it holds
    u32 held(s32 key) const;      // 0 for a key with no binding
};

// Parses a keymap's text; on a bad line returns false with
// "NAME:LINE: what is wrong" in error.
bool parse_keymap(const std::string& text, const std::string& name, KeyLookup lookup, Keymap& out, std::string& error);
// Reads and parses a file; a missing file is an error too.
bool load_keymap(const std::string& path, KeyLookup lookup, Keymap& out, std::string& error);

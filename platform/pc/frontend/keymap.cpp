// keymap.cpp: parses the window's keyboard map (see keymap.h for the format).
#include "platform/pc/frontend/keymap.h"

#include "platform/pc/frontend/keyscript.h"
#include "platform/pc/frontend/line_file.h"
#include "platform/pc/host_io/report.h"

const char* const DEFAULT_KEYMAP = R"(# the default keyboard map
Up          UP
Down        DOWN
Left        LEFT
Right       RIGHT
X           A
Z           B
S           X
A           Y
Q           L
W           R
Return      START
Right Shift SELECT
Backspace   SELECT
)";

u32 Keymap::held(s32 key) const {
    const auto found = buttons.find(key);
    return found == buttons.end() ? 0 : found->second;
}

namespace {
bool parse_line(const std::string& line, KeyLookup lookup, Keymap& map, std::string& what) {
    // KEY BUTTON: the button is the last word, the key everything before it (it may hold spaces).
    const size_t start = line.find_first_not_of(" \t");
    const size_t end = line.find_last_not_of(" \t") + 1;
    const size_t gap = line.find_last_of(" \t", end - 1);
    if (gap == std::string::npos || gap < start) {
        what = "expected 'KEY BUTTON'";
        return false;
    }
    const std::string button = line.substr(gap + 1, end - gap - 1);
    const std::string key = line.substr(start, line.find_last_not_of(" \t", gap) + 1 - start);
    const u32 bit = button_bit(button);
    if (!bit) {
        what = "unknown button '" + shown(button) + "' (buttons: A B SELECT START RIGHT LEFT UP DOWN R L X Y)";
        return false;
    }
    const s32 code = lookup(key.c_str());
    if (code == 0) {
        what = "unknown key '" + shown(key) + "'";
        return false;
    }
    if (code < 0) {
        what = "key '" + shown(key) + "' belongs to the window (Escape closes it, F12 saves the screens)";
        return false;
    }
    map.buttons[code] |= bit;
    return true;
}
}

bool parse_keymap(const std::string& text, const std::string& name, KeyLookup lookup, Keymap& out, std::string& error) {
    Keymap map;
    const auto parse = [&](const std::string& line, std::string& what) { return parse_line(line, lookup, map, what); };
    if (!parse_lines(text, name, parse, error)) return false;
    out = std::move(map);
    return true;
}

bool load_keymap(const std::string& path, KeyLookup lookup, Keymap& out, std::string& error) {
    std::string text;
    return read_text_file(path, "keymap", text, error) && parse_keymap(text, path, lookup, out, error);
}

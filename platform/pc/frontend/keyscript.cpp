#include "platform/pc/frontend/keyscript.h"

#include <sstream>

#include "platform/pc/frontend/line_file.h"
#include "platform/pc/host_io/report.h"

static const char* const BUTTON_NAMES[12] = {"A", "B", "SELECT", "START", "RIGHT", "LEFT",
                                             "UP", "DOWN", "R", "L", "X", "Y"};

u32 button_bit(const std::string& name) {
    for (u32 i = 0; i < 12; i++)
        if (name == BUTTON_NAMES[i]) return 1u << i;
    return 0;
}

std::string button_names(u32 mask) {
    std::string names;
    for (u32 i = 0; i < 12; i++)
        if (mask & (1u << i)) {
            if (!names.empty()) names += '+';
            names += BUTTON_NAMES[i];
        }
    return names;
}

u32 KeyScript::held_at(u64 pass) const {
    u32 mask = 0;
    for (const KeyRange& r : ranges)
        if (pass >= r.first && pass <= r.last) mask |= r.mask;
    return mask;
}

bool parse_whole(const std::string& text, u64 max, u64& out) {
    if (text.empty() || text.size() > 19) return false;   // 19 digits cannot overflow
    u64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + u64(c - '0');
    }
    if (value > max) return false;
    out = value;
    return true;
}

static bool parse_line(const std::string& line, KeyRange& range, std::string& what) {
    std::istringstream in(line);
    std::string passes, buttons, extra;
    in >> passes >> buttons;
    if (buttons.empty()) {
        what = "expected 'FIRST[-LAST] BUTTON[+BUTTON...]'";
        return false;
    }
    if (in >> extra) {
        what = "unexpected '" + shown(extra) + "' after the buttons";
        return false;
    }
    const size_t dash = passes.find('-');
    const std::string first = passes.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : passes.substr(dash + 1);
    if (!parse_whole(first, MAX_PASSES, range.first) || !parse_whole(last, MAX_PASSES, range.last)) {
        what = "bad pass range '" + shown(passes) + "' (whole numbers from 0 to " + std::to_string(MAX_PASSES) + ")";
        return false;
    }
    if (range.last < range.first) {
        what = "pass range '" + shown(passes) + "' ends before it starts";
        return false;
    }
    range.mask = 0;
    std::istringstream names(buttons);
    std::string name;
    while (std::getline(names, name, '+')) {
        const u32 bit = button_bit(name);
        if (!bit) {
            what = "unknown button '" + shown(name) + "' (buttons: A B SELECT START RIGHT LEFT UP DOWN R L X Y)";
            return false;
        }
        range.mask |= bit;
    }
    if (buttons.back() == '+') {
        what = "a button name is missing after '+'";
        return false;
    }
    return true;
}

bool parse_key_script(const std::string& text, const std::string& name, KeyScript& out, std::string& error) {
    KeyScript script;
    const auto parse = [&](const std::string& line, std::string& what) {
        KeyRange range{};
        if (!parse_line(line, range, what)) return false;
        script.ranges.push_back(range);
        return true;
    };
    if (!parse_lines(text, name, parse, error)) return false;
    out = std::move(script);
    return true;
}

bool load_key_script(const std::string& path, KeyScript& out, std::string& error) {
    std::string text;
    return read_text_file(path, "key script", text, error) && parse_key_script(text, path, out, error);
}

void record_pass(std::vector<KeyRange>& ranges, u64 pass, u32 mask) {
    if (!ranges.empty() && ranges.back().mask == mask && ranges.back().last + 1 == pass)
        ranges.back().last = pass;
    else if (mask)
        ranges.push_back({pass, pass, mask});
}

std::string format_key_script(const std::vector<KeyRange>& ranges, u64 passes) {
    std::string text;
    for (const KeyRange& r : ranges) {
        text += std::to_string(r.first);
        if (r.last != r.first) text += '-' + std::to_string(r.last);
        text += ' ';
        text += button_names(r.mask);
        text += '\n';
    }
    return text + "# " + std::to_string(passes) + " passes\n";
}

// The window's keyboard map (the default map, key names with spaces, the
// message a bad line gets) and the lines of key scripts and their recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/pc/frontend/keymap.h"
#include "platform/pc/frontend/keyscript.h"

namespace {
// A stand-in for SDL's names: a few keys, and Escape kept by the window.
s32 fake_lookup(const char* name) {
    // Codes start at 1 because 0 and -1 are answers of their own: 0 means an unknown name and -1 a
    // key the window keeps. The parser gives each a different message, which BadLines checks.
    // Names must match exactly, including case and inner spaces.
    static const struct {
        const char* name;
        s32 code;
    } KEYS[] = {{"Up", 1}, {"Down", 2}, {"Left", 3}, {"Right", 4}, {"X", 5}, {"Z", 6}, {"S", 7}, {"A", 8},
                {"Q", 9}, {"W", 10}, {"Return", 11}, {"Right Shift", 12}, {"Backspace", 13}, {"Space", 14}};
    if (std::strcmp(name, "Escape") == 0) return -1;
    for (const auto& k : KEYS)
        if (std::strcmp(name, k.name) == 0) return k.code;
    return 0;
}

// Turns a list such as "UP+L" into a button mask, independently of the parsers under test.
u32 bits(const char* names) {
    u32 mask = 0;
    const std::string all = names;
    // With "UP+L" the first pass takes "UP" and moves start to 3. No further plus is found, so min
    // clamps the end to 4, "L" is taken, and start becomes 5, past the size, which ends the loop.
    for (size_t start = 0; start <= all.size();) {
        const size_t plus = std::min(all.find('+', start), all.size());
        mask |= button_bit(all.substr(start, plus - start));
        start = plus + 1;
    }
    return mask;
}
}

TEST(Keymap, DefaultMap) {
    Keymap map;
    std::string error;
    ASSERT_TRUE(parse_keymap(DEFAULT_KEYMAP, "default", fake_lookup, map, error)) << error;
    // Keys are fake_lookup's codes, so 5 is the keyboard's X, which holds button A, and 8 is the
    // keyboard's A, which holds Y. Codes 12 and 13 both hold SELECT. A key newly named in
    // DEFAULT_KEYMAP must also be added to fake_lookup, or the parse fails.
    const struct { s32 key; const char* buttons; } cases[] = {
        {1, "UP"}, {2, "DOWN"}, {3, "LEFT"}, {4, "RIGHT"}, {5, "A"}, {6, "B"}, {7, "X"}, {8, "Y"},
        {9, "L"}, {10, "R"}, {11, "START"}, {12, "SELECT"}, {13, "SELECT"},
    };
    for (const auto& c : cases) EXPECT_EQ(map.held(c.key), bits(c.buttons)) << "key " << c.key;
    EXPECT_EQ(map.held(14), 0u) << "a key with no binding holds nothing";
}

TEST(Keymap, Lines) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<s32, const char*>> held;   // key -> buttons
    };
    // The last word on a line is the button and what precedes it is the key, which is how "Right
    // Shift   START" splits. Repeated keys combine their buttons instead of the later line
    // replacing the earlier.
    const Case cases[] = {
        {"comments, blank lines, tabs and CR-LF", "# mine\n\n  \t\r\nSpace\tA\r\n   # indented comment\n", {{14, "A"}, {5, ""}}},
        {"a name with a space", "Right Shift   START\n", {{12, "START"}}},
        {"a key named twice holds both", "Space A\nSpace B\n", {{14, "A+B"}}},
        {"two keys for one button", "Q L\nW L\n", {{9, "L"}, {10, "L"}}},
        {"no final newline", "Z R", {{6, "R"}}},
        {"indented, blanks after", "  \tSpace  B \t\n", {{14, "B"}}},
    };
    for (const Case& c : cases) {
        Keymap map;
        std::string error;
        ASSERT_TRUE(parse_keymap(c.text, "k", fake_lookup, map, error)) << c.name << ": " << error;
        for (const auto& [key, buttons] : c.held) EXPECT_EQ(map.held(key), bits(buttons)) << c.name << ", key " << key;
    }
}

TEST(Keymap, BadLines) {
    const struct { std::string text; const char* error; } cases[] = {
        {"Space A\nSpace\n", "my.map:2: expected 'KEY BUTTON'"},
        {"\tY\n", "my.map:1: expected 'KEY BUTTON'"},
        {"  UP  \n", "my.map:1: expected 'KEY BUTTON'"},
        {std::string("Space\0 LEFT\n", 12), "my.map:1: a control character (\\x00) in the line"},
        {"Space\vLEFT\n", "my.map:1: a control character (\\x0B) in the line"},
        {"Space START\n\nSpace Jump\n", "my.map:3: unknown button 'Jump' (buttons: A B SELECT START RIGHT LEFT UP DOWN R L X Y)"},
        {"Space a\n", "my.map:1: unknown button 'a' (buttons: A B SELECT START RIGHT LEFT UP DOWN R L X Y)"},
        {"# c\nNoSuchKey A\n", "my.map:2: unknown key 'NoSuchKey'"},
        {"Left  Shift A\n", "my.map:1: unknown key 'Left  Shift'"},
        {"Escape START\n", "my.map:1: key 'Escape' belongs to the window (Escape closes it, F12 saves the screens)"},
    };
    for (const auto& c : cases) {
        Keymap map;
        // No fake_lookup name yields 99, so this binding can only come from here, and finding it
        // afterwards shows the failed parse did not clear the map.
        map.buttons[99] = 1;
        std::string error;
        EXPECT_FALSE(parse_keymap(c.text, "my.map", fake_lookup, map, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(map.held(99), 1u) << "a failed parse leaves the map alone";
    }
}

TEST(Keymap, MissingFile) {
    Keymap map;
    std::string error;
    EXPECT_FALSE(load_keymap("/nonexistent/keys.map", fake_lookup, map, error));
    EXPECT_EQ(error, "/nonexistent/keys.map: cannot read the keymap: No such file or directory");
    // A folder gets its own wording. The same error string is reused, so this also checks that the
    // new message replaces the old one.
    EXPECT_FALSE(load_keymap("/tmp", fake_lookup, map, error));
    EXPECT_EQ(error, "/tmp: cannot read the keymap: it is a folder");
}

// Key scripts: what a line may hold, and a recording read back as the script it came from.
TEST(KeyScript, Lines) {
    // The highest pass, 1099511627776, is 2 to the 40th and is itself allowed; one more is
    // refused. The twenty-digit number is too big for 64 bits and must get the same range message
    // instead of wrapping to a small pass.
    const struct { std::string text; bool ok; const char* error; } cases[] = {
        {"0 A\n1099511627776 B\n", true, ""},
        {"999999999999-1099511627776 START\n", true, ""},
        {"1099511627777 A\n", false, "s:1: bad pass range '1099511627777' (whole numbers from 0 to 1099511627776)"},
        {"0-99999999999999999999 A\n", false, "s:1: bad pass range '0-99999999999999999999' (whole numbers from 0 to 1099511627776)"},
        {"+1 A\n", false, "s:1: bad pass range '+1' (whole numbers from 0 to 1099511627776)"},
        {std::string("0 UP\0\n", 6), false, "s:1: a control character (\\x00) in the line"},
        {"0 UP\f\n", false, "s:1: a control character (\\x0C) in the line"},
    };
    for (const auto& c : cases) {
        KeyScript script;
        std::string error;   // stays empty on success
        EXPECT_EQ(parse_key_script(c.text, "s", script, error), c.ok) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(KeyScript, ARecordingReadsBackAsTheSameButtons) {
    // The masks cover idle gaps, a run interrupted by another button (passes 6 to 9), and a button
    // on the last pass.
    const u32 by_pass[] = {0, 1, 1, 1, 0, 0, bits("UP+L"), bits("UP+L"), bits("START"), bits("UP+L"), 0, bits("X+Y+SELECT")};
    std::vector<KeyRange> recorded;
    // Passes are recorded one at a time in rising order, and equal neighbouring masks merge into
    // one range.
    for (u64 pass = 0; pass < std::size(by_pass); pass++) record_pass(recorded, pass, by_pass[pass]);
    const std::string text = format_key_script(recorded, std::size(by_pass));
    // Idle passes get no line. UP+L appears twice because START on pass 8 splits it, and
    // X+Y+SELECT comes back as SELECT+X+Y because names are written in a fixed order. The closing
    // pass count is a comment, which the parser below skips.
    EXPECT_EQ(text, "1-3 A\n6-7 UP+L\n8 START\n9 UP+L\n11 SELECT+X+Y\n# 12 passes\n");
    KeyScript script;
    std::string error;
    ASSERT_TRUE(parse_key_script(text, "recorded", script, error)) << error;
    // Reads two passes beyond the recording to check that nothing stays held after its end.
    for (u64 pass = 0; pass < std::size(by_pass) + 2; pass++)
        EXPECT_EQ(script.held_at(pass), pass < std::size(by_pass) ? by_pass[pass] : 0u) << pass;
}

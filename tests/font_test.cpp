// font_test.cpp: checks on the console font that catch drawing and generator faults.
#include "platform/font8x8.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using Glyph = std::array<int, 8>;  // int, not u8, so failures print numbers rather than characters

Glyph glyph(int c) {
    Glyph g{};
    for (int row = 0; row < 8; ++row) g[row] = font8x8[c][row];
    return g;
}

bool blank(int c) { return glyph(c) == Glyph{}; }

// One column of a glyph as a byte, top row in bit 7. x = 0 is the leftmost column.
u8 column(int c, int x) {
    u8 bits = 0;
    for (int row = 0; row < 8; ++row) bits = u8((bits << 1) | ((font8x8[c][row] >> (7 - x)) & 1));
    return bits;
}

std::string hex(int c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

}  // namespace

// Glyphs whose every pixel is fixed by their meaning; they pin down the row order and bit order.
TEST(Font, ExactGlyphs) {
    struct Case {
        int code;
        Glyph rows;
    };
    const Case cases[] = {
        {0x00, {}},
        {0x20, {}},
        {0xFF, {}},
        {0x5F, {0, 0, 0, 0, 0, 0, 0, 0xFF}},                                    // '_' on the bottom row
        {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},               // full block
        {0xDC, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},                           // lower half
        {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},                           // upper half
        {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},               // left half
        {0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},               // right half
    };
    for (const Case& c : cases) EXPECT_EQ(glyph(c.code), c.rows) << hex(c.code);
}

// Only the three space characters are blank, and no two drawn glyphs are the same
// (this covers digits, 'O' against '0', 'l' against '1', upper against lower case).
TEST(Font, DrawnGlyphsAreDistinct) {
    for (int a = 0; a < 256; ++a) {
        const bool is_space = a == 0x00 || a == 0x20 || a == 0xFF;
        EXPECT_EQ(blank(a), is_space) << hex(a);
        if (is_space) continue;
        for (int b = a + 1; b < 256; ++b) EXPECT_NE(glyph(a), glyph(b)) << hex(a) << " vs " << hex(b);
    }
}

// Letters and digits keep the right column clear, and only descenders use the bottom row,
// so that text set cell by cell stays spaced.
TEST(Font, LettersAndDigitsLeaveGaps) {
    const std::string_view descenders = "gjpqy";
    for (int c = 0; c < 128; ++c) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) continue;
        EXPECT_EQ(column(c, 7), 0) << char(c);
        EXPECT_EQ(font8x8[c][7] != 0, descenders.find(char(c)) != std::string_view::npos) << char(c);
        EXPECT_NE(column(c, 0) | column(c, 1), 0) << char(c) << " is not drawn from the left";
    }
}

// Box drawing characters reach exactly the cell edges they join on, with the same
// single or double line pattern as the plain lines, so neighbouring cells connect.
TEST(Font, BoxDrawingJoins) {
    enum Line { None, Single, Double };
    struct Case {
        int code;
        Line up, down, left, right;
    };
    const Case cases[] = {
        {0xB3, Single, Single, None, None},     {0xB4, Single, Single, Single, None},
        {0xB5, Single, Single, Double, None},   {0xB6, Double, Double, Single, None},
        {0xB7, None, Double, Single, None},     {0xB8, None, Single, Double, None},
        {0xB9, Double, Double, Double, None},   {0xBA, Double, Double, None, None},
        {0xBB, None, Double, Double, None},     {0xBC, Double, None, Double, None},
        {0xBD, Double, None, Single, None},     {0xBE, Single, None, Double, None},
        {0xBF, None, Single, Single, None},     {0xC0, Single, None, None, Single},
        {0xC1, Single, None, Single, Single},   {0xC2, None, Single, Single, Single},
        {0xC3, Single, Single, None, Single},   {0xC4, None, None, Single, Single},
        {0xC5, Single, Single, Single, Single}, {0xC6, Single, Single, None, Double},
        {0xC7, Double, Double, None, Single},   {0xC8, Double, None, None, Double},
        {0xC9, None, Double, None, Double},     {0xCA, Double, None, Double, Double},
        {0xCB, None, Double, Double, Double},   {0xCC, Double, Double, None, Double},
        {0xCD, None, None, Double, Double},     {0xCE, Double, Double, Double, Double},
        {0xCF, Single, None, Double, Double},   {0xD0, Double, None, Single, Single},
        {0xD1, None, Single, Double, Double},   {0xD2, None, Double, Single, Single},
        {0xD3, Double, None, None, Single},     {0xD4, Single, None, None, Double},
        {0xD5, None, Single, None, Double},     {0xD6, None, Double, None, Single},
        {0xD7, Double, Double, Single, Single}, {0xD8, Single, Single, Double, Double},
        {0xD9, Single, None, Single, None},     {0xDA, None, Single, None, Single},
    };
    // The plain lines the others are measured against must be real and tell single from double.
    ASSERT_NE(font8x8[0xB3][0], 0);
    ASSERT_NE(font8x8[0xB3][0], font8x8[0xBA][0]);
    ASSERT_NE(column(0xC4, 0), 0);
    ASSERT_NE(column(0xC4, 0), column(0xCD, 0));

    const auto vertical = [](Line l) -> u8 { return l == None ? 0 : l == Single ? font8x8[0xB3][0] : font8x8[0xBA][0]; };
    const auto horizontal = [](Line l) -> u8 { return l == None ? 0 : l == Single ? column(0xC4, 0) : column(0xCD, 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(font8x8[c.code][0], vertical(c.up)) << hex(c.code) << " top edge";
        EXPECT_EQ(font8x8[c.code][7], vertical(c.down)) << hex(c.code) << " bottom edge";
        EXPECT_EQ(column(c.code, 0), horizontal(c.left)) << hex(c.code) << " left edge";
        EXPECT_EQ(column(c.code, 7), horizontal(c.right)) << hex(c.code) << " right edge";
    }
}

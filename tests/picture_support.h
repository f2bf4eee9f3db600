// picture_support.h: the pictures the screen check reads, made for its tests:
// the PC build's PNGs, X window dumps as xwd writes them, and the console's
// text as the bottom screen shows it.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/font8x8.h"
#include "tools/ndsrom/picture.h"
#include "tools/ndsrom/screen_check.h"

using Colour = std::array<u8, 3>;
constexpr Colour REAR = {16, 16, 31}, BLACK = {0, 0, 0}, GREY = {10, 10, 10};

inline Picture filled(int width, int height, Colour c) {
    Picture p = make_picture(width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) std::copy(c.begin(), c.end(), p.at(x, y));
    return p;
}

inline void fill(Picture& p, int x0, int y0, int width, int height, Colour c) {
    for (int y = y0; y < y0 + height; y++)
        for (int x = x0; x < x0 + width; x++) std::copy(c.begin(), c.end(), p.at(x, y));
}

// Text as the console draws it: white glyphs on black, one line a row.
inline Picture console(const std::vector<std::string>& lines) {
    Picture p = filled(SCREEN_WIDTH, SCREEN_HEIGHT, BLACK);
    for (size_t row = 0; row < lines.size(); row++)
        for (size_t column = 0; column < lines[row].size(); column++)
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++)
                    if (font8x8[u8(lines[row][column])][y] & (0x80 >> x)) fill(p, int(column) * 8 + x, int(row) * 8 + y, 1, 1, {31, 31, 31});
    return p;
}

// The PC build's PNG: each channel widened v << 3 | v >> 2.
inline void write_png5(const std::string& path, const Picture& p) {
    std::string error;
    ASSERT_TRUE(write_png(path, p, error)) << error;
}

struct XwdLayout {
    u32 bits_per_pixel = 32;
    bool big_endian_pixels = false;
    bool big_endian_header = true;   // as xwd writes it
};

// An X window dump as xwd writes one: header, window name, a colour map, then
// padded ZPixmap rows; each channel 5-bit value << 3.
inline std::string xwd_file(const Picture& p, XwdLayout layout = {}) {
    const u32 bytes_per_pixel = layout.bits_per_pixel / 8;
    const u32 bytes_per_line = u32(p.width) * bytes_per_pixel + 4;
    const std::string name("grab\0", 5);
    const u32 ncolors = 2;
    const u32 header[25] = {u32(100 + name.size()), 7, 2, 24, u32(p.width), u32(p.height), 0, layout.big_endian_pixels, 32,
                            layout.big_endian_pixels, 32, layout.bits_per_pixel, bytes_per_line, 4, 0xFF0000, 0xFF00, 0xFF, 8, 256,
                            ncolors, u32(p.width), u32(p.height), 0, 0, 0};
    std::string file;
    const auto put = [&](u32 v, u32 size, bool big_endian) {
        for (u32 i = 0; i < size; i++) file += char(v >> (8 * (big_endian ? size - 1 - i : i)));
    };
    for (u32 word : header) put(word, 4, layout.big_endian_header);
    file += name;
    file += std::string(ncolors * 12, '\x7F');
    for (int y = 0; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            const u8* c = p.at(x, y);
            put(u32(c[0] << 3) << 16 | u32(c[1] << 3) << 8 | u32(c[2] << 3), bytes_per_pixel, layout.big_endian_pixels);
        }
        file += std::string(4, '\x55');   // row padding
    }
    return file;
}

// The X screen with the emulator's window at +0+0: top screen over bottom screen.
inline Picture x_screen(const Picture& top, const Picture& bottom) {
    Picture screen = filled(800, 600, {3, 3, 3});
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        std::copy_n(top.at(0, y), SCREEN_WIDTH * 3, screen.at(0, y));
        std::copy_n(bottom.at(0, y), SCREEN_WIDTH * 3, screen.at(0, y + SCREEN_HEIGHT));
    }
    return screen;
}

// picture.h: screen pictures as 5-bit colour channels, the handheld's own
// depth, read from the two files the screen check compares:
//   - an X window dump (XWD, as `xwd -root` writes it): a big- or little-endian
//     header, a colour map, then ZPixmap rows of 24- or 32-bit pixels in the
//     header's byte order, each channel an 8-bit field of its mask; the
//     emulator's channels are the 5-bit value << 3;
//   - a PNG, as the PC build writes it: each channel v << 3 | v >> 2;
//   - the screenshot, a 24-bit bottom-up BMP of 256 x 192 (54 header bytes,
//     then blue, green, red), each channel v << 3.
// Either way the 5-bit value is the 8-bit one >> 3. Pictures are written as
// 8-bit RGB PNGs of any size, each channel v << 3 | v >> 2 (the PC build's way).
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

struct Picture {
    int width = 0, height = 0;
    std::vector<u8> rgb;   // 5-bit red, green, blue a pixel, rows top to bottom
    const u8* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    u8* at(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Picture make_picture(int width, int height);
// The part of a picture at (x, y) of the given size, which must lie inside it.
Picture crop(const Picture& picture, int x, int y, int width, int height);

// False with "PATH: why" in error (the path quoted with shown()). Each refuses
// a picture of the wrong size from its header, before decoding it: an X window
// dump smaller than min_width x min_height, a PNG of any other size than
// width x height.
bool read_xwd(const std::string& path, int min_width, int min_height, Picture& picture, std::string& error);
bool read_png(const std::string& path, int width, int height, Picture& picture, std::string& error);
// Also returns the file's 54 header bytes.
bool read_bmp(const std::string& path, Picture& picture, std::vector<u8>& header, std::string& error);

// Writes the picture and puts it in place; false with "PATH: why" in error.
bool write_png(const std::string& path, const Picture& picture, std::string& error);

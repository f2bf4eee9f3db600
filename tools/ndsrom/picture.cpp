#include "tools/ndsrom/picture.h"

#include <algorithm>
#include <png.h>

#include "platform/pc/host_io/report.h"
#include "tools/ndsrom/tool_files.h"

namespace {
constexpr u32 XWD_HEADER_WORDS = 25;   // the fixed part of the header, 100 bytes
constexpr u32 XWD_VERSION = 7;
constexpr u32 XWD_ZPIXMAP = 2;
constexpr u32 XWD_COLOR_SIZE = 12;     // one colour map entry
constexpr u32 MAX_SIDE = 1 << 14;

// The largest files read. The emulator check grabs an 800 x 600 X screen, under
// 2 MB; a grab of a 2560 x 1600 screen at 32 bits is 16 MB, and 32 MB leaves
// room for its colour map. A 256 x 192 PNG is at most about 400 KB even with
// 16-bit RGBA and no compression; 4 MB leaves room for other chunks. The
// screenshot has 147,510 bytes.
constexpr size_t XWD_MAX = 32 * MEGABYTE, PNG_MAX = 4 * MEGABYTE, BMP_MAX = MEGABYTE;

// Header words, in the order of XWDFileHeader.
enum XwdWord : u32 {
    H_HEADER_SIZE, H_FILE_VERSION, H_PIXMAP_FORMAT, H_PIXMAP_DEPTH, H_PIXMAP_WIDTH, H_PIXMAP_HEIGHT, H_XOFFSET, H_BYTE_ORDER,
    H_BITMAP_UNIT, H_BITMAP_BIT_ORDER, H_BITMAP_PAD, H_BITS_PER_PIXEL, H_BYTES_PER_LINE, H_VISUAL_CLASS,
    H_RED_MASK, H_GREEN_MASK, H_BLUE_MASK, H_BITS_PER_RGB, H_COLORMAP_ENTRIES, H_NCOLORS,
};

u32 load(const u8* p, u32 size, bool big_endian) {
    u32 v = 0;
    for (u32 i = 0; i < size; i++) v |= u32(p[i]) << (8 * (big_endian ? size - 1 - i : i));
    return v;
}

// The shift of an 8-bit channel mask, or -1 when the mask is not 8 bits in a row.
int channel_shift(u32 mask) {
    for (int shift = 0; shift <= 24; shift++)
        if (mask == 0xFFu << shift) return shift;
    return -1;
}

std::string wrong_size(u32 width, u32 height, const std::string& expected) {
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + ", expected " + expected;
}
}

Picture make_picture(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    return p;
}

Picture crop(const Picture& picture, int x, int y, int width, int height) {
    Picture part = make_picture(width, height);
    for (int row = 0; row < height; row++)
        std::copy_n(picture.at(x, y + row), size_t(width) * 3, part.at(0, row));
    return part;
}

bool read_xwd(const std::string& path, int min_width, int min_height, Picture& picture, std::string& error) {
    std::vector<u8> file;
    if (!read_input(path, "XWD file", XWD_MAX, file, error)) return false;
    const auto refuse = [&](const std::string& why) {
        error = shown(path) + ": " + why;
        return false;
    };
    if (file.size() < XWD_HEADER_WORDS * 4) return refuse("not an XWD file (too short)");
    // xwd writes its header big-endian; accept a little-endian one too.
    const bool big_endian = load(&file[4], 4, true) == XWD_VERSION;
    if (!big_endian && load(&file[4], 4, false) != XWD_VERSION) return refuse("not an XWD file (no version 7 header)");
    u32 h[XWD_HEADER_WORDS];
    for (u32 i = 0; i < XWD_HEADER_WORDS; i++) h[i] = load(&file[i * 4], 4, big_endian);

    if (h[H_PIXMAP_FORMAT] != XWD_ZPIXMAP) return refuse("unsupported XWD pixmap format " + std::to_string(h[H_PIXMAP_FORMAT]));
    const u32 bytes_per_pixel = h[H_BITS_PER_PIXEL] / 8;
    if (h[H_BITS_PER_PIXEL] != 24 && h[H_BITS_PER_PIXEL] != 32)
        return refuse("unsupported XWD pixel size of " + std::to_string(h[H_BITS_PER_PIXEL]) + " bits (24 or 32 expected)");
    const int shifts[3] = {channel_shift(h[H_RED_MASK]), channel_shift(h[H_GREEN_MASK]), channel_shift(h[H_BLUE_MASK])};
    if (shifts[0] < 0 || shifts[1] < 0 || shifts[2] < 0 || (bytes_per_pixel == 3 && (shifts[0] > 16 || shifts[1] > 16 || shifts[2] > 16)))
        return refuse("unsupported XWD colour masks (8 bits a channel expected)");
    const u32 width = h[H_PIXMAP_WIDTH], height = h[H_PIXMAP_HEIGHT];
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE)
        return refuse("XWD size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range");
    if (width < u32(min_width) || height < u32(min_height))
        return refuse(wrong_size(width, height, "at least " + std::to_string(min_width) + " x " + std::to_string(min_height)));
    if (u64(h[H_BYTES_PER_LINE]) < u64(width) * bytes_per_pixel) return refuse("XWD rows are shorter than their pixels");
    const u64 data = u64(h[H_HEADER_SIZE]) + u64(h[H_NCOLORS]) * XWD_COLOR_SIZE;
    if (h[H_HEADER_SIZE] < XWD_HEADER_WORDS * 4 || data + u64(h[H_BYTES_PER_LINE]) * height > file.size())
        return refuse("XWD file is truncated");

    const bool pixels_big_endian = h[H_BYTE_ORDER] != 0;   // 0 LSBFirst, 1 MSBFirst
    Picture out = make_picture(int(width), int(height));
    for (u32 y = 0; y < height; y++) {
        const u8* row = &file[size_t(data + u64(y) * h[H_BYTES_PER_LINE])];
        for (u32 x = 0; x < width; x++) {
            const u32 v = load(row + x * bytes_per_pixel, bytes_per_pixel, pixels_big_endian);
            u8* p = out.at(int(x), int(y));
            for (int c = 0; c < 3; c++) p[c] = u8((v >> shifts[c] & 0xFF) >> 3);
        }
    }
    picture = std::move(out);
    return true;
}

bool read_png(const std::string& path, int width, int height, Picture& picture, std::string& error) {
    std::vector<u8> file;
    if (!read_input(path, "PNG", PNG_MAX, file, error)) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const auto refuse = [&](const std::string& why) {
        error = shown(path) + ": " + why;
        png_image_free(&image);
        return false;
    };
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return refuse(std::string("cannot read the PNG: ") + image.message);
    if (image.width != u32(width) || image.height != u32(height))
        return refuse(wrong_size(image.width, image.height, std::to_string(width) + " x " + std::to_string(height)));
    image.format = PNG_FORMAT_RGB;
    Picture out = make_picture(width, height);
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return refuse(std::string("cannot read the PNG: ") + image.message);
    for (u8& v : out.rgb) v = u8(v >> 3);
    picture = std::move(out);
    return true;
}

bool read_bmp(const std::string& path, Picture& picture, std::vector<u8>& header, std::string& error) {
    constexpr int WIDTH = 256, HEIGHT = 192, HEADER = 54;
    std::vector<u8> file;
    if (!read_input(path, "screenshot", BMP_MAX, file, error)) return false;
    if (file.size() != size_t(HEADER + WIDTH * HEIGHT * 3) || file[0] != 'B' || file[1] != 'M') {
        error = shown(path) + ": not a 256 x 192 24-bit screenshot (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    header.assign(file.begin(), file.begin() + HEADER);
    Picture out = make_picture(WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; y++) {
        const u8* row = &file[size_t(HEADER + (HEIGHT - 1 - y) * WIDTH * 3)];
        for (int x = 0; x < WIDTH; x++) {
            u8* p = out.at(x, y);
            p[0] = u8(row[3 * x + 2] >> 3);
            p[1] = u8(row[3 * x + 1] >> 3);
            p[2] = u8(row[3 * x] >> 3);
        }
    }
    picture = std::move(out);
    return true;
}

bool write_png(const std::string& path, const Picture& picture, std::string& error) {
    std::vector<u8> rgb(picture.rgb.size());
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = u8(picture.rgb[i] << 3 | picture.rgb[i] >> 2);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = u32(picture.width);
    image.height = u32(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::string bytes;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        bytes.resize(size);
        if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) bytes.clear();
    }
    if (bytes.empty()) {
        error = shown(path) + ": cannot encode the PNG: " + image.message;
        png_image_free(&image);
        return false;
    }
    bytes.resize(size);
    return write_whole_output(path, bytes, error);
}

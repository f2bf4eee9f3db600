#include "platform/pc/frontend/png_out.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

#include "platform/pc/frontend/excused_png.h"
#include "platform/pc/host_io/report.h"

namespace {
// libpng's errors end the encoding silently: the caller reports them in its own words.
void silent_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void silent_warning(png_structp, png_const_charp) {}

u8 widen(u32 v) { return u8(v << 3 | v >> 2); }

// libpng reports errors by longjmp; keep that inside this one function with no C++ objects alive.
bool encode(std::FILE* file, const Screen& screen) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silent_error, silent_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    static thread_local u8 rows[SCREEN_H][SCREEN_W * 3];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, SCREEN_W, SCREEN_H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_H; y++) {
        for (int x = 0; x < SCREEN_W; x++) {
            const u16 p = screen[y][x];
            rows[y][x * 3 + 0] = widen(p & 31);
            rows[y][x * 3 + 1] = widen((p >> 5) & 31);
            rows[y][x * 3 + 2] = widen((p >> 10) & 31);
        }
        png_write_row(png, rows[y]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}

bool write_png(OutputFile& file, const Screen& screen, std::string& error) {
    errno = 0;
    const bool encoded = encode(file.stream, screen);
    const int saved = errno;
    const bool closed = close_output(file, error);
    if (!encoded) error = shown(file.path) + ": cannot write: " + std::strerror(saved ? saved : EIO);
    return encoded && closed;
}

bool write_excused_png(OutputFile& file, const Excused (&map)[SCREEN_H][SCREEN_W], std::string& error) {
    static_assert(u32(Excused::slope_gap) + 1 == EXCUSED_KINDS);
    static thread_local Screen picture;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) picture[y][x] = EXCUSED_COLOUR[u32(map[y][x])];
    return write_png(file, picture, error);
}

bool write_png_pair(const std::string& top_path, const Screen& top, const std::string& bottom_path, const Screen& bottom,
                    std::string& error) {
    OutputFile top_file, bottom_file;
    const bool ok = open_output(top_path, top_file, error) && write_png(top_file, top, error) &&
                    open_output(bottom_path, bottom_file, error) && write_png(bottom_file, bottom, error);
    if (!ok) {
        discard_outputs({&top_file, &bottom_file});
        return false;
    }
    return commit_outputs({&top_file, &bottom_file}, error);
}

#include "platform/pc/frontend/png_out.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace {
u8 widen(u32 v) { return u8(v << 3 | v >> 2); }

// libpng reports errors by longjmp; keep that inside this one function with no C++ objects alive.
bool encode(std::FILE* file, const Screen& screen) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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

bool write_png(const std::string& path, const Screen& screen, std::string& error) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    bool ok = encode(file, screen);
    int saved = errno;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) saved = errno ? errno : saved;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        error = path + ": cannot write: " + std::strerror(saved ? saved : EIO);
    }
    return ok;
}

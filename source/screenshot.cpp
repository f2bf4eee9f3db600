// screenshot.cpp: saves the top screen as a 24-bit BMP on the memory card.
//
// The display-capture unit copies the main engine's picture into VRAM bank D;
// the pixels are read back from there and written bottom row first, blue,
// green, red, each 5-bit channel shifted left by 3.
//
// The new file is written beside the old one under a scratch name of the
// card's choosing and takes the old one's place only when every write and the
// close have succeeded, so a full or missing card never leaves a truncated
// picture or destroys the last one.
#include <cstdio>

#include "platform/platform.h"
#include "source/main.h"

void write16(u8* address, u16 value) {
    address[0] = u8(value);
    address[1] = u8(value >> 8);
}

void write32(u8* address, u32 value) {
    address[0] = u8(value);
    address[1] = u8(value >> 8);
    address[2] = u8(value >> 16);
    address[3] = u8(value >> 24);
}

static bool put16(FILE* file, u16 value) {
    u8 buffer[2];
    write16(buffer, value);
    return fwrite(buffer, 1, 2, file) == 2;
}

static bool put32(FILE* file, u32 value) {
    u8 buffer[4];
    write32(buffer, value);
    return fwrite(buffer, 1, 4, file) == 4;
}

static bool put8(FILE* file, u8 value) { return fwrite(&value, 1, 1, file) == 1; }

static bool write_header(FILE* file) {
    const u32 pixel_bytes = 256 * 192 * 3;
    return put16(file, 0x4D42)             // "BM"
        && put32(file, 54 + pixel_bytes)   // file size
        && put16(file, 0) && put16(file, 0)
        && put32(file, 54)                 // offset of the pixels
        && put32(file, 40)                 // information header size
        && put32(file, 256) && put32(file, 192)
        && put16(file, 1)                  // planes
        && put16(file, 24)                 // bits per pixel
        && put32(file, 0)                  // no compression
        && put32(file, pixel_bytes)
        && put32(file, 0) && put32(file, 0)   // resolution not given
        && put32(file, 0) && put32(file, 0);  // no palette
}

static bool write_pixels(FILE* file) {
    for (int i = 0; i < 192; i++) {
        const u32 row = u32(191 - i) * 256;
        for (u32 c = 0; c < 256; c++) {
            u16 p = VRAM_D[row + c];
            if (!put8(file, u8(((p >> 10) & 31) << 3)) || !put8(file, u8(((p >> 5) & 31) << 3)) ||
                !put8(file, u8((p & 31) << 3)))
                return false;
        }
    }
    return true;
}

void screenshot(const char* filename) {
    fatInitDefault();

    FILE* file = cardBeginReplace(filename);
    if (!file) return;

    // Capture source A (the main engine's picture), 256 x 192, into bank D at offset 0.
    REG_DISPCAPCNT = DCAP_ENABLE | DCAP_SIZE(3) | DCAP_BANK(3);
    while (REG_DISPCAPCNT & DCAP_ENABLE) {}

    const bool ok = write_header(file) && write_pixels(file);
    DC_FlushAll();
    cardEndReplace(file, ok);
}

// console.cpp: the text console. consoleInitDefault writes the font's 256
// tiles and a blank map into the sub engine's background memory; iprintf
// formats into a small buffer (a longer text into one of its size) and writes
// every character at the cursor.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/font8x8.h"
#include "platform/platform.h"

namespace {
constexpr u16 PALETTE_BANK = 15;   // with nibble 15: palette entry 255
u32 map_address = 0;
int cursor_x = 0, cursor_y = 0;
bool ready = false;

u16 map_entry(u8 c) { return u16(PALETTE_BANK << 12 | c); }
void set_cell(int x, int y, u16 entry) { mem_write16(map_address + u32(y * 32 + x) * 2, entry); }

void write_tiles(u32 tiles, u8 bit_depth) {
    for (u32 c = 0; c < 256; c++) {
        for (u32 row = 0; row < 8; row++) {
            const u8 bits = font8x8[c][row];
            if (bit_depth == 16) {
                // 4 bits a pixel, the left pixel in the low nibble: two halfwords a row.
                u32 line = 0;
                for (u32 x = 0; x < 8; x++)
                    if (bits & (0x80 >> x)) line |= 15u << (4 * x);
                mem_write16(tiles + c * 32 + row * 4, u16(line));
                mem_write16(tiles + c * 32 + row * 4 + 2, u16(line >> 16));
            } else {
                // 8 bits a pixel, colour 255.
                for (u32 x = 0; x < 8; x += 2) {
                    const u16 left = (bits & (0x80 >> x)) ? 0xFF : 0;
                    const u16 right = (bits & (0x40 >> x)) ? 0xFF00 : 0;
                    mem_write16(tiles + c * 64 + row * 8 + x, u16(left | right));
                }
            }
        }
    }
}

void new_line() {
    cursor_x = 0;
    if (cursor_y < CONSOLE_ROWS - 1) {
        cursor_y++;
        return;
    }
    for (int y = 0; y < CONSOLE_ROWS - 1; y++)
        for (int x = 0; x < CONSOLE_COLUMNS; x++)
            set_cell(x, y, mem_read16(map_address + u32((y + 1) * 32 + x) * 2));
    for (int x = 0; x < CONSOLE_COLUMNS; x++) set_cell(x, CONSOLE_ROWS - 1, map_entry(' '));
}
}

void consoleInitDefault(u16* map, u16* charBase, u8 bitDepth) {
    map_address = bus_address(map);
    write_tiles(bus_address(charBase), bitDepth);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) set_cell(x, y, map_entry(' '));
    cursor_x = cursor_y = 0;
    ready = true;
}

void console_putc(char c) {
    if (!ready) return;
    switch (c) {
    case '\n':
    case '\r': new_line(); return;
    case '\t': cursor_x += 3; return;
    }
    if (cursor_x >= CONSOLE_COLUMNS) new_line();
    set_cell(cursor_x, cursor_y, map_entry(u8(c)));
    cursor_x++;
}

int console_cursor_x() { return cursor_x; }
int console_cursor_y() { return cursor_y; }

int iprintf(const char* format, ...) {
    char text[256];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char* whole = text;
    if (length >= int(sizeof text)) {   // a long text: formatted again into a buffer of its size
        whole = static_cast<char*>(malloc(size_t(length) + 1));
        if (whole) vsnprintf(whole, size_t(length) + 1, format, again);
    }
    va_end(again);
    if (length < 0 || !whole) return -1;
    for (int i = 0; i < length; i++) console_putc(whole[i]);
    console_host_echo(whole, length);
    if (whole != text) free(whole);
    return length;
}

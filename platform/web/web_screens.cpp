// web_screens.cpp: both screens as one 256 x 384 RGBA picture for the page's
// canvas (top screen in rows 0-191, bottom screen in rows 192-383), handed to
// page.js, which puts the changed rows on the canvas.
//
// A screen pixel is 15-bit colour, red in bits 0-4, green 5-9, blue 10-14;
// each 5-bit channel is widened to 8 bits as v << 3 | v >> 2, as the PC
// build's PNG files are, and alpha is 255. So the canvas's top half equals
// the headless build's top.png byte for byte.
//
// Left out: the window's scaling (the page scales the canvas with CSS).
#include "platform/web/web_screens.h"

#include <emscripten.h>

EM_JS(void, page_present, (const u8* rgba, u32 screens), { Module.present(rgba, screens); });

namespace {
Screen top, bottom;
u8 rgba[2 * SCREEN_H][SCREEN_W][4];

u8 widen(u32 v) { return u8(v << 3 | v >> 2); }

void convert(const Screen& screen, u8 (*rows)[SCREEN_W][4]) {
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            const u16 c = screen[y][x];
            u8* out = rows[y][x];
            out[0] = widen(c & 31);
            out[1] = widen((c >> 5) & 31);
            out[2] = widen((c >> 10) & 31);
            out[3] = 255;
        }
}
}

void present_screens(Machine& machine) {
    const u32 written = machine.compose_changed_screens(top, bottom);
    if (!written) return;
    if (written & 1) convert(top, rgba);
    if (written & 2) convert(bottom, rgba + SCREEN_H);
    page_present(&rgba[0][0][0], written);
}

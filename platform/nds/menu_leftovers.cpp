// menu_leftovers.cpp: the first thing a leftovers test ROM does (its entry,
// menu_start.s, calls it before the start-up code): the state a flash card's
// menu may leave, with banks H and I full of set bits (a menu's pictures) so
// that, left over bank C, they would show through the console's text.
#include "platform/leftover_state.h"
#include "platform/platform.h"

namespace {
constexpr u32 LCDC_H = 0x06898000, LCDC_H_BYTES = 0x8000;
constexpr u32 LCDC_I = 0x068A0000, LCDC_I_BYTES = 0x4000;

void fill(u32 base, u32 bytes) {
    for (u32 at = 0; at < bytes; at += 4) *reinterpret_cast<volatile u32*>(base + at) = 0xFFFFFFFF;
}
}

extern "C" void nds_menu_leftovers() {
    REG_VRAMCNT_H = 0x80;   // enabled, mode 0: the processor's view at LCDC_H
    REG_VRAMCNT_I = 0x80;
    fill(LCDC_H, LCDC_H_BYTES);
    fill(LCDC_I, LCDC_I_BYTES);
    leave_menu_state();
}

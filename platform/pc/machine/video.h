// video.h: power and display control of the two 2D engines.
//   POWCNT1   0x04000304 16-bit: 0 LCDs, 1 engine A, 2 3D render, 3 3D geometry, 9 engine B, 15 A on top
//   DISPCNT   0x04000000 (A), 0x04001000 (B), 32-bit: 0-2 BG mode, 3 BG0 is 3D (A), 7 forced blank,
//             8-12 BG0-3/OBJ on, 16-17 display mode (0 off: white, 1 normal)
//   BG0CNT    0x04000008 (A), 0x04001008 (B), 16-bit: 0-1 priority, 2-5 tile base, 7 colours, 8-12 map base
//   DISPSTAT  0x04000004 16-bit: 0 vblank, 3 vblank IRQ enable; VCOUNT 0x04000006 the current line
// Held but not acted on: BG1-3, sprites, windows, scrolling, special effects.
#pragma once
#include <atomic>

#include "platform/types.h"

struct Video {
    std::atomic<u16> powcnt1{0};
    std::atomic<u32> dispcnt_a{0}, dispcnt_b{0};
    std::atomic<u16> bg0cnt_a{0}, bg0cnt_b{0};
    std::atomic<u16> dispstat{0};

    bool engine_a_on_top() const { return powcnt1 & 0x8000; }
};

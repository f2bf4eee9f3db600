// capture.h: display capture, DISPCAPCNT (0x04000064, 32-bit).
//   0-4 EVA, 8-12 EVB, 16-17 destination bank (0 A .. 3 D), 18-19 offset (x 32 KB),
//   20-21 size (0 128x128, 1 256x64, 2 256x128, 3 256x192), 24 source A (0 composed
//   screen, 1 3D alone), 25 source B, 26-27 source B offset, 29-30 source (0 A, 1 B,
//   2-3 blend), 31 enable/busy.
// Writing bit 31 arms the unit; it captures from the next line 0, one row per
// displayed line, and clears bit 31 at line 192. Modelled: source A (both
// kinds), into a bank mapped for the processor. Not modelled: source B and
// blending (source B is taken as source A).
#pragma once
#include <atomic>

#include "platform/types.h"

struct Capture {
    std::atomic<u32> cnt{0};
    bool running = false;   // armed before this frame's line 0

    u32 width() const;
    u32 height() const;
};

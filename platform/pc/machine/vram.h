// vram.h: VRAM banks A-D (128 KB each), their control bytes VRAMCNT_A-D
// (0x04000240-0x04000243: bits 0-2 mode, 3-4 offset, 7 enable) and the four
// 2D palettes (0x05000000-0x050007FF, engine A BG/OBJ, engine B BG/OBJ).
//
// Modelled mappings: LCDC (mode 0) at 0x06800000 + 128 KB x bank; engine B
// background (bank C, mode 4) at 0x06200000. Texture mode (3) is not seen by
// the processor. Palettes and VRAM take 16- and 32-bit stores; 8-bit stores
// are ignored, as on the hardware.
#pragma once
#include <atomic>
#include <mutex>

#include "platform/types.h"

constexpr u32 VRAM_BANK_WORDS = 0x10000;   // 128 KB

struct Vram {
    u8 cnt[4] = {};
    u16 bank[4][VRAM_BANK_WORDS] = {};
    u16 palette[4][256] = {};   // A BG, A OBJ, B BG, B OBJ
    // VRAM and palettes are written by the program's thread and read by the
    // clock's when it composes the screens: both hold this lock.
    mutable std::mutex lock;
    // Counts the writes that may change engine B's picture (its VRAM, palettes,
    // bank control, its registers), so an unchanged picture is not composed again.
    std::atomic<u64> changes{0};

    // The word behind a processor address, or nullptr where no bank is mapped.
    u16* map(u32 addr);
    // Engine B's background memory (bank C in mode 4), or nullptr.
    const u16* sub_bg() const;
    // Bank D's words when it is mapped for the processor, or nullptr.
    u16* lcdc(int b);
};

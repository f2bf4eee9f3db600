#include "platform/pc/machine/vram.h"

namespace {
constexpr u8 ENABLE = 0x80;
constexpr u32 LCDC_BASE = 0x06800000;
constexpr u32 SUB_BG_BASE = 0x06200000;
constexpr u32 BANK_BYTES = VRAM_BANK_WORDS * 2;

bool in_mode(u8 cnt, u8 mode) { return (cnt & ENABLE) && (cnt & 7) == mode; }
}

u16* Vram::map(u32 addr) {
    if (addr >= LCDC_BASE && addr < LCDC_BASE + 4 * BANK_BYTES) {
        int b = int((addr - LCDC_BASE) / BANK_BYTES);
        if (!in_mode(cnt[b], 0)) return nullptr;
        return &bank[b][(addr - LCDC_BASE) % BANK_BYTES / 2];
    }
    if (addr >= SUB_BG_BASE && addr < SUB_BG_BASE + BANK_BYTES && in_mode(cnt[2], 4))
        return &bank[2][(addr - SUB_BG_BASE) / 2];
    return nullptr;
}

const u16* Vram::sub_bg() const { return in_mode(cnt[2], 4) ? bank[2] : nullptr; }

u16* Vram::lcdc(int b) { return in_mode(cnt[b], 0) ? bank[b] : nullptr; }

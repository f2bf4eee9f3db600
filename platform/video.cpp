#include "platform/platform.h"

u32 vramSetMainBanks(VRAM_A_TYPE a, VRAM_B_TYPE b, VRAM_C_TYPE c, VRAM_D_TYPE d) {
    static u32 previous = 0;   // VRAMCNT is write-only: remember what was set
    const u32 before = previous;
    REG_VRAMCNT_A = u8(VRAM_ENABLE | a);
    REG_VRAMCNT_B = u8(VRAM_ENABLE | b);
    REG_VRAMCNT_C = u8(VRAM_ENABLE | c);
    REG_VRAMCNT_D = u8(VRAM_ENABLE | d);
    previous = u32(VRAM_ENABLE | a) | u32(VRAM_ENABLE | b) << 8 | u32(VRAM_ENABLE | c) << 16 | u32(VRAM_ENABLE | d) << 24;
    return before;
}

void initSystem() {
    REG_POWCNT1 = POWER_LCD | POWER_2D_A | POWER_2D_B | POWER_SWAP_LCDS;
    REG_DISPCNT = 0;
    REG_DISPCNT_SUB = 0;
    REG_VRAMCNT_A = 0;
    REG_VRAMCNT_B = 0;
    REG_VRAMCNT_C = 0;
    REG_VRAMCNT_D = 0;
    for (u32 i = 0; i < 256; i++) BG_PALETTE_SUB[i] = 0;
}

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

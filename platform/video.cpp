// video.cpp: the video set-up calls: the start-up's reset of every register
// that changes this program's screens, and the main VRAM banks' modes.
#include <initializer_list>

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

// Whatever ran before (a flash card's menu, a loader) may have left any of
// these set; each changes the picture if left. With the display controls at
// 0, sprites, windows and BG modes other than 0 are off whatever else says.
// The 3D engines are powered while this runs: the 3D layer's scroll (engine
// A's BG0HOFS) and DISP_1DOT_DEPTH are theirs, and an engine without power
// ignores its registers' stores (melonDS keeps a menu's scroll otherwise).
void initSystem() {
    REG_POWCNT1 = POWER_LCD | POWER_2D_A | POWER_MATRIX | POWER_3D_CORE | POWER_2D_B | POWER_SWAP_LCDS;
    REG_DISPCNT = 0;
    REG_DISPCNT_SUB = 0;
    // Every bank off: E-I would otherwise lie over bank C where engine B reads.
    for (const Reg8 bank : {REG_VRAMCNT_A, REG_VRAMCNT_B, REG_VRAMCNT_C, REG_VRAMCNT_D, REG_VRAMCNT_E, REG_VRAMCNT_F,
                            REG_VRAMCNT_G, REG_VRAMCNT_H, REG_VRAMCNT_I})
        bank = 0;
    for (const u32 engine : {ENGINE_A, ENGINE_B}) {
        REG_MASTER_BRIGHT(engine) = 0;   // after a fade to black or white
        REG_BLDCNT(engine) = 0;
        REG_BLDALPHA(engine) = 0;
        REG_BLDY(engine) = 0;
        for (u32 bg = 0; bg < 4; bg++) {
            REG_BGCNT(engine, bg) = 0;
            REG_BGHOFS(engine, bg) = 0;
            REG_BGVOFS(engine, bg) = 0;
        }
    }
    REG_DISP_1DOT_DEPTH = 0x7FFF;   // the farthest: no 1-dot polygon hidden
    for (u32 i = 0; i < 256; i++) BG_PALETTE_SUB[i] = 0;
    REG_POWCNT1 = POWER_LCD | POWER_2D_A | POWER_2D_B | POWER_SWAP_LCDS;
}

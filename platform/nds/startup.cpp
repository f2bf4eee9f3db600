// startup.cpp: the machine state the start-up code leaves for the program's
// main, once the processor, memory and globals are set up (crt0.s): both
// screens on with engine A on top, display controls zero, VRAM banks off, the
// sub palette black.
#include "platform/platform.h"

extern "C" void nds_reset_video() {
    REG_POWCNT1 = POWER_LCD | POWER_2D_A | POWER_2D_B | POWER_SWAP_LCDS;
    REG_DISPCNT = 0;
    REG_DISPCNT_SUB = 0;
    REG_VRAMCNT_A = 0;
    REG_VRAMCNT_B = 0;
    REG_VRAMCNT_C = 0;
    REG_VRAMCNT_D = 0;
    for (u32 i = 0; i < 256; i++) BG_PALETTE_SUB[i] = 0;
}

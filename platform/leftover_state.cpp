// leftover_state.cpp: the menu's leftovers (leftover_state.h), register by
// register. Every value here, if the start-up did not reset it, changes what
// the program shows or whether its card works.
#include "platform/leftover_state.h"

#include <initializer_list>

#include "platform/platform.h"

namespace {
constexpr u16 BRIGHT_DOWN_FULL = 2 << 14 | 16;   // mode 2 (towards black), factor 16: black
constexpr u8 BANK_H_I_SUB_BG = 0x81;             // enabled, mode 1: H at 0x06200000, I at 0x06208000
constexpr u16 BLEND_DARKEN_BG0_BACKDROP = 3 << 6 | 1 << 0 | 1 << 5;
constexpr u16 EXMEM_BOTH_SLOTS_ARM7 = 1 << 7 | 1 << 11;
}

void leave_menu_state() {
    for (const u32 engine : {ENGINE_A, ENGINE_B}) {
        REG_MASTER_BRIGHT(engine) = BRIGHT_DOWN_FULL;
        REG_BLDCNT(engine) = BLEND_DARKEN_BG0_BACKDROP;
        REG_BLDALPHA(engine) = 0x0808;
        REG_BLDY(engine) = 12;
        REG_BGHOFS(engine, 0) = 100;
        REG_BGVOFS(engine, 0) = 50;
    }
    REG_VRAMCNT_H = BANK_H_I_SUB_BG;
    REG_VRAMCNT_I = BANK_H_I_SUB_BG;
    REG_DISP_1DOT_DEPTH = 0;
    REG_EXMEMCNT = u16(REG_EXMEMCNT | EXMEM_BOTH_SLOTS_ARM7);
}

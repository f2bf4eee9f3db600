// main.cpp: the second processor's program. The X and Y buttons can only be
// read here (EXTKEYIN); at every vertical blank it copies them, still active
// low, into its IPCSYNC output bits 8-9, which the main processor reads in
// its IPCSYNC bits 0-1. Between blanks it sleeps in the BIOS wait.
// First it silences the sound a menu may have left playing: master sound
// control (SOUNDCNT 0x04000500, bit 15 on) off, each of the 16 channels'
// control (SOUNDxCNT 0x04000400 + 16x, bit 31 playing) zero, and both sound
// captures (SNDCAPCNT 0x04000508-0x04000509, bit 7 running) stopped.
#include "platform/types.h"

namespace {
constexpr u32 REG_DISPSTAT = 0x04000004;
constexpr u32 REG_EXTKEYIN = 0x04000136;
constexpr u32 REG_IPCSYNC = 0x04000180;
constexpr u32 REG_IME = 0x04000208;
constexpr u32 REG_IE = 0x04000210;
constexpr u32 REG_IF = 0x04000214;
constexpr u32 REG_SOUNDCNT = 0x04000500;
constexpr u32 REG_SOUND0CNT = 0x04000400;
constexpr u32 REG_SNDCAPCNT = 0x04000508;
constexpr u32 SOUND_CHANNELS = 16;
constexpr u32 BIOS_IRQ_FLAGS = 0x0380FFF8;
constexpr u32 BIOS_IRQ_VECTOR = 0x0380FFFC;
constexpr u32 IRQ_VBLANK = 1;
constexpr u16 DISP_VBLANK_IRQ = 1 << 3;

template <typename T> volatile T& reg(u32 addr) { return *reinterpret_cast<volatile T*>(addr); }

void silence() {
    reg<u16>(REG_SOUNDCNT) = 0;
    for (u32 channel = 0; channel < SOUND_CHANNELS; channel++) reg<u32>(REG_SOUND0CNT + 16 * channel) = 0;
    reg<u16>(REG_SNDCAPCNT) = 0;
}

void relay_x_y() { reg<u16>(REG_IPCSYNC) = u16((reg<u16>(REG_EXTKEYIN) & 3) << 8); }

// Called by the BIOS in IRQ mode: acknowledge, and flag the blank for its wait.
void on_interrupt() {
    const u32 pending = reg<u32>(REG_IE) & reg<u32>(REG_IF);
    reg<u32>(REG_IF) = pending;
    reg<u32>(BIOS_IRQ_FLAGS) = reg<u32>(BIOS_IRQ_FLAGS) | pending;
}
}

int main() {
    silence();
    relay_x_y();
    reg<u32>(BIOS_IRQ_VECTOR) = u32(reinterpret_cast<uintptr_t>(&on_interrupt));
    reg<u16>(REG_DISPSTAT) = DISP_VBLANK_IRQ;
    reg<u32>(REG_IF) = ~0u;
    reg<u32>(REG_IE) = IRQ_VBLANK;
    reg<u16>(REG_IME) = 1;
    for (;;) {
        asm volatile("swi 0x050000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "cc", "memory");   // VBlankIntrWait
        relay_x_y();
    }
}

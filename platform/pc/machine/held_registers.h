// held_registers.h: registers the machine keeps but does not act on, so that
// the start-up's reset of them (and a test's leftover values) runs here as on
// the handheld. Reads give back what was written (on the hardware some of
// them are write-only). Master brightness is the exception: it is applied to
// each engine's screen when the screens are composed (compose2d.cpp).
//
//   0x0400000A-0E  BG1CNT-BG3CNT (A), 16-bit; BG0CNT lives in video.h
//   0x04000010-1E  BG0HOFS, BG0VOFS .. BG3HOFS, BG3VOFS (A), 16-bit, 9-bit values
//   0x04000050     BLDCNT, 0x52 BLDALPHA, 0x54 BLDY (A), 16-bit
//   0x0400006C     MASTER_BRIGHT (A), 16-bit: 0-4 factor (16 and over: 16), 14-15 mode
//                  (0 off, 1 towards white, 2 towards black, 3 off)
//   0x0400100A-6C  the same for engine B
//   0x04000204     EXMEMCNT, 16-bit: bit 7 GBA slot, bit 11 DS card slot (1: second CPU)
//   0x04000244-46  VRAMCNT_E-G, 0x04000248-49 VRAMCNT_H-I, 8-bit (0x04000247 is
//                  WRAMCNT, not held: nothing here writes it)
//   0x04000610     DISP_1DOT_DEPTH, 16-bit (15-bit W; the renderer draws every dot)
// Not modelled: what banks E-I map, scrolling, blending, 1-dot polygons.
#pragma once
#include <array>
#include <atomic>

#include "platform/types.h"

struct HeldRegister {
    u32 addr;
    u8 width;       // bytes
    u16 power_on;
};

constexpr u32 HELD_COUNT = 37;

constexpr std::array<HeldRegister, HELD_COUNT> held_register_table() {
    std::array<HeldRegister, HELD_COUNT> t{};
    u32 n = 0;
    for (u32 engine : {0u, 0x1000u}) {
        for (u32 i = 1; i < 4; i++) t[n++] = {0x04000008 + engine + 2 * i, 2, 0};   // BG1-3CNT
        for (u32 i = 0; i < 8; i++) t[n++] = {0x04000010 + engine + 2 * i, 2, 0};   // scrolls
        for (u32 i = 0; i < 3; i++) t[n++] = {0x04000050 + engine + 2 * i, 2, 0};   // blending
        t[n++] = {0x0400006C + engine, 2, 0};                                         // brightness
    }
    t[n++] = {0x04000204, 2, 0};
    for (u32 addr : {0x04000244u, 0x04000245u, 0x04000246u, 0x04000248u, 0x04000249u}) t[n++] = {addr, 1, 0};
    t[n++] = {0x04000610, 2, 0x7FFF};   // the farthest W: no dot hidden
    return t;
}
inline constexpr std::array<HeldRegister, HELD_COUNT> HELD_REGISTERS = held_register_table();

struct HeldRegisters {
    std::atomic<u16> value[HELD_COUNT];

    HeldRegisters() {
        for (u32 i = 0; i < HELD_COUNT; i++) value[i] = HELD_REGISTERS[i].power_on;
    }
    // The register's index, or -1 when none of that width is held there.
    static int find(u32 addr, u32 width) {
        for (u32 i = 0; i < HELD_COUNT; i++)
            if (HELD_REGISTERS[i].addr == addr && HELD_REGISTERS[i].width == width) return int(i);
        return -1;
    }
    u16 read(u32 addr, u32 width) const { return value[find(addr, width)]; }
    // MASTER_BRIGHT of engine A (b false) or B.
    u16 master_bright(bool b) const { return read(b ? 0x0400106C : 0x0400006C, 2); }
};

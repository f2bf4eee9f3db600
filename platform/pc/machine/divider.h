// divider.h: the divide and square-root units (DIVCNT 0x04000280 ..
// SQRT_PARAM 0x040002B8). Results are ready at once: the busy bits read 0.
//
// DIVCNT: bits 0-1 mode (0 32/32, 1 64/32, 2 64/64, 3 as 1), bit 14 division by zero, bit 15 busy.
// SQRTCNT: bit 0 mode (0 32-bit, 1 64-bit parameter), bit 15 busy.
#pragma once
#include "platform/types.h"

struct Divider {
    u16 divcnt = 0;
    u64 numer = 0, denom = 0, result = 0, remainder = 0;
    u16 sqrtcnt = 0;
    u64 param = 0;
    u32 sqrt_result = 0;

    bool owns(u32 addr) const { return addr >= 0x04000280 && addr < 0x040002C0; }
    u32 read32(u32 addr) const;
    u16 read16(u32 addr) const;
    void write32(u32 addr, u32 value);
    void write16(u32 addr, u16 value);

private:
    void divide();
    void square_root();
};

u32 isqrt64(u64 n);   // floor of the square root

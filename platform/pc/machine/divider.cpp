// divider.cpp: the divide and square-root units. Quotients truncate toward
// zero and remainders take the numerator's sign; division by zero gives a
// quotient of +1 or -1 against the numerator's sign and the numerator as the
// remainder; the most negative numerator divided by -1 gives itself.
#include "platform/pc/machine/divider.h"

#include <cmath>
#include <limits>

#include "platform/pc/machine/panic.h"

u32 isqrt64(u64 n) {
    u64 r = u64(std::sqrt(double(n)));
    while (r > 0xFFFFFFFFull || r * r > n) r--;
    while ((r + 1) <= 0xFFFFFFFFull && (r + 1) * (r + 1) <= n) r++;
    return u32(r);
}

void Divider::divide() {
    const u32 mode = divcnt & 3;
    const s64 num = (mode == 0) ? s64(s32(u32(numer))) : s64(numer);
    const s64 den = (mode == 2) ? s64(denom) : s64(s32(u32(denom)));
    divcnt = u16(denom == 0 ? (divcnt | 0x4000) : (divcnt & ~0x4000));
    if (den == 0) {
        result = u64(num < 0 ? 1 : -1);
        remainder = u64(num);
    } else if (num == std::numeric_limits<s64>::min() && den == -1) {
        result = u64(num);
        remainder = 0;
    } else {
        result = u64(num / den);
        remainder = u64(num % den);
    }
}

void Divider::square_root() {
    sqrt_result = (sqrtcnt & 1) ? isqrt64(param) : isqrt64(u32(param));
}

u32 Divider::read32(u32 addr) const {
    switch (addr) {
    case 0x04000280: return divcnt;
    case 0x04000290: return u32(numer);
    case 0x04000294: return u32(numer >> 32);
    case 0x04000298: return u32(denom);
    case 0x0400029C: return u32(denom >> 32);
    case 0x040002A0: return u32(result);
    case 0x040002A4: return u32(result >> 32);
    case 0x040002A8: return u32(remainder);
    case 0x040002AC: return u32(remainder >> 32);
    case 0x040002B0: return sqrtcnt;
    case 0x040002B4: return sqrt_result;
    case 0x040002B8: return u32(param);
    case 0x040002BC: return u32(param >> 32);
    }
    hw_panic("unmodelled 32-bit read", addr);
}

u16 Divider::read16(u32 addr) const {
    if (addr == 0x04000280) return divcnt;
    if (addr == 0x040002B0) return sqrtcnt;
    return u16(read32(addr & ~3u) >> (8 * (addr & 2)));
}

static void set_half(u64& reg, bool high, u32 value) {
    reg = high ? (reg & 0xFFFFFFFFull) | u64(value) << 32 : (reg & ~0xFFFFFFFFull) | value;
}

// Any write to the control, the numerator or the denominator restarts the
// division; likewise for the square root.
void Divider::write32(u32 addr, u32 value) {
    switch (addr) {
    case 0x04000280: divcnt = u16((divcnt & 0x4000) | (value & 3)); divide(); return;
    case 0x04000290: case 0x04000294: set_half(numer, addr & 4, value); divide(); return;
    case 0x04000298: case 0x0400029C: set_half(denom, addr & 4, value); divide(); return;
    case 0x040002B0: sqrtcnt = u16(value & 1); square_root(); return;
    case 0x040002B8: case 0x040002BC: set_half(param, addr & 4, value); square_root(); return;
    }
    hw_panic("unmodelled 32-bit write", addr);
}

void Divider::write16(u32 addr, u16 value) {
    if (addr == 0x04000280 || addr == 0x040002B0) return write32(addr, value);
    hw_panic("unmodelled 16-bit write", addr);
}

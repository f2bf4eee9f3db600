// fixed.h: the fixed-point numbers of the 3D library and their operations.
//
// f32 is 20.12 (4096 is 1.0), v16 is 4.12 in 16 bits. Sums and differences are
// plain wrapping integer arithmetic. Every rounding below is observable in the
// matrices sent to the 3D engine:
//   mulf32        64-bit product, arithmetic shift right 12 (toward minus infinity)
//   divf32        (num << 12) / den in the divide unit, truncated toward zero
//   sqrtf32       integer square root of (a << 12) in the square-root unit, rounded down
//   f32fromfloat  float x * 4096.0f, truncated toward zero
#pragma once
#include "platform/registers.h"
#include "platform/types.h"

typedef int32 f32;
typedef s16 v16;
typedef u16 fixed12d3;

// Divide and square-root unit modes (DIVCNT bits 0-1, SQRTCNT bit 0) and their busy bit
constexpr u16 DIV_64_32 = 1;
constexpr u16 SQRT_64 = 1;
constexpr u16 MATH_BUSY = 1 << 15;

inline f32 f32fromfloat(float x) { return f32(x * 4096.0f); }
inline v16 v16fromfloat(float x) { return v16(s32(x * 4096.0f)); }

inline f32 mulf32(f32 a, f32 b) { return f32((s64(a) * b) >> 12); }

// 64-by-32-bit signed division in the hardware divide unit.
inline f32 divf32(f32 num, f32 den) {
    REG_DIVCNT = DIV_64_32;
    while (REG_DIVCNT & MATH_BUSY) {}
    REG_DIV_NUMER = u64(s64(num) << 12);
    REG_DIV_DENOM_L = u32(den);
    while (REG_DIVCNT & MATH_BUSY) {}
    return f32(REG_DIV_RESULT_L);
}

// Square root of a 64-bit parameter in the hardware square-root unit.
inline f32 sqrtf32(f32 a) {
    REG_SQRTCNT = SQRT_64;
    while (REG_SQRTCNT & MATH_BUSY) {}
    REG_SQRT_PARAM = u64(s64(a) << 12);
    while (REG_SQRTCNT & MATH_BUSY) {}
    return f32(REG_SQRT_RESULT);
}

inline f32 dotf32(const f32* a, const f32* b) {
    return f32(u32(mulf32(a[0], b[0])) + u32(mulf32(a[1], b[1])) + u32(mulf32(a[2], b[2])));
}

// result must not be a or b.
inline void crossf32(const f32* a, const f32* b, f32* result) {
    result[0] = f32(u32(mulf32(a[1], b[2])) - u32(mulf32(b[1], a[2])));
    result[1] = f32(u32(mulf32(a[2], b[0])) - u32(mulf32(b[2], a[0])));
    result[2] = f32(u32(mulf32(a[0], b[1])) - u32(mulf32(b[0], a[1])));
}

// Each square rounds down, and so does the root: the result may come out a
// little longer than 1.0, and is used as it comes.
inline void normalizef32(f32* a) {
    f32 magnitude = sqrtf32(f32(u32(mulf32(a[0], a[0])) + u32(mulf32(a[1], a[1])) + u32(mulf32(a[2], a[2]))));
    a[0] = divf32(a[0], magnitude);
    a[1] = divf32(a[1], magnitude);
    a[2] = divf32(a[2], magnitude);
}

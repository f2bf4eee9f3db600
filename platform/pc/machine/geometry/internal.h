// geometry/internal.h: what the geometry engine's own files share and its users
// need not see: 1.0 in its fixed point, the identity matrix, the product element
// every load, multiply, translation and vertex is made of (with the hardware's
// rounding and wrap-around), and the same four at once where the processor has
// AVX2.
//
// Left out: nothing of the hardware's here; each file that uses these says
// what it leaves out.
//
// Bit layouts:
//   fixed point    12 fraction bits (ONE = 0x1000)
//   DISP3DCNT      13 polygon or vertex RAM overflowed (set by a list that is full)
#pragma once
#include "platform/pc/machine/geometry/types.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GX_WIDE 1
#else
#define GX_WIDE 0
#endif

constexpr u16 DISP3DCNT_RAM_OVERFLOW = 1u << 13;
constexpr s32 ONE = 0x1000;   // 1.0 with 12 fraction bits

constexpr GxMatrix gx_identity() {
    GxMatrix m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = ONE;
    return m;
}

// One product element: a 64-bit sum of 32x32-bit products, shifted right by 12
// (arithmetic, so it rounds toward minus infinity), low 32 bits kept. The sum is
// taken in u64 so that extreme values wrap as the hardware's adder does instead
// of overflowing a signed type.
inline s32 gx_dot4(s32 a0, s32 b0, s32 a1, s32 b1, s32 a2, s32 b2, s32 a3, s32 b3) {
    u64 sum = u64(s64(a0) * b0) + u64(s64(a1) * b1) + u64(s64(a2) * b2) + u64(s64(a3) * b3);
    return s32(u32(u64(s64(sum) >> 12)));
}

#if GX_WIDE
// (a0, a1, a2, a3) times matrix m: the gx_dot4 of the row with each column, the
// four at once in 64-bit lanes of products (vpmuldq takes each lane's low 32
// bits as signed), shifted right by 12 (a logical shift leaves the same low 32
// bits as an arithmetic one), their low 32 bits kept.
// The four come out twice, in both halves of the 256-bit result.
__attribute__((target("avx2"), always_inline)) inline __m256i gx_row_times_avx2_twice(s32 a0, s32 a1, s32 a2, s32 a3,
                                                                                    const s32* m) {
    const auto* rows = reinterpret_cast<const __m128i*>(m);
    auto term = [rows](int i, s32 a) __attribute__((target("avx2"), always_inline)) {
        return _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm_loadu_si128(rows + i)), _mm256_set1_epi64x(a));
    };
    const __m256i sum = _mm256_add_epi64(_mm256_add_epi64(term(0, a0), term(1, a1)), _mm256_add_epi64(term(2, a2), term(3, a3)));
    return _mm256_permutevar8x32_epi32(_mm256_srli_epi64(sum, 12), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
}
#endif

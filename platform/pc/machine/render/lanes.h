// lanes.h: the vector types of the AVX2 paths (span_wide.cpp, edge_rows.cpp),
// as the compiler's vector extensions, and moving between integer and double
// lanes. Only for x86-64 with GCC or Clang; each function is compiled for AVX2
// and called only where the processor has it.
//
// Bit layouts: eight 32-bit lanes to a 256-bit register, or four doubles.
#pragma once
#include <immintrin.h>

#include "platform/types.h"

namespace raster {

using v8s = s32 __attribute__((vector_size(32)));
using v8u = u32 __attribute__((vector_size(32)));
using v8f = float __attribute__((vector_size(32)));
using v4s = s32 __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));

constexpr v8s LANES = {0, 1, 2, 3, 4, 5, 6, 7};

// FN on each half of V as doubles, its whole-numbered results back as integers.
template <class Fn>
__attribute__((target("avx2"), always_inline)) inline v8s by_halves(v8s v, Fn fn) {
    const v4s lo = __builtin_shufflevector(v, v, 0, 1, 2, 3), hi = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    const v4s a = __builtin_convertvector(fn(__builtin_convertvector(lo, v4d)), v4s);
    const v4s b = __builtin_convertvector(fn(__builtin_convertvector(hi, v4d)), v4s);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

__attribute__((target("avx2"), always_inline)) inline v4d floor4(v4d v) { return v4d(_mm256_floor_pd(__m256d(v))); }
__attribute__((target("avx2"), always_inline)) inline v8f floor8(v8f v) { return v8f(_mm256_floor_ps(__m256(v))); }

}   // namespace raster

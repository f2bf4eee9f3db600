// span_wide.cpp: fill_span eight pixels at a time with AVX2 (see span_fast.h),
// each lane working out the same sums as fill_span_stepped.
//
// A span is walked in groups of eight pixels aligned to the row, so a group
// holds two whole runs of the depth summary and one byte of the row's edge and
// back-facing masks. Lanes outside the span, and lanes failing the depth test,
// leave their pixels as they were.
//
// Lane layouts: depths and factors one per 32-bit lane; a pixel's colour
// red | green << 8 | blue << 16 | alpha << 24, as Pixel3D lies in memory; a
// colour channel's two ends, left | right << 16, and the factor's two weights,
// (256 - f) | f << 16, as 16-bit pairs for one multiply-add.
// Leaves out: the edges' own pixels are worked out one at a time
// (pixel_coverage), as they are few.
#include "platform/pc/machine/render/span_fast.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/pc/machine/render/depth_summary.h"
#include "platform/pc/machine/render/interpolation.h"
#include "platform/pc/machine/render/quotient.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace raster {
namespace {

using v8s = s32 __attribute__((vector_size(32)));
using v8u = u32 __attribute__((vector_size(32)));
using v8f = float __attribute__((vector_size(32)));
constexpr int GROUP = 8;
static_assert(GROUP == 2 * DEPTH_BLOCK && SCREEN_W % GROUP == 0);
static_assert(std::endian::native == std::endian::little && sizeof(Pixel3D) == 4);

// LinearSteps for eight neighbouring pixels at once, stepped a group at a time.
// Going eight pixels on adds 8 * rem to the remainder: with 8 * rem = k * len +
// rem8, the value gains 8 * q + k and the remainder rem8, carrying one where it
// reaches len.
struct WideSteps {
    v8u value, acc;
    u32 q8, rem8;
    s32 len;
};

// n / d rounded down for |n| < 2^24 and 0 < d < 2^24, through the
// single-precision divider: quotient.h's argument with its 24 bits.
__attribute__((target("avx2"), always_inline)) inline s32 float_floor_quotient(s32 n, s32 d) {
    const s32 q = s32(float(n) / float(d));
    return q * d > n ? q - 1 : q;
}

// The steps for pixels u0 .. u0 + 7 (u0 >= -7, u0 < len). Each lane's
// rem * u is below 2^22 in size, so its quotient by len through the
// single-precision divider truncates exactly; a product over the dividend then
// takes the floor.
__attribute__((target("avx2"), always_inline)) inline WideSteps wide_steps(s32 a, s32 b, s32 len, s32 u0) {
    const s32 d = b - a;   // below 2^24 in size, as is each quotient's dividend
    const s32 q = float_floor_quotient(d, len), rem = d - q * len;
    const v8s u = u0 + v8s{0, 1, 2, 3, 4, 5, 6, 7};
    const v8s n = rem * u;
    v8s whole = __builtin_convertvector(__builtin_convertvector(n, v8f) / float(len), v8s);
    whole += whole * len > n;   // a true comparison is -1
    const s32 k = float_floor_quotient(GROUP * rem, len);
    return {v8u(a + q * u + whole), v8u(n - whole * len), u32(GROUP * q + k), u32(GROUP * rem - k * len), len};
}

__attribute__((target("avx2"), always_inline)) inline void wide_step(WideSteps& w) {
    w.value += w.q8;
    w.acc += w.rem8;
    const v8s carry = v8s(w.acc) >= w.len;   // -1 where it carries
    w.acc -= v8u(carry & w.len);
    w.value -= v8u(carry);
}

// The perspective factor of positions U (0 <= u <= len) through the double
// divider: u * Wl and (len - u) * Wr are below 2^11 * 2^31, their sum below
// 2^43 and u * Wl * 256 below 2^51, all whole numbers held exactly, so the
// truncated quotient is exact (quotient.h). Both W are positive: den > 0.
__attribute__((target("avx2"), always_inline)) inline v8s wide_factor(v8s u, s32 len, s64 wl, s64 wr) {
    const __m256d wl4 = _mm256_set1_pd(double(wl)), wr4 = _mm256_set1_pd(double(wr));
    const __m256d len4 = _mm256_set1_pd(double(len));
    auto half = [&](__m128i u4) __attribute__((target("avx2"), always_inline)) {
        const __m256d ud = _mm256_cvtepi32_pd(u4);
        const __m256d near = _mm256_mul_pd(ud, wl4);
        const __m256d den = _mm256_add_pd(near, _mm256_mul_pd(_mm256_sub_pd(len4, ud), wr4));
        const __m256d num = _mm256_mul_pd(near, _mm256_set1_pd(double(1 << SPAN_FACTOR_BITS)));
        return _mm256_cvttpd_epi32(_mm256_div_pd(num, den));
    };
    const __m256i ui = __m256i(u);
    return v8s(_mm256_set_m128i(half(_mm256_extracti128_si256(ui, 1)), half(_mm256_castsi256_si128(ui))));
}

// Lanes whose bit is set in the byte BITS: -1.
__attribute__((target("avx2"), always_inline)) inline v8s lanes_of(u32 bits) {
    const v8s lane_bit = {1, 2, 4, 8, 16, 32, 64, 128};
    return (s32(bits) & lane_bit) != 0;
}

__attribute__((target("avx2"), always_inline)) inline u32 mask_of(v8s lanes) {
    return u32(_mm256_movemask_ps(__m256(lanes)));
}

}   // namespace

bool wide_fill_available() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

__attribute__((target("avx2"))) void fill_span_wide(Pixel3D* out, Frame& f, s32 y, const Edge& le, const EdgeRow& l,
                                                   const Edge& re, const EdgeRow& r, const SpanStyle& style) {
    const s32 xl = l.bound, len = r.bound - l.bound;
    const s32 x0 = std::max(xl, 0), x1 = std::min(r.bound, SCREEN_W);
    const s32 g0 = x0 & -GROUP;
    const v8s lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    // The first group starts at most seven pixels left of the span: u0 >= -7.
    WideSteps z = wide_steps(l.z, r.z, len, g0 - xl);
    const bool equal_w = l.w == r.w;
    WideSteps linear = equal_w ? wide_steps(0, 1 << SPAN_FACTOR_BITS, len, g0 - xl) : WideSteps{};
    v8s pair[3];
    for (int i = 0; i < 3; ++i) pair[i] = v8s{} + s32(l.c[i] | r.c[i] << 16);   // 9 bits each

    u32* depth = f.depth[y];
    unsigned char* const edge_bytes = reinterpret_cast<unsigned char*>(f.edges[y]);
    unsigned char* const back_bytes = reinterpret_cast<unsigned char*>(f.back[y]);
    for (s32 g = g0; g < x1; g += GROUP, wide_step(z), equal_w ? wide_step(linear) : void()) {
        const v8s px = g + lanes;
        const v8s inside = (px >= x0) & (px < x1);
        v8s old;
        std::memcpy(&old, depth + g, sizeof old);
        // Inside the span depths are below 2^24: signed comparisons do.
        const v8s zs = v8s(z.value);
        v8s pass;
        if (style.depth_equal) {
            pass = (v8s(z.value + 0x200) >= old) & (zs <= v8s(v8u(old) + 0x200));
        } else {
            const v8s tie = style.back ? v8s{} : lanes_of(back_bytes[g / GROUP]);
            pass = (zs < old) | ((zs == old) & tie);
        }
        pass &= inside;
        const u32 passed = mask_of(pass);
        if (passed == 0) continue;

        v8s fu;
        if (equal_w) {
            fu = v8s(linear.value);
        } else {
            v8s u = px - xl;   // held within 0 .. len, so every lane's sums stay in range
            u = u < 0 ? 0 : u;
            u = u > len ? len : u;
            fu = wide_factor(u, len, l.w, r.w);
        }
        // Each channel left * (256 - f) + right * f, floored by 8 bits and kept
        // to 6 (interpolation.h's lerp rounds both directions alike, so it is
        // that sum in either), by one multiply-add of 16-bit pairs.
        const v8s weights = ((1 << SPAN_FACTOR_BITS) - fu) | fu << 16;
        auto channel = [&](int i) __attribute__((target("avx2"), always_inline)) {
            return v8s(_mm256_madd_epi16(__m256i(pair[i]), __m256i(weights))) >> (SPAN_FACTOR_BITS + 3);
        };
        const v8s colour = channel(0) | channel(1) << 8 | channel(2) << 16 | 31 << 24;

        // The edges' own pixels, one at a time, before the group is written.
        u32 partial = 0;
        if (style.aa) {
            const u32 edge_lanes = passed & mask_of((px <= l.run_hi) | (px >= r.run_lo));
            for (u32 bits = edge_lanes; bits != 0; bits &= bits - 1) {
                const s32 x = g + std::countr_zero(bits);
                const u32 cov = pixel_coverage(y, x, le, l, re, r);
                if (cov == FULL_COVERAGE) continue;
                f.below[y][x] = out[x];   // keep what the edge is drawn over
                f.coverage[y][x] = u8(cov);
                partial |= 1u << (x - g);
            }
        }
        v8s out_old;
        std::memcpy(&out_old, out + g, sizeof out_old);
        const v8s out_new = pass ? colour : out_old;
        const v8s depth_new = pass ? zs : old;
        std::memcpy(out + g, &out_new, sizeof out_new);
        std::memcpy(depth + g, &depth_new, sizeof depth_new);
        // The group's two runs of the summary, from the depths just written.
        const v8s pairs = v8s(_mm256_max_epi32(__m256i(depth_new),
                                               __m256i(__builtin_shufflevector(depth_new, depth_new, 1, 0, 3, 2, 5, 4, 7, 6))));
        const v8s runs = v8s(_mm256_max_epi32(__m256i(pairs),
                                              __m256i(__builtin_shufflevector(pairs, pairs, 2, 3, 0, 1, 6, 7, 4, 5))));
        f.block_far[y][g / DEPTH_BLOCK] = u32(runs[0]);
        f.block_far[y][g / DEPTH_BLOCK + 1] = u32(runs[4]);
        unsigned char& edge_byte = edge_bytes[g / GROUP];
        unsigned char& back_byte = back_bytes[g / GROUP];
        edge_byte = u8((edge_byte & ~passed) | partial);
        back_byte = u8(style.back ? back_byte | passed : back_byte & ~passed);
    }
}

}   // namespace raster

#else

namespace raster {

bool wide_fill_available() { return false; }

void fill_span_wide(Pixel3D* out, Frame& f, s32 y, const Edge& le, const EdgeRow& l, const Edge& re, const EdgeRow& r,
                    const SpanStyle& style) {
    fill_span_stepped(out, f, y, le, l, re, r, style);
    summary_update(f.block_far[y], f.depth[y], std::max(l.bound, 0), std::min(r.bound, SCREEN_W), u32(std::max(l.z, r.z)),
                   style.depth_equal);
}

}   // namespace raster

#endif

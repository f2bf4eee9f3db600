// span_wide.cpp: fill_span eight pixels at a time with AVX2 (see span_fast.h),
// each lane working out one pixel's depth and factor as exact quotients.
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
#include "platform/pc/machine/render/lanes.h"

namespace raster {
namespace {

constexpr int GROUP = 8;
static_assert(GROUP == 2 * DEPTH_BLOCK && SCREEN_W % GROUP == 0);
static_assert(std::endian::native == std::endian::little && sizeof(Pixel3D) == 4);

// a + floor(n * u / len) for each lane's u, stepped from one group to the next
// (u + GROUP) without a division, as LinearSteps does one pixel at a time:
// n * u = (value - a) * len + acc with 0 <= acc < len, and a group adds
// GROUP * n = add * len + carry, 0 <= carry < len. Each n * u below 2^24 in
// size, so the first quotient is exact in single precision (quotient.h), and
// 0 <= n.
struct WideSteps {
    v8s value{}, acc{};
    s32 add = 0, carry = 0, len = 1;
    WideSteps() = default;   // not stepped
    __attribute__((target("avx2"), always_inline)) WideSteps(v8s a, s32 n, s32 len_, v8s u) : len(len_) {
        const v8s nu = n * u;
        const v8s whole = __builtin_convertvector(floor8(__builtin_convertvector(nu, v8f) / float(len)), v8s);
        value = a + whole;
        acc = nu - whole * len;
        add = GROUP * n / len;
        carry = GROUP * n - add * len;
    }
    __attribute__((target("avx2"), always_inline)) void next(s32 slope) {
        acc += carry;
        const v8s over = acc >= len;   // -1 where the remainder reaches len
        value += GROUP * slope + add - over;
        acc -= over & len;
    }
};

__attribute__((target("avx2"), always_inline)) inline s32 float_floor_quotient(s32 n, s32 d) {
    const s32 q = s32(float(n) / float(d));
    return q * d > n ? q - 1 : q;
}

// The perspective factor of positions U (0 <= u <= len) through the double
// divider: u * Wl and (len - u) * Wr are below 2^11 * 2^31, their sum below
// 2^43 and u * Wl * 256 below 2^51, all whole numbers held exactly, so the
// truncated quotient is exact (quotient.h). Both W are positive: den > 0.
__attribute__((target("avx2"), always_inline)) inline v8s wide_factor(v8s u, double len, double wl, double wr) {
    return by_halves(u, [=](v4d ud) __attribute__((target("avx2"), always_inline)) {
        const v4d near = ud * wl;
        return near * (1 << SPAN_FACTOR_BITS) / (near + (len - ud) * wr);   // converted back truncated
    });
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
    const s32 x0 = std::max(xl + l.gap, 0), x1 = std::min(r.bound - r.gap, SCREEN_W);
    const s32 g0 = x0 & -GROUP;
    const bool equal_w = l.w == r.w;
    const double len_d = double(len);
    // The depth l.z + floor((r.z - l.z) * u / len) is l.z + q * u + floor(rem * u / len)
    // with r.z - l.z = q * len + rem, 0 <= rem < len. Every dividend here is
    // below 2^24 in size: exact in single precision.
    const s32 q = float_floor_quotient(r.z - l.z, len), rem = r.z - l.z - q * len;
    // Both it and, with equal W, the factor (u << 8) / len are stepped from
    // group to group. Inside the span 0 <= u < len, so rem * u < 2^20 and q * u
    // is within the depth difference; lanes outside, where u may be down to -7
    // or up to len + 7, come to no more than twice that and are not used.
    const v8s u0 = g0 + LANES - xl;
    WideSteps zs(l.z + q * u0, rem, len, u0);
    WideSteps linear;
    if (equal_w) linear = WideSteps(v8s{}, 1 << SPAN_FACTOR_BITS, len, u0);
    v8s pair[3];
    for (int i = 0; i < 3; ++i) pair[i] = v8s{} + s32(l.c[i] | r.c[i] << 16);   // 9 bits each

    u32* depth = f.depth[y];
    unsigned char* const edge_bytes = reinterpret_cast<unsigned char*>(f.edges[y]);
    unsigned char* const back_bytes = reinterpret_cast<unsigned char*>(f.back[y]);
    for (s32 g = g0; g < x1; g += GROUP, zs.next(q), equal_w ? linear.next(0) : void()) {
        const v8s px = g + LANES;
        const v8s inside = (px >= x0) & (px < x1);
        const v8s u = px - xl;
        v8s old;
        std::memcpy(&old, depth + g, sizeof old);
        // Inside the span depths are below 2^24: signed comparisons do.
        v8s pass;
        if (style.depth_equal) {
            pass = (zs.value + 0x200 >= old) & (zs.value <= old + 0x200);
        } else {
            const v8s tie = style.back ? v8s{} : lanes_of(back_bytes[g / GROUP]);
            pass = (zs.value < old) | ((zs.value == old) & tie);
        }
        pass &= inside;
        const u32 passed = mask_of(pass);
        // Lanes that failed behind an anti-aliased edge pixel, which may go below it.
        const u32 behind_edges = mask_of(inside & ~pass) & edge_bytes[g / GROUP];
        if (passed == 0 && behind_edges == 0) continue;

        // Factors and positions held within 0 .. 256 and 0 .. len in the lanes
        // outside the span too, so that every lane's sums stay in range.
        v8s fu;
        if (equal_w) {
            fu = linear.value < 0 ? 0 : linear.value > (1 << SPAN_FACTOR_BITS) ? 1 << SPAN_FACTOR_BITS : linear.value;
        } else {
            fu = wide_factor(u < 0 ? 0 : u > len ? len : u, len_d, double(l.w), double(r.w));
        }
        // Each channel left * (256 - f) + right * f, floored by 8 bits and kept
        // to 6 (interpolation.h's lerp rounds both directions alike, so it is
        // that sum in either), by one multiply-add of 16-bit pairs.
        const v8s weights = ((1 << SPAN_FACTOR_BITS) - fu) | fu << 16;
        auto channel = [&](int i) __attribute__((target("avx2"), always_inline)) {
            return v8s(_mm256_madd_epi16(__m256i(pair[i]), __m256i(weights))) >> (SPAN_FACTOR_BITS + 3);
        };
        const v8s colour = channel(0) | channel(1) << 8 | channel(2) << 16 | 31 << 24;
        for (u32 bits = behind_edges; bits != 0; bits &= bits - 1) {
            const int lane = std::countr_zero(bits);
            const s32 x = g + lane;
            if (!goes_below(f, y, x, u32(zs.value[lane]))) continue;
            const u32 bytes = u32(colour[lane]);
            Pixel3D pixel;
            std::memcpy(&pixel, &bytes, sizeof pixel);
            put_below(f, y, x, pixel, u32(zs.value[lane]));
        }
        if (passed == 0) continue;

        // The edges' own pixels, one at a time, before the group is written.
        u32 partial = 0;
        if (style.aa) {
            const u32 edge_lanes = passed & mask_of((px <= l.run_hi) | (px >= r.run_lo));
            for (u32 bits = edge_lanes; bits != 0; bits &= bits - 1) {
                const s32 x = g + std::countr_zero(bits);
                const u32 cov = pixel_coverage(y, x, le, l, re, r, true);
                if (cov == FULL_COVERAGE) continue;
                put_below(f, y, x, out[x], depth[x]);   // keep what the edge is drawn over
                f.coverage[y][x] = u8(cov);
                partial |= 1u << (x - g);
            }
        }
        v8s out_old;
        std::memcpy(&out_old, out + g, sizeof out_old);
        const v8s out_new = pass ? colour : out_old;
        const v8s depth_new = pass ? zs.value : old;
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
    summary_update(f.block_far[y], f.depth[y], std::max(l.bound + l.gap, 0), std::min(r.bound - r.gap, SCREEN_W), u32(std::max(l.z, r.z)),
                   style.depth_equal);
}

}   // namespace raster

#endif

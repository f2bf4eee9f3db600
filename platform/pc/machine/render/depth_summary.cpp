// depth_summary.cpp: the runs' farthest depths (see depth_summary.h).
#include "platform/pc/machine/render/depth_summary.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

void summary_clear(u32 (&block_far)[SCREEN_H][SCREEN_W / DEPTH_BLOCK], u32 depth) {
    std::fill_n(&block_far[0][0], SCREEN_H * SCREEN_W / DEPTH_BLOCK, depth);
}

bool span_hidden(const u32* block_far, s32 x0, s32 x1, u32 nearest, bool no_ties) {
    // A run can hold a passing pixel if its bound reaches `reach`: one past the
    // span's nearest depth, or the nearest depth itself for a span that may win
    // a tie.
    const u32 reach = no_ties ? nearest + 1 : nearest;
    s32 b = x0 / DEPTH_BLOCK;
    const s32 last = (x1 - 1) / DEPTH_BLOCK;
#if defined(__SSE2__)
    // Four runs at a time; depths are below 2^25, so a signed comparison does.
    const __m128i below_reach = _mm_set1_epi32(s32(reach) - 1);
    for (; b + 3 <= last; b += 4) {
        const __m128i far4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_far + b));
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(far4, below_reach))) return false;
    }
#endif
    for (; b <= last; ++b)
        if (block_far[b] >= reach) return false;
    return true;
}

void summary_update(u32* block_far, const u32* depth, s32 x0, s32 x1, u32 farthest, bool equal) {
    auto read = [&](s32 b) {
        const u32* run = depth + b * DEPTH_BLOCK;
        block_far[b] = *std::max_element(run, run + DEPTH_BLOCK);
    };
    const s32 b0 = x0 / DEPTH_BLOCK, b1 = (x1 - 1) / DEPTH_BLOCK;
    // Under the "equal" test a pixel may have failed against a farther depth.
    if (equal) {
        for (s32 b = b0; b <= b1; ++b) read(b);
        return;
    }
    // Under the "less" test every pixel the span covered either failed against
    // a depth no farther than its own or took its own: the runs it covers whole
    // are now no farther than its farther end. The runs at its ends are read.
    read(b0);
    if (b1 == b0) return;
    read(b1);
    for (s32 b = b0 + 1; b < b1; ++b) block_far[b] = std::min(block_far[b], farthest);
}

}   // namespace raster

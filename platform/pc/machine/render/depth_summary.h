// depth_summary.h: a row's farthest depths in runs of DEPTH_BLOCK pixels
// (Frame::block_far), so that a span lying wholly behind what is already drawn
// is passed over before its colours are worked out.
//
// A span's depth runs between its two ends' depths (the rule floors a linear
// sum from one end towards the other), so no pixel of it is nearer than the
// nearer end. Under the "less" test a pixel passes only where its depth is
// below the stored one, or equal to it where it may win a tie (a front-facing
// polygon over a back-facing pixel); a span no nearer than every run's bound
// (strictly farther, where a tie may be won) cannot draw a pixel. It may still
// go below an anti-aliased edge pixel (span.h), which the caller checks. The
// "equal" test is not summarised: its spans are always drawn.
//
// Bit layout: each entry a 24-bit depth in a u32, as Frame::depth.
// Leaves out: nothing of the picture; it only saves work.
#pragma once
#include "platform/pc/machine/render/frame.h"

namespace raster {

// Every run of the row starts at DEPTH.
void summary_clear(u32 (&block_far)[SCREEN_H][SCREEN_W / DEPTH_BLOCK], u32 depth);

// True if no pixel x0 .. x1 - 1 (0 <= x0 < x1 <= SCREEN_W) of a "less" span whose
// nearest depth is NEAREST can pass the test. NO_TIES: none of its pixels can
// win a tie (a back-facing span).
bool span_hidden(const u32* block_far, s32 x0, s32 x1, u32 nearest, bool no_ties);

// After a span over pixels x0 .. x1 - 1 is drawn: the runs it touched. FARTHEST
// is the span's farther end; EQUAL its depth test was "equal".
void summary_update(u32* block_far, const u32* depth, s32 x0, s32 x1, u32 farthest, bool equal);

}   // namespace raster

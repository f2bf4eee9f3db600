// antialias.h: anti-aliasing of polygon edges (DISP3DCNT bit 4).
//
// An edge pixel's coverage c (0-32, 32 whole):
//   - Y-major edges: the part of the pixel on the polygon's side of the edge
//     where it crosses the middle of the row (x0 * 2^18 +- (r * inc + inc / 2),
//     edge.h), in 32nds, floored, plus one; nothing (0) where that comes to
//     one, under a 32nd;
//   - X-major edges: 0.5 plus the distance from the pixel centre to the edge
//     line along y, times 32, floored, plus one (0 for 1): a ramp along the
//     run of pixels.
// A part of exactly k 32nds comes to k, not k + 1, for a Y-major left edge
// running right, a Y-major right edge running left and any X-major left edge
// (rounded up rather than floored plus one).
// Clamped to 0-32. A pixel covered by both edges of a thin polygon takes the
// smaller coverage. After the last polygon each edge pixel blends with the
// nearest pixel behind it (frame.h): out = (top * c + below * (32 - c)) >> 5 a
// channel; over a transparent pixel only the alpha blends.
// Leaves out: edge marking; anti-aliasing of horizontal top and bottom edges,
// which lie on pixel boundaries.
#pragma once
#include "platform/pc/machine/render/edge.h"
#include "platform/pc/machine/render/frame.h"

namespace raster {

// Coverage of pixel (px, y) by the inside of edge E.
u32 edge_coverage(const Edge& e, s32 px, s32 y);

// Blends every edge pixel of the frame with what it was drawn over.
void resolve_antialiasing(Pixel3D out[SCREEN_H][SCREEN_W], const Frame& f);

}   // namespace raster

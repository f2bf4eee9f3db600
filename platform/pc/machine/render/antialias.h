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
inline u32 edge_coverage(const Edge& e, s32 px, s32 y) {
    const Vertex& a = *e.a;
    if (!e.x_major) {
        // Where the edge crosses the middle of the row, against the pixel's left
        // side (18 fraction bits); the part of the pixel on the polygon's side in
        // 32nds, plus one, and nothing for less than a 32nd.
        const s64 step = s64(y - a.y) * e.inc + e.inc / 2;
        const s64 off = (s64(a.x) << 18) + (e.dx >= 0 ? step : -step) - (s64(px) << 18);
        const s64 part = e.right ? off : (s64(1) << 18) - off;
        // A left edge running right and a right edge running left take whole
        // 32nds rounded up; the others take them floored, plus one (the two
        // part only where the edge crosses exactly on a 32nd).
        const s64 c = e.right == (e.dx < 0) ? -((-part) >> 13) : (part >> 13) + 1;
        return c <= 1 ? 0 : c > FULL_COVERAGE ? FULL_COVERAGE : u32(c);
    }
    // Twice the cross product of the edge with the vector from a to the pixel
    // centre: positive when the centre is right of the edge.
    s64 e2 = (s64(2 * px + 1) - 2 * a.x) * e.dy - (s64(2 * y + 1) - 2 * a.y) * e.dx;
    if (e.right) e2 = -e2;
    // e2 / (2 * |dx|) is the distance along y; the coverage is
    // floor(32 * (0.5 + distance)), floored for either sign, plus one.
    const s64 major = e.adx;
    const s64 n = 16 * major + 16 * e2;
    // Whole 32nds: a left edge's rounded up, a right edge's floored, plus one
    // (the two part only where the distance is a whole number of 32nds).
    const s64 floored = n >= 0 ? n / major : -((-n + major - 1) / major);
    const s64 c = e.right ? floored + 1 : floored + (floored * major != n);
    return c <= 1 ? 0 : c > FULL_COVERAGE ? FULL_COVERAGE : u32(c);
}

// Blends every edge pixel of the frame with what it was drawn over.
void resolve_antialiasing(Pixel3D out[SCREEN_H][SCREEN_W], const Frame& f);

}   // namespace raster

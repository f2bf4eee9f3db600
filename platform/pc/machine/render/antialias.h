// antialias.h: anti-aliasing of polygon edges (DISP3DCNT bit 4).
//
// An edge pixel's coverage c (0-32, 32 whole) is 0.5 plus the distance from
// the pixel centre to the edge line, measured along the edge's minor axis (x for
// Y-major edges, y for X-major ones), times 32, floored and clamped: the
// fractional-x rule for steep edges and a ramp along the run of pixels for
// shallow ones. A pixel covered by both edges of a thin polygon takes the
// smaller coverage. After the last polygon each edge pixel blends with the
// pixel it was drawn over: out = (top * c + below * (32 - c)) >> 5 a channel;
// over a transparent pixel only the alpha blends.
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

// excused.h: marks the pixels where melonDS 0.9.3 is known to draw otherwise
// than the handheld, so that the checks against it can count them apart
// (Excused in render.h). Only these two, each seen on the handheld by public
// hardware tests:
//   - a polygon seen edge-on as a vertical line at x = X is one pixel wide on
//     the handheld (column X - 1, edge.h); melonDS draws column X too;
//   - an X-major edge's run cut short by a gap (edge.h): melonDS draws no gaps.
// Marking costs a second look at each edge, so it is done only when asked.
#pragma once
#include "platform/pc/machine/render/edge.h"
#include "platform/pc/machine/render/render.h"

namespace raster {

// A polygon of N corners V drawn on rows y0 .. y1 - 1 (within the screen).
void excuse_edge_on(const Vertex* v, int n, s32 y0, s32 y1, Excused (*map)[SCREEN_W]);
// Edge E drawn on rows y0 .. y1 - 1 (within the screen).
void excuse_slope_gaps(const Edge& e, s32 y0, s32 y1, Excused (*map)[SCREEN_W]);

}   // namespace raster

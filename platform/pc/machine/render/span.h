// span.h: one row of a polygon between its left and right edges: the depth
// test, the colour and, on the edges' own pixels, their anti-aliasing coverage.
//
// The span covers the pixels from the left edge's bound up to one before the
// right edge's bound; its attributes go from the left edge's to the right edge's
// over that length L (interpolation.h), the pixel x at position x - left bound.
// Edges that meet or cross on a row (a polygon seen edge-on) still draw the
// right edge's last pixel.
// Depth test "less", with two tie rules: with anti-aliasing an edge's own
// pixel also replaces an equal depth, and a front-facing pixel one drawn by a
// back-facing polygon; or "equal" (POLYGON_ATTR bit 14), passing within 0x200
// of the stored depth either way.
#pragma once
#include "platform/pc/machine/render/edge.h"
#include "platform/pc/machine/render/frame.h"

namespace raster {

struct SpanStyle {
    bool depth_equal;
    bool back;   // the polygon faces away
    bool aa;     // anti-aliasing: the edges' pixels are kept with their coverage
};

void fill_span(Pixel3D* out, Frame& f, s32 y, const Edge& le, const EdgeRow& l, const Edge& re, const EdgeRow& r,
               const SpanStyle& style);

}   // namespace raster

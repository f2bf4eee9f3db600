// edge.h: a polygon's left and right edges, walked one scanline at a time.
//
// Vertices are whole pixels. An edge runs from its upper vertex (x0, y0) down
// to (x1, y1); it crosses the rows y0 .. y1 - 1. Its slope is kept with 18
// fraction bits, from the reciprocal of dy with 18 fraction bits, rounded down:
// inc = floor(2^18 / dy) * |dx|. That is exact when dy is a power of two and a
// little short of |dx| / dy otherwise, so a position that would fall on a
// whole number falls just short of it. The slope is stepped away from x0 in
// the edge's direction:
//   - a Y-major edge (|dx| < dy) is one pixel a row, at the floor of x0 * 2^18 +- r * inc for
//     row r = y - y0, except that a left edge running left takes the pixel left
//     of a whole-number position (x0 - 1 on its first row);
//   - an X-major edge (|dx| >= dy, so at exactly 45 degrees too) covers a run of pixels a row, from d(r) to d(r + 1)
//     pixels away from x0, d(k) = (k * inc + 2^17) >> 18 (rounded to nearest,
//     at most |dx|), except where the run's end, worked out from its start
//     with the start's 9 low bits cleared, ((s & ~511) + inc - 2^18) >> 18
//     for s = r * inc + 2^17, falls one pixel short of d(r + 1) - 1: that
//     pixel is then a gap between two rows' runs (69 x 49 has one on row 37).
//     The span keeps the ends it would have uncut, for its attributes, and
//     leaves out the gap pixel (EdgeRow::gap).
//     melonDS 0.9.3 leaves no gaps, so its pictures differ on those pixels
//     (slope_gap).
// The span between a left and a right edge starts at the left edge's leftmost
// pixel and ends before the right edge's boundary: for an X-major right edge or
// a Y-major one running right, the pixel after its rightmost one; for a Y-major
// right edge running left or straight down, its position rounded up (a
// vertical right edge at X leaves column X out).
// An edge's attributes on a row are interpolated at its span end: the row for
// a Y-major edge (over dy), the x distance from x0 for an X-major one (over |dx|),
// except that an edge at exactly 45 degrees takes the row too.
// Bit layouts: x position 14.18 fixed point; colours 9 bits a channel
// (interpolation.h); depth 24 bits; W as the geometry engine gives it.
#pragma once
#include "platform/types.h"

namespace raster {

// A vertex as the rasterizer uses it.
struct Vertex {
    s32 x, y;
    s32 z;      // 24-bit depth
    s64 w;
    s32 c[3];   // 9-bit colour channels
};

struct Edge {
    const Vertex* a;   // upper end
    const Vertex* b;   // lower end
    s32 dx, dy, adx;   // b - a, dy > 0; |dx|
    s64 inc;           // |dx| / dy, 18 fraction bits
    bool x_major, right;
    bool linear;       // the polygon's corners share one W (interpolation.h)
};

// Where an edge crosses one row, and its attributes there.
struct EdgeRow {
    s32 bound;      // a left edge: its leftmost pixel; a right edge: one past the span's last pixel
    s32 gap;        // 1 where a gap leaves out the span's pixel at bound (a left edge) or before it (a right one)
    s32 run_lo, run_hi;   // the pixels the edge itself covers on this row
    u32 run_cov;          // a Y-major edge: its one pixel's coverage (antialias.h), kept for the wide fill only
    s32 pos, len;         // where the attributes are interpolated: pos of 0 .. len
    s32 z;
    s64 w;
    s32 c[3];
};

Edge edge_setup(const Vertex* a, const Vertex* b, bool right, bool linear);
// Where the edge crosses row y (a->y <= y < b->y): bound, runs, pos and len.
void edge_position(const Edge& e, s32 y, EdgeRow& out);
// Whether the row's run of an X-major edge is cut short by a gap (see above),
// and if so the pixels lo .. hi drawn or covered otherwise than with no gap.
bool slope_gap(const Edge& e, s32 y, s32& lo, s32& hi);
// Its attributes there, from pos and len.
void edge_attributes(const Edge& e, EdgeRow& out);
// Both.
void edge_row(const Edge& e, s32 y, EdgeRow& out);

}   // namespace raster

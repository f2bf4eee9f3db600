// edge_rows.h: every row of an edge worked out at once, eight rows at a time
// with AVX2, as it is set up: the same bound, runs and attributes as edge_row
// gives row by row (edge.h), for the wide span fill.
//
// Leaves out: edges whose two ends' W differ with either not positive (their
// factors may leave 0 .. 512), and the edges of a polygon whose corners share
// one W (interpolated straight, interpolation.h); those are walked row by row.
// Bit layouts: as EdgeRow, W within 32 bits.
#pragma once
#include "platform/pc/machine/render/edge.h"
#include "platform/pc/machine/render/render.h"

namespace raster {

struct EdgeRows {
    static constexpr int ROWS = SCREEN_H + 8;   // the last group may write seven rows past the edge
    s32 bound[ROWS], gap[ROWS], run_lo[ROWS], run_hi[ROWS], run_cov[ROWS], z[ROWS], w[ROWS], c[3][ROWS];
};

// Rows FROM .. TO - 1 of edge E (a->y <= from < to <= b->y, 0 <= from, to <=
// SCREEN_H). False, with nothing written, for an edge that is left out.
bool edge_rows_wide(const Edge& e, s32 from, s32 to, EdgeRows& out);

// Row y, as edge_row gives it (pos and len are not kept), and run_cov.
inline void edge_row_from(const EdgeRows& rows, s32 y, EdgeRow& out) {
    out.bound = rows.bound[y];
    out.gap = rows.gap[y];
    out.run_lo = rows.run_lo[y];
    out.run_hi = rows.run_hi[y];
    out.run_cov = u32(rows.run_cov[y]);
    out.z = rows.z[y];
    out.w = rows.w[y];
    for (int i = 0; i < 3; ++i) out.c[i] = rows.c[i][y];
}

}   // namespace raster

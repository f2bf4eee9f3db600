// span.cpp: one row of a polygon (see span.h).
#include "platform/pc/machine/render/span.h"

#include "platform/pc/machine/render/antialias.h"
#include "platform/pc/machine/render/interpolation.h"

namespace raster {

void fill_span(Pixel3D* out, Frame& f, s32 y, const Edge& le, const EdgeRow& l, const Edge& re, const EdgeRow& r,
               const SpanStyle& style) {
    s32 xl = l.bound, len = r.bound - l.bound;
    const EdgeRow* left = &l;
    bool left_pixels = style.aa;   // the left edge's run is anti-aliased
    if (len <= 0) {
        // Edges that meet or cross (a polygon seen edge-on): the right edge's
        // last pixel alone, as the right edge has it.
        xl = r.bound - 1;
        len = 1;
        left = &r;
        left_pixels = false;
    }
    const s32 x0 = xl < 0 ? 0 : xl;
    const s32 x1 = r.bound > SCREEN_W ? SCREEN_W : r.bound;   // one past the last pixel
    u32* depth = f.depth[y];
    u64* back = f.back[y];
    u64* edges = f.edges[y];
    for (s32 x = x0; x < x1; ++x) {
        const bool on_left = left_pixels && x <= l.run_hi, on_right = style.aa && x >= r.run_lo;
        const s32 u = x - xl;
        const u32 z = u32(linear_floor(left->z, r.z, u, len));
        const u32 old = depth[x];
        const bool tie_wins = on_left || on_right || (!style.back && bit(back, x));
        const bool pass = style.depth_equal ? z + 0x200 >= old && z <= old + 0x200 : z < old || (z == old && tie_wins);
        if (!pass) continue;
        const s32 fu = factor(u, len, left->w, r.w, SPAN_FACTOR_BITS);
        const Pixel3D colour{colour6(lerp(left->c[0], r.c[0], fu, SPAN_FACTOR_BITS)),
                             colour6(lerp(left->c[1], r.c[1], fu, SPAN_FACTOR_BITS)),
                             colour6(lerp(left->c[2], r.c[2], fu, SPAN_FACTOR_BITS)), 31};
        u32 cov = FULL_COVERAGE;
        if (on_left) cov = edge_coverage(le, x, y);
        if (on_right) {
            const u32 c = edge_coverage(re, x, y);
            cov = c < cov ? c : cov;
        }
        if (cov < FULL_COVERAGE) {
            f.below[y][x] = out[x];   // keep what the edge is drawn over
            f.coverage[y][x] = u8(cov);
        }
        set_bit(edges, x, cov < FULL_COVERAGE);
        set_bit(back, x, style.back);
        out[x] = colour;
        depth[x] = z;
    }
}

}   // namespace raster

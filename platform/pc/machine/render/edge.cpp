// edge.cpp: the edge walk (see edge.h for the rules and bit layouts).
// Leaves out: the gaps that the hardware's own reciprocal-based slope leaves
// between the runs of some X-major edges.
#include "platform/pc/machine/render/edge.h"

#include "platform/pc/machine/render/interpolation.h"

namespace raster {

constexpr int X_FRAC = 18;
constexpr s64 X_HALF = s64(1) << (X_FRAC - 1);
constexpr int RECIPROCAL_FRAC = 30;   // the slope's reciprocal of dy

Edge edge_setup(const Vertex* a, const Vertex* b, bool right, bool linear) {
    Edge e;
    e.a = a;
    e.b = b;
    e.dx = b->x - a->x;
    e.dy = b->y - a->y;
    e.adx = e.dx < 0 ? -e.dx : e.dx;
    e.inc = e.dy > 0 ? (((s64(1) << RECIPROCAL_FRAC) / e.dy) * e.adx) >> (RECIPROCAL_FRAC - X_FRAC) : 0;
    e.x_major = e.adx > e.dy || (e.adx == e.dy && right && e.dx < 0);
    e.right = right;
    e.linear = linear;
    return e;
}

void edge_position(const Edge& e, s32 y, EdgeRow& out) {
    const Vertex& a = *e.a;
    const s32 r = y - a.y;
    const s32 sign = e.dx < 0 ? -1 : 1;
    s32& pos = out.pos;
    s32& len = out.len;
    if (!e.x_major) {
        const s64 pos_x = (s64(a.x) << X_FRAC) + sign * r * e.inc;
        // A left edge running left takes the pixel left of a whole-number position.
        const s32 x = s32((pos_x - (!e.right && e.dx < 0)) >> X_FRAC);
        out.run_lo = out.run_hi = x;
        // A right edge ends the span after the pixel it passes through when it
        // runs right, and at its position rounded up when it runs left or
        // straight down (so a vertical right edge at X leaves column X out).
        const s32 ceiling = s32((pos_x + (s64(1) << X_FRAC) - 1) >> X_FRAC);
        out.bound = !e.right ? x : e.dx > 0 ? x + 1 : ceiling;
        pos = r;
        len = e.dy;
    } else {
        auto along = [&e](s64 k) {
            const s64 d = (k * e.inc + X_HALF) >> X_FRAC;
            return s32(d < e.adx ? d : e.adx);
        };
        const s32 d0 = along(r), d1 = along(r + 1);
        // The pixels d0 .. d1 - 1 away from x0 (at least one).
        const s32 last = d1 > d0 ? d1 - 1 : d0;
        out.run_lo = sign > 0 ? a.x + d0 : a.x - last;
        out.run_hi = sign > 0 ? a.x + last : a.x - d0;
        if (sign > 0)
            out.bound = e.right ? a.x + d1 : a.x + d0;
        else
            out.bound = e.right ? a.x - d0 : a.x - d1;
        pos = out.bound - a.x;
        pos = pos < 0 ? -pos : pos;
        len = e.adx;
    }
}

void edge_attributes(const Edge& e, EdgeRow& out) {
    const Vertex& a = *e.a;
    const Vertex& b = *e.b;
    const s32 f = factor(out.pos, out.len, a.w, b.w, EDGE_FACTOR_BITS);
    for (int i = 0; i < 3; ++i)
        out.c[i] = s32(e.linear && out.len > 0 ? linear_floor(a.c[i], b.c[i], out.pos, out.len)
                                               : lerp(a.c[i], b.c[i], f, EDGE_FACTOR_BITS));
    out.w = lerp(a.w, b.w, f, EDGE_FACTOR_BITS);
    out.z = s32(out.len > 0 ? linear_floor(a.z, b.z, out.pos, out.len) : a.z);
}

void edge_row(const Edge& e, s32 y, EdgeRow& out) {
    edge_position(e, y, out);
    edge_attributes(e, out);
}

}   // namespace raster

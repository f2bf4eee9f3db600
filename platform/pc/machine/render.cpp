// render.cpp: the 3D rendering engine, a scanline rasterizer over one polygon list.
//
// Models: the rear plane from CLEAR_COLOR and CLEAR_DEPTH; opaque polygons in the
// hardware's order (by bottom row, then top row, then as submitted); rows from the
// top vertex row to the row before the bottom one; left and right edges walked with
// 18 fraction bits of x, spans filled between them at full size (every pixel an
// edge passes through; a vertical right edge lands one pixel left); depth test
// "less" (or "equal" within 0x200, POLYGON_ATTR bit 14) on 24-bit Z interpolated
// linearly in screen space; Gouraud colour interpolated perspective-correctly, first
// along the two edges and then across the span, kept at 6 bits a channel; and
// anti-aliasing of polygon edges (DISP3DCNT bit 4).
//
// Approximations:
//   - Perspective factors: 9 bits along edges and 8 bits along spans as on the
//     hardware, worked out exactly from W normalised per polygon to 13 bits (the
//     hardware's own rounding of the factors is not reproduced). Equal W at both
//     span ends give a linear factor stepped without division; otherwise each
//     pixel that passes the depth test costs one (exact) division.
//   - Anti-aliasing: an edge pixel's coverage is 0.5 plus the distance from the
//     pixel centre to the edge line, measured along the edge's minor axis (x for
//     Y-major edges, y for X-major ones), times 32 and clamped to 0-31. That gives
//     the fractional-x rule for steep edges and a ramp along the run of pixels for
//     shallow ones. Only left and right edges are anti-aliased; a horizontal top or
//     bottom edge lies on a pixel boundary and would get full coverage anyway.
//     A pixel covered by both edges of a thin polygon takes the smaller coverage.
//   - With anti-aliasing off polygons are still drawn at full size.
//
// Left out (none of it changes this demo's picture):
//   - translucency: alpha 1-30 polygons are drawn as opaque (alpha 31); alpha 0
//     (wireframe) polygons are skipped; no blending, no translucent sorting;
//   - the "small polygon" fill rule that drops right/bottom edge pixels without
//     anti-aliasing; line segments and zero-height or zero-area polygons (skipped);
//     1-dot polygons and DISP_1DOT_DEPTH;
//   - the front-over-back equal-depth quirk of the "less" test;
//   - W-buffering (SWAP_BUFFERS bit 1), fog, edge marking, alpha test, polygon IDs
//     and the clear polygon ID, the rear-plane fog flag, rear-plane bitmaps
//     (DISP3DCNT bit 14) and CLRIMAGE_OFFSET;
//   - textures, toon/highlight, decal and shadow polygons (the vertex colour is
//     used unchanged);
//   - the 48-line cache and RDLINES underflow.
//
// Vertex positions outside -256..511 (x) and -256..447 (y) are clamped; the
// geometry engine never produces them.
//
// Memory: the depth, coverage and "below" layers (about 440 KB) are kept once per
// rendering thread; each frame clears the depth and a mask of the pixels an edge
// was drawn on, and the anti-aliasing pass reads coverage and "below" only
// there. Nothing is allocated.
//
// Bit layouts:
//   CLEAR_COLOR  red 0-4 | green 5-9 | blue 10-14 | fog 15 | alpha 16-20 | id 24-29
//   CLEAR_DEPTH  0-14 depth, widened to 24 bits as d * 0x200 + 0x1FF
//   DISP3DCNT    4 anti-aliasing (the other bits are not used here)
//   POLYGON_ATTR 14 depth test "equal" | 16-20 alpha
//   depth buffer 24 bits, 0 nearest
#include "platform/pc/machine/render.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RASTER_WIDE 1
bool render_wide_spans = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
#define RASTER_WIDE 0
bool render_wide_spans = false;
#endif

namespace {

constexpr u16 DISP3DCNT_AA = 1u << 4;
constexpr u32 ATTR_DEPTH_EQUAL = 1u << 14;

constexpr int X_FRAC = 18;          // fraction bits of x along an edge
constexpr int Z_FRAC = 16;          // fraction bits of depth steps
constexpr int C_FRAC = 8;           // extra colour bits while interpolating
constexpr int EDGE_FACTOR_BITS = 9; // perspective factor precision along edges
constexpr int SPAN_FACTOR_BITS = 8; // and along spans
constexpr int W_BITS = 13;          // W normalised per polygon below 1 << W_BITS
constexpr int MAX_POLY_VERTS = 10;
constexpr u8 FULL_COVERAGE = 31;    // coverage 31: the pixel is not blended
constexpr int BLOCK = 4;            // pixels of a row summarised by their farthest depth

// Everything kept per pixel beside its colour. Coverage and "below" are only
// meaningful where this frame's edge mask has the pixel's bit set: the mask is
// cleared each frame, the two layers are not. A pixel drawn with full coverage
// clears its bit, as there is nothing to blend.
struct Frame {
    u32 depth[SCREEN_H][SCREEN_W];
    u8 coverage[SCREEN_H][SCREEN_W];     // 0-30 for anti-aliased edge pixels
    Pixel3D below[SCREEN_H][SCREEN_W];   // what an edge pixel was drawn over
    u64 edges[SCREEN_H][SCREEN_W / 64];  // bit set: the pixel shows a partly covering edge
    // The farthest depth in each run of BLOCK pixels of a row: a span no nearer than
    // that over all its runs fails every depth test and is not drawn at all.
    u32 block_far[SCREEN_H][SCREEN_W / BLOCK];
};

// A vertex as the walk uses it.
struct RVertex {
    s32 x, y;
    s32 z;     // 24-bit depth
    s32 w;     // normalised W, 1 .. (1 << W_BITS) - 1
    s32 c[3];  // colour with C_FRAC extra bits
};

// One polygon edge, from a (upper) to b (lower), and where its walk has got to.
struct Edge {
    const RVertex* a;
    const RVertex* b;
    s32 dx, dy;       // b - a, dy > 0
    s64 x_step;       // dx / dy, X_FRAC fraction bits
    s64 z_step;       // dz / dy, Z_FRAC fraction bits
    s64 aa_scale;     // 16 / max(|dx|, dy), 16 fraction bits
    // Twice the cross product of the edge with the vector from a to the centre
    // of pixel (x, y) is cover_base - 2 * dx * y + 2 * dy * x (see raster_coverage);
    // cover_limit is max(|dx|, dy) << 10.
    s32 cover_base, cover_limit;
    // Colour and W at factor f (0-512): a + ((b - a) * f >> 9), worked out as
    // (a * 512 + (b - a) * f) >> 9. That sum, a * (512 - f) + b * f, lies in
    // [0, 2^23), so two values share one 64-bit sum without carries between
    // them: red and green, blue and W, the first of each in the low half.
    s64 rg_base, rg_step, bw_base, bw_step;
    // At the current scanline y: x at the top of the line, the depth step sum,
    // and the two weights of the perspective factor, (y - ya) * Wa and (yb - y) * Wb.
    s64 x_top;
    s64 z_sum;
    u32 near, far;
};

// An edge where it crosses one scanline.
struct EdgeSpot {
    s32 run_lo, run_hi;   // the pixels it passes through on this line
    s32 z, w;
    s32 c[3];
};

s32 clamp_s32(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

u8 expand5(u32 c) { return u8(c ? c * 2 + 1 : 0); }

// n / d truncated towards zero, for |n| < 2^41 and 0 < d < 2^11, through the
// floating-point divider, which is several times faster than a 64-bit integer
// division and exact here: a quotient that is not a whole number is at least
// 1 / d > 2^-11 from one, and the rounded quotient is within |n / d| * 2^-53
// < 2^-12 of the true one, so truncation never crosses a whole number.
s64 exact_quotient(s64 n, s32 d) { return s64(double(n) / double(d)); }

// The step of the linear span factor for each span length: 2^24 / len rounded
// up, so the right end reaches the full factor (len 0: a one-pixel span, step 0).
struct LinearSteps {
    u32 step[1024];
    constexpr LinearSteps() : step{} {
        for (u32 len = 1; len < 1024; ++len)
            step[len] = ((u32(1) << (SPAN_FACTOR_BITS + 16)) + len - 1) / len;
    }
};
constexpr LinearSteps LINEAR_STEPS;

// ---- rear plane --------------------------------------------------------------

#if RASTER_WIDE
// Processors with AVX2 fill the layers 32 bytes at a time: BYTES (a multiple of
// 32) from P on, each 4-byte word the same as the 4 bytes at V.
__attribute__((target("avx2"))) void raster_fill_wide(void* p, size_t bytes, const void* v) {
    using v8u = u32 __attribute__((vector_size(32)));
    u32 word;
    std::memcpy(&word, v, sizeof word);
    const v8u words = v8u{} + word;
    for (size_t i = 0; i < bytes; i += sizeof words) std::memcpy(static_cast<u8*>(p) + i, &words, sizeof words);
}
#endif

void raster_clear(const Gx3dRegs& regs, Pixel3D out[SCREEN_H][SCREEN_W], Frame& f) {
    const u32 cc = regs.clear_color;
    const Pixel3D rear{expand5(cc & 31), expand5((cc >> 5) & 31), expand5((cc >> 10) & 31),
                       u8((cc >> 16) & 31)};
    const u32 d = regs.clear_depth & 0x7FFF;
    const u32 rear_depth = d * 0x200 + 0x1FF;
    constexpr int N = SCREEN_W * SCREEN_H;
#if RASTER_WIDE
    if (render_wide_spans) {
        static_assert(sizeof(Pixel3D) == 4 && sizeof f.depth % 32 == 0 && sizeof f.block_far % 32 == 0);
        raster_fill_wide(&out[0][0], N * sizeof(Pixel3D), &rear);
        raster_fill_wide(f.depth, sizeof f.depth, &rear_depth);
        raster_fill_wide(f.block_far, sizeof f.block_far, &rear_depth);
    } else
#endif
    {
        std::fill_n(&out[0][0], N, rear);
        std::fill_n(&f.depth[0][0], N, rear_depth);
        std::fill_n(&f.block_far[0][0], N / BLOCK, rear_depth);
    }
    std::memset(f.edges, 0, sizeof f.edges);
}

// ---- polygon order -----------------------------------------------------------

bool raster_polygon_valid(const GxList& list, const GxPolygon& p) {
    const u32 verts = list.vert_count < u32(GX_MAX_VERTICES) ? list.vert_count : u32(GX_MAX_VERTICES);
    return p.count >= 3 && p.count <= MAX_POLY_VERTS && u32(p.first) + p.count <= verts
        && ((p.attr >> 16) & 31) != 0;   // alpha 0 is a wireframe: not drawn
}

// Drawing order: by bottom row, then top row, then submission order. Two stable
// counting sorts (top first, then bottom) give that without allocating.
int raster_sort(const GxList& list, u16 order[GX_MAX_POLYGONS]) {
    const u32 count = list.poly_count < u32(GX_MAX_POLYGONS) ? list.poly_count : u32(GX_MAX_POLYGONS);
    u8 top[GX_MAX_POLYGONS], bottom[GX_MAX_POLYGONS];
    u16 tmp[GX_MAX_POLYGONS];
    int n = 0;
    for (u32 i = 0; i < count; ++i) {
        const GxPolygon& p = list.polys[i];
        if (!raster_polygon_valid(list, p)) continue;
        s32 lo = list.verts[p.first].y, hi = lo;
        for (int k = 1; k < p.count; ++k) {
            const s32 y = list.verts[p.first + k].y;
            lo = y < lo ? y : lo;
            hi = y > hi ? y : hi;
        }
        top[i] = u8(clamp_s32(lo, 0, 255));
        bottom[i] = u8(clamp_s32(hi, 0, 255));
        tmp[n++] = u16(i);
    }
    auto counting_sort = [n](const u16* in, u16* out, const u8* key) {
        int start[257] = {};
        for (int i = 0; i < n; ++i) ++start[key[in[i]] + 1];
        for (int k = 0; k < 256; ++k) start[k + 1] += start[k];
        for (int i = 0; i < n; ++i) out[start[key[in[i]]]++] = in[i];
    };
    counting_sort(tmp, order, top);
    counting_sort(order, tmp, bottom);
    for (int i = 0; i < n; ++i) order[i] = tmp[i];
    return n;
}

// Copies a polygon's vertices into walk form. W is shifted down so the largest is
// below 1 << W_BITS; that keeps every perspective product within 32 bits.
void raster_prepare(const GxList& list, const GxPolygon& p, RVertex* v) {
    s32 max_w = 1;
    for (int i = 0; i < p.count; ++i) {
        const s32 w = list.verts[p.first + i].w;
        max_w = w > max_w ? w : max_w;
    }
    const int shift = std::max(0, int(std::bit_width(u32(max_w))) - W_BITS);   // max_w >> shift < 1 << W_BITS
    for (int i = 0; i < p.count; ++i) {
        const GxVertex& g = list.verts[p.first + i];
        v[i].x = clamp_s32(g.x, -256, 511);
        v[i].y = clamp_s32(g.y, -256, 447);
        v[i].z = s32(g.z & 0xFFFFFF);
        v[i].w = g.w >> shift < 1 ? 1 : g.w >> shift;
        v[i].c[0] = (g.r & 63) << C_FRAC;
        v[i].c[1] = (g.g & 63) << C_FRAC;
        v[i].c[2] = (g.b & 63) << C_FRAC;
    }
}

// ---- edge setup and walk -----------------------------------------------------

// The edge from a to b, its walk starting at scanline y.
Edge raster_edge_setup(const RVertex* a, const RVertex* b, s32 y) {
    Edge e;
    e.a = a;
    e.b = b;
    e.dx = b->x - a->x;
    e.dy = b->y - a->y;
    e.x_step = (e.dx << X_FRAC) / e.dy;   // |dx| < 2^10 after clamping: fits 32 bits
    e.z_step = (s64(b->z - a->z) << Z_FRAC) / e.dy;
    const s32 adx = e.dx < 0 ? -e.dx : e.dx;
    const s32 major = adx > e.dy ? adx : e.dy;
    e.aa_scale = (16 << 16) / major;
    e.cover_base = (1 - 2 * a->x) * e.dy - (1 - 2 * a->y) * e.dx;
    e.cover_limit = major << 10;
    auto pair = [](s32 lo, s32 hi) { return s64(lo) + s64(hi) * (s64(1) << 32); };
    e.rg_base = pair(a->c[0] << EDGE_FACTOR_BITS, a->c[1] << EDGE_FACTOR_BITS);
    e.rg_step = pair(b->c[0] - a->c[0], b->c[1] - a->c[1]);
    e.bw_base = pair(a->c[2] << EDGE_FACTOR_BITS, a->w << EDGE_FACTOR_BITS);
    e.bw_step = pair(b->c[2] - a->c[2], b->w - a->w);
    const s32 rows = y - a->y;
    e.x_top = (s64(a->x) << X_FRAC) + e.x_step * rows;
    e.z_sum = e.z_step * rows;
    e.near = u32(rows) * u32(a->w);
    e.far = u32(b->y - y) * u32(b->w);
    return e;
}

// The edge on its current scanline y (a->y <= y < b->y): the pixels it crosses
// between the top and the bottom of the line and its depth at the line; then,
// for a span that is drawn, its W and colour.
void raster_edge_position(const Edge& e, s32 y, EdgeSpot& s) {
    const RVertex& a = *e.a;
    const RVertex& b = *e.b;
    const s64 x_top = e.x_top;
    const s64 x_bot = y + 1 >= b.y ? s64(b.x) << X_FRAC : x_top + e.x_step;   // exact at the vertex
    const s64 lo = x_top < x_bot ? x_top : x_bot, hi = x_top < x_bot ? x_bot : x_top;
    s.run_lo = s32(lo >> X_FRAC);
    s.run_hi = s32((hi + (s64(1) << X_FRAC) - 1) >> X_FRAC) - 1;   // a vertical edge at X gives X - 1
    s.z = a.z + s32(e.z_sum >> Z_FRAC);
}

void raster_edge_attributes(const Edge& e, EdgeSpot& s) {
    // Perspective-correct factor: t * Wa / ((1 - t) * Wb + t * Wa), t = (y - ya) / dy.
    // Rows stay within 703 of a vertex and W below 2^13, so this fits 32 bits.
    // Through the floating-point divider, exact as in raster_run: the quotient is at
    // most 512 and a fraction at least 1 / (near + far) > 2^-32 from a whole number.
    const s32 f = s32(double(e.near << EDGE_FACTOR_BITS) / double(e.near + e.far));
    const s64 rg = e.rg_base + e.rg_step * f, bw = e.bw_base + e.bw_step * f;
    s.c[0] = s32(u32(rg) >> EDGE_FACTOR_BITS);
    s.c[1] = s32(rg >> (32 + EDGE_FACTOR_BITS));
    s.c[2] = s32(u32(bw) >> EDGE_FACTOR_BITS);
    s.w = s32(bw >> (32 + EDGE_FACTOR_BITS));
}

// Moves the edge's walk down one scanline: the same sums as working each line
// out afresh, by steps.
void raster_edge_step(Edge& e) {
    e.x_top += e.x_step;
    e.z_sum += e.z_step;
    e.near += u32(e.a->w);
    e.far -= u32(e.b->w);
}

// Coverage 0-31 of pixel (px, y) by the inside of an edge: 0.5 plus the distance
// from the pixel centre to the edge along its minor axis, times 32. E2 is twice
// the cross product of the edge with the vector to the centre, positive when the
// centre is right of the edge (inside for a left edge).
u32 raster_coverage(const Edge& e, s32 px, s32 y, bool left_edge) {
    s64 e2 = e.cover_base - s64(2 * y) * e.dx + s64(2 * px) * e.dy;
    if (!left_edge) e2 = -e2;
    const s64 c = 16 + ((e2 * e.aa_scale) >> 16);
    return u32(c < 0 ? 0 : c > FULL_COVERAGE ? FULL_COVERAGE : c);
}

// One side of a polygon: the vertex the current edge starts from and the one it
// runs to, walking round the outline in direction dir (+1 or n - 1).
struct Chain {
    int cur, next, dir;
    Edge edge;
};

// Moves the chain on until its edge spans scanline y. False if the outline runs
// out first (a prohibited, non-convex quad).
bool raster_chain_advance(Chain& ch, const RVertex* v, int n, s32 y, bool& moved) {
    for (int guard = 0; v[ch.next].y <= y; ++guard) {
        if (guard == n) return false;
        ch.cur = ch.next;
        ch.next = (ch.next + ch.dir) % n;
        moved = true;
    }
    return true;
}

// ---- span fill: depth test, colour interpolation, edge coverage ----------------

struct SpanTarget {
    Pixel3D* out;
    u32* depth;
    u8* coverage;
    Pixel3D* below;
    u64* edges;
    u32* block_far;
};

// What one span needs beside its target row, for the one-pixel fill (the AVX2
// fill reads the same values from SpanRows).
struct SpanSetup {
    s32 y, xs, len;
    s32 left_run_end, right_run_start;   // edge pixels: x <= left_run_end or x >= right_run_start
    s32 z_left;
    s64 z_step;
    u32 lin_step;                        // the linear factor's step (equal W at both ends)
    u32 w_left, w_right;
    // Colour at factor f (0-256): (base + step * f) >> 16 a channel.
    s32 c_base[3], c_step[3];
};

// ---- spans, eight pixels at a time --------------------------------------------

#if RASTER_WIDE
// Processors with AVX2 fill a span eight pixels at a time, each lane working out
// the same sums as the pixel loops of raster_span_fill.

using v8s = s32 __attribute__((vector_size(32)));
using v8u = u32 __attribute__((vector_size(32)));
using v8c = u8 __attribute__((vector_size(8)));
using v32c = u8 __attribute__((vector_size(32)));
using v8f = float __attribute__((vector_size(32)));
constexpr int GROUP = 8;

// One edge's coverage along a row (raster_coverage): E2 = base + step * x, for
// the left edge or negated for the right. E2 is held within +-limit =
// +-(max(|dx|, dy) << 10): that keeps E2 * aa_scale within 2^30 and changes no
// coverage, as every E2 beyond it gives 0 or 31 either way.
struct WideCoverage {
    s32 base, step, limit, scale;
};

// Row y's span, as raster_span_setup works it out, for every row the two
// current edges share: worked out eight rows at a time when either edge
// changes (raster_span_rows). The last group may write up to GROUP - 1 rows
// past the shared ones.
struct SpanRows {
    static constexpr int ROWS = SCREEN_H + GROUP;
    s32 x0[ROWS], x1[ROWS];   // the pixels to fill, within the screen; none if x0 > x1
    s32 xs[ROWS], len[ROWS];
    s32 left_run_end[ROWS], right_run_start[ROWS];
    s32 nearest[ROWS];        // the nearer end's depth, for the hidden-span check
    s32 z_left[ROWS], z_hi[ROWS], z_lo[ROWS];   // the depth step, z_hi * 2^16 + z_lo
    s32 linear[ROWS], lin_step[ROWS];
    s32 w_left[ROWS], w_right[ROWS];
    s32 c_pair[3][ROWS];      // each channel at the left end in the low half, at the right end in the high one
    s32 cover_base[2][ROWS];  // E2 at x = 0 of the left edge and of the right one, negated
};

WideCoverage raster_wide_coverage(const Edge& e, s32 base, bool left_edge) {
    return {base, left_edge ? 2 * e.dy : -2 * e.dy, e.cover_limit, s32(e.aa_scale)};
}

__attribute__((target("avx2"), always_inline)) inline v8s raster_wide_coverage_at(const WideCoverage& c, v8s px) {
    v8s e2 = c.base + c.step * px;
    e2 = e2 < -c.limit ? -c.limit : e2;
    e2 = e2 > c.limit ? c.limit : e2;
    const v8s cov = 16 + ((e2 * c.scale) >> 16);
    return cov < 0 ? 0 : cov > s32(FULL_COVERAGE) ? s32(FULL_COVERAGE) : cov;
}

// Pixels xa to xb of a span, in groups of eight aligned to the row, so each
// group holds two whole runs of BLOCK pixels: after drawing, their farthest
// depths are read straight from the group. Lanes outside xa to xb leave their
// pixels as they were; so do lanes whose depth test fails.
template <bool LINEAR, bool EQUAL>
__attribute__((target("avx2"), always_inline)) inline void raster_span_wide(const SpanTarget& t, const SpanRows& rows, s32 y,
                                                                           const Edge& le, const Edge& re) {
    static_assert(GROUP == 2 * BLOCK && SCREEN_W % GROUP == 0);
    const v8s lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    const s32 xa = rows.x0[y], xb = rows.x1[y], xs = rows.xs[y], len = rows.len[y];
    const u32 z_hi = u32(rows.z_hi[y]), z_lo = u32(rows.z_lo[y]);
    const WideCoverage cover[2] = {raster_wide_coverage(le, rows.cover_base[0][y], true),
                                   raster_wide_coverage(re, rows.cover_base[1][y], false)};
    // xa >= 0: the group holding it starts at xa with its low bits cleared.
    const s32 g0 = xa & -GROUP;
    // The depth, z_left + z_hi * u + (z_lo * u >> 16), and the linear factor's
    // lin_step * u, u = x - xs, are stepped from group to group in wrapping
    // unsigned sums: exact in the lanes inside the span (u from 0 to len), and
    // whatever they come to in the lanes outside, which take none of them.
    v8s px = g0 + lanes;
    const v8u u0 = v8u(px - xs);
    const u32 lin_step = u32(rows.lin_step[y]);
    v8u z_int = u32(rows.z_left[y]) + z_hi * u0, z_frac = z_lo * u0;   // z_frac < 2^16 * 2^10 inside
    v8u lin = u0 * lin_step;
    for (s32 g = g0; g <= xb; g += GROUP, px += GROUP, z_int += GROUP * z_hi, z_frac += GROUP * z_lo, lin += GROUP * lin_step) {
        const v8s outside = (px < xa) | (px > xb);
        const v8s zi = v8s(z_int + (z_frac >> 16));
        // Outside lanes' depth is 0 for the "equal" test, so its sums stay in range.
        v8s z = zi < 0 ? 0 : zi;
        if (EQUAL) z &= ~outside;
        v8s old;
        std::memcpy(&old, t.depth + g, sizeof old);
        const v8s pass = ~outside & (EQUAL ? (z + 0x200 >= old) & (z <= old + 0x200) : z < old);
        const u32 passed = u32(__builtin_ia32_movmskps256(v8f(pass)));   // a bit per lane
        if (passed == 0) continue;

        v8s f;
        if (LINEAR) {
            f = v8s(lin >> 16);
            f = f > (1 << SPAN_FACTOR_BITS) ? 1 << SPAN_FACTOR_BITS : f;
        } else {
            // Lanes outside the span are held within it, so every sum stays in range.
            v8s u = px - xs;
            u = u < 0 ? 0 : u;
            u = u > len ? len : u;
            // The quotient num / den (at most 256, den below 2^23) through the
            // single-precision divider: rounding the operands and the quotient
            // errs by under 256 * 3 * 2^-24, so the truncated result is the floor
            // or one off it, and the remainder puts it right. 256 * den < 2^31.
            const v8s near = u * rows.w_left[y];
            const v8s num = near << SPAN_FACTOR_BITS;
            const v8s den = (len - u) * rows.w_right[y] + near;
            v8s q = __builtin_convertvector(__builtin_convertvector(num, v8f) / __builtin_convertvector(den, v8f), v8s);
            q = q > (1 << SPAN_FACTOR_BITS) ? 1 << SPAN_FACTOR_BITS : q;
            const v8s rest = num - q * den;
            f = q - (rest >= den) + (rest < 0);   // a true comparison is -1
        }
        // Each channel left * (256 - f) + right * f, which is (left << 8) +
        // (right - left) * f, by one multiply-add of 16-bit pairs; then its top
        // bits (SPAN_FACTOR_BITS + C_FRAC = 16) in the channel's byte.
        const v8s weights = ((1 << SPAN_FACTOR_BITS) - f) | f << 16;
        auto channel = [&](int i) __attribute__((target("avx2"), always_inline)) {
            return v8s(_mm256_madd_epi16(_mm256_set1_epi32(rows.c_pair[i][y]), __m256i(weights)));
        };
        static_assert(SPAN_FACTOR_BITS + C_FRAC == 16);
        const v8s colour = v8s(v8u(channel(0)) >> 16) | (v8s(v8u(channel(1)) >> 8) & 0xFF00) | (channel(2) & 0xFF0000) | 31 << 24;

        v8s out_old;
        std::memcpy(&out_old, t.out + g, sizeof out_old);
        // Edge pixels drawn with less than full coverage keep what they cover.
        u32 partial = 0;
        const v8s in_left = px <= rows.left_run_end[y], in_right = px >= rows.right_run_start[y];
        if (__builtin_ia32_movmskps256(v8f(pass & (in_left | in_right)))) {
            const v8s left = in_left ? raster_wide_coverage_at(cover[0], px) : s32(FULL_COVERAGE);
            const v8s right = in_right ? raster_wide_coverage_at(cover[1], px) : s32(FULL_COVERAGE);
            const v8s cov = left < right ? left : right;
            const v8s part = pass & (cov < s32(FULL_COVERAGE));
            partial = u32(__builtin_ia32_movmskps256(v8f(part)));
            if (partial) {
                v8s below;
                std::memcpy(&below, t.below + g, sizeof below);
                below = part ? out_old : below;
                std::memcpy(t.below + g, &below, sizeof below);
                // The low byte of each lane: coverage where partly covered, 0xFF elsewhere.
                const v32c merged = v32c(part ? cov : -1);
                const v8c cov_bytes = __builtin_shufflevector(merged, merged, 0, 4, 8, 12, 16, 20, 24, 28);
                v8c bytes;
                std::memcpy(&bytes, t.coverage + g, sizeof bytes);
                bytes = cov_bytes == 0xFF ? bytes : cov_bytes;
                std::memcpy(t.coverage + g, &bytes, sizeof bytes);
            }
        }
        const v8s out_new = pass ? colour : out_old;
        const v8s depth_new = pass ? z : old;
        std::memcpy(t.out + g, &out_new, sizeof out_new);
        std::memcpy(t.depth + g, &depth_new, sizeof depth_new);
        const v8s pairs = __builtin_ia32_pmaxsd256(depth_new, __builtin_shufflevector(depth_new, depth_new, 1, 0, 3, 2, 5, 4, 7, 6));
        const v8s runs = __builtin_ia32_pmaxsd256(pairs, __builtin_shufflevector(pairs, pairs, 2, 3, 0, 1, 6, 7, 4, 5));
        t.block_far[u32(g) / BLOCK] = u32(runs[0]);
        t.block_far[u32(g) / BLOCK + 1] = u32(runs[4]);
        // An edge bit is set where a pixel was drawn partly covered, cleared where
        // fully. The group's eight bits are one byte of the row's mask.
        static_assert(std::endian::native == std::endian::little);
        unsigned char* const edge_byte = reinterpret_cast<unsigned char*>(t.edges) + u32(g) / GROUP;
        *edge_byte = u8((*edge_byte & ~passed) | partial);
    }
}

// An edge's spot on each scanline it is walked over, worked out eight lines at
// a time when it is set up: the same sums as raster_edge_position and
// raster_edge_attributes, for every line at once rather than line by line
// (a hidden span's colours and W are worked out too; it costs less than
// the per-line branch and divisions it saves). Indexed by scanline; the
// last group may write up to GROUP - 1 lines past the edge's end.
struct EdgeRows {
    s32 run_lo[SCREEN_H + GROUP], run_hi[SCREEN_H + GROUP], z[SCREEN_H + GROUP], w[SCREEN_H + GROUP];
    s32 c[3][SCREEN_H + GROUP];
};

// A value at edge factor f (0-512), as raster_edge_attributes works it out.
__attribute__((target("avx2"), always_inline)) inline v8s raster_edge_lerp(s32 va, s32 vb, v8s f) {
    return ((va << EDGE_FACTOR_BITS) + (vb - va) * f) >> EDGE_FACTOR_BITS;
}

// Scanlines FROM to TO - 1 (0 <= FROM, TO <= SCREEN_H) of edge E into OUT. Every
// sum fits 32 bits: x within +-2^27 with its fraction, x_step * rows below
// |dx| << X_FRAC; the depth as z_hi * rows + (z_lo * rows >> 16), which is
// (z_step * rows) >> Z_FRAC with z_step = z_hi * 2^16 + z_lo, 0 <= z_lo < 2^16,
// and |z_hi * rows| <= |dz| + rows; and the perspective factor's numerator,
// near << 9 with rows <= 447 and W below 2^13, below 2^31.
__attribute__((target("avx2"))) void raster_edge_rows(const Edge& e, s32 from, s32 to, EdgeRows& out) {
    const RVertex& a = *e.a;
    const RVertex& b = *e.b;
    const v8s lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    const s32 x_step = s32(e.x_step), x_a = a.x * (1 << X_FRAC), x_b = b.x * (1 << X_FRAC);
    const s32 z_hi = s32(e.z_step >> Z_FRAC);
    const u32 z_lo = u32(e.z_step & 0xFFFF);
    for (s32 y = from; y < to; y += GROUP) {
        v8s rows = y - a.y + lanes;
        rows = rows > e.dy - 1 ? e.dy - 1 : rows;   // lanes past the edge's end repeat its last line
        const v8s x_top = x_a + x_step * rows;
        const v8s x_bot = rows + 1 >= e.dy ? x_b : x_top + x_step;   // exact at the vertex
        const v8s lo = x_top < x_bot ? x_top : x_bot, hi = x_top < x_bot ? x_bot : x_top;
        const v8s run_lo = lo >> X_FRAC;
        const v8s run_hi = ((hi + ((1 << X_FRAC) - 1)) >> X_FRAC) - 1;
        const v8s z = a.z + z_hi * rows + v8s((z_lo * v8u(rows)) >> Z_FRAC);
        // The factor near * 512 / (near + far) through the single-precision
        // divider: the truncated quotient is the floor or one off it (the operands
        // and the quotient, at most 512, are rounded by under 2^-24 each), and
        // the remainder, which wraps in unsigned sums but fits as signed, puts it right.
        const v8u near = v8u(rows) * u32(a.w), far = v8u(e.dy - rows) * u32(b.w);
        const v8u num = near << EDGE_FACTOR_BITS, den = near + far;
        v8s q = __builtin_convertvector(__builtin_convertvector(v8s(num), v8f) / __builtin_convertvector(v8s(den), v8f), v8s);
        q = q > (1 << EDGE_FACTOR_BITS) ? 1 << EDGE_FACTOR_BITS : q;
        const v8s rest = v8s(num - v8u(q) * den);
        const v8s f = q - (rest >= v8s(den)) + (rest < 0);   // a true comparison is -1
        const v8s c0 = raster_edge_lerp(a.c[0], b.c[0], f), c1 = raster_edge_lerp(a.c[1], b.c[1], f);
        const v8s c2 = raster_edge_lerp(a.c[2], b.c[2], f), w = raster_edge_lerp(a.w, b.w, f);
        std::memcpy(out.run_lo + y, &run_lo, sizeof run_lo);
        std::memcpy(out.run_hi + y, &run_hi, sizeof run_hi);
        std::memcpy(out.z + y, &z, sizeof z);
        std::memcpy(out.w + y, &w, sizeof w);
        std::memcpy(out.c[0] + y, &c0, sizeof c0);
        std::memcpy(out.c[1] + y, &c1, sizeof c1);
        std::memcpy(out.c[2] + y, &c2, sizeof c2);
    }
}

// Rows FROM to TO - 1 of the spans between the edges LE and RE, whose lines are
// in LEFT and RIGHT: the sums of raster_span_setup, eight rows at a time. The
// depth step, (dz << 16) / len truncated, goes through the double-precision
// divider, exact as in exact_quotient, and is split as z_hi * 2^16 + z_lo.
// Lanes past TO read 0 rather than edge rows that may not have been worked out.
__attribute__((target("avx2"))) void raster_span_rows(const EdgeRows& left, const EdgeRows& right, const Edge& le,
                                                      const Edge& re, bool aa, s32 from, s32 to, SpanRows& out) {
    const v8s lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    for (s32 y = from; y < to; y += GROUP) {
        const __m256i shared = __m256i(y + lanes < to);
        auto load = [y, shared](const s32* row) __attribute__((target("avx2"), always_inline)) {
            return v8s(_mm256_maskload_epi32(row + y, shared));
        };
        auto store = [y](s32* row, v8s v) __attribute__((target("avx2"), always_inline)) {
            std::memcpy(row + y, &v, sizeof v);
        };
        const v8s xs = load(left.run_lo), xe = load(right.run_hi), len = xe - xs;
        const v8s l_hi = load(left.run_hi), r_lo = load(right.run_lo);
        store(out.x0, xs < 0 ? 0 : xs);
        store(out.x1, xe > SCREEN_W - 1 ? SCREEN_W - 1 : xe);
        store(out.xs, xs);
        store(out.len, len);
        store(out.left_run_end, aa ? (l_hi > xs ? l_hi : xs) : xs - 1);
        store(out.right_run_start, aa ? (r_lo < xe ? r_lo : xe) : xe + 1);

        const v8s zl = load(left.z), zr = load(right.z);
        store(out.z_left, zl);
        store(out.nearest, zl < zr ? zl : zr);
        const __m256i dz = __m256i(zr - zl), den = __m256i(len == 0 ? 1 : len);
        __m128i hi[2], lo[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i dz4 = half ? _mm256_extracti128_si256(dz, 1) : _mm256_castsi256_si128(dz);
            const __m128i den4 = half ? _mm256_extracti128_si256(den, 1) : _mm256_castsi256_si128(den);
            const __m256d num = _mm256_mul_pd(_mm256_cvtepi32_pd(dz4), _mm256_set1_pd(65536.0));
            const __m256d q = _mm256_round_pd(_mm256_div_pd(num, _mm256_cvtepi32_pd(den4)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __m256d q_hi = _mm256_floor_pd(_mm256_mul_pd(q, _mm256_set1_pd(1.0 / 65536)));
            hi[half] = _mm256_cvttpd_epi32(q_hi);
            lo[half] = _mm256_cvttpd_epi32(_mm256_sub_pd(q, _mm256_mul_pd(q_hi, _mm256_set1_pd(65536.0))));
        }
        const v8s one_pixel = len == 0;   // a one-pixel span: no step
        store(out.z_hi, v8s(_mm256_set_m128i(hi[1], hi[0])) & ~one_pixel);
        store(out.z_lo, v8s(_mm256_set_m128i(lo[1], lo[0])) & ~one_pixel);

        const v8s wl = load(left.w), wr = load(right.w);
        store(out.w_left, wl);
        store(out.w_right, wr);
        const v8s linear = (wl == wr) | one_pixel;
        store(out.linear, linear);
        const v8s index = len < 0 ? 0 : len > 1023 ? 1023 : len;
        const v8s steps = v8s(_mm256_i32gather_epi32(reinterpret_cast<const int*>(LINEAR_STEPS.step), __m256i(index), 4));
        store(out.lin_step, steps & linear);
        for (int i = 0; i < 3; ++i) store(out.c_pair[i], load(left.c[i]) | load(right.c[i]) << 16);   // below 2^14 each
        const v8s twice_y = 2 * (y + lanes);
        store(out.cover_base[0], le.cover_base - twice_y * le.dx);
        store(out.cover_base[1], -(re.cover_base - twice_y * re.dx));
    }
}
#endif

// Pixels x0 to x1 of a span: depth test, colour and, in the two edge runs, the
// edge coverage. LINEAR: equal W at both ends, EQUAL: the "equal" depth test.
template <bool LINEAR, bool EQUAL>
void raster_span_fill(const SpanTarget& t, const SpanSetup& s, const Edge& le, const Edge& re, s32 x0, s32 x1) {
    // Depth: z_left + (z_step * u >> 16), u = x - xs. With z_step = hi * 2^16 + lo,
    // 0 <= lo < 2^16, that is z_left + hi * u + (lo * u >> 16): two 32-bit sums
    // stepped per pixel, whose wrapping cannot matter as the result fits.
    const u32 z_hi = u32(s64(s.z_step) >> 16), z_lo = u32(s.z_step & 0xFFFF);
    const u32 u0 = u32(x0 - s.xs);
    u32 z_int = u32(s.z_left) + z_hi * u0, z_frac = z_lo * u0;   // z_frac < 2^16 * 2^10
    u32 lin = u0 * s.lin_step;                                   // below 2^24 + 2^10
    // Red and green share one 64-bit sum, red in the low half: each half's sum
    // lies in [0, 2^22), so neither borrows from or carries into the other.
    const s64 rg_base = s64(s.c_base[0]) + s64(s.c_base[1]) * (s64(1) << 32);
    const s64 rg_step = s64(s.c_step[0]) + s64(s.c_step[1]) * (s64(1) << 32);

    // The pixel at x, u = x - xs, with its depth z: colour, depth and coverage.
    auto draw = [&](s32 x, u32 u, u32 z, u32 cov) {
        s32 f;
        if (LINEAR) {
            f = s32(lin >> 16);
            f = f > (1 << SPAN_FACTOR_BITS) ? 1 << SPAN_FACTOR_BITS : f;
        } else {
            // Perspective factor f(u) = u * Wl / ((len - u) * Wr + u * Wl), 8 bits.
            // u * W < 2^10 * 2^13, so the shifted numerator fits 32 bits. The integer
            // quotient goes through the floating-point divider, which is much faster,
            // and exact: num <= den, so the quotient is at most 256 and off by under
            // 2^-44, while a fraction is at least 1 / den > 2^-32 from an integer.
            const u32 num = u * s.w_left;
            const u32 den = (u32(s.len) - u) * s.w_right + num;
            f = s32(double(num << SPAN_FACTOR_BITS) / double(den));
        }
        constexpr int SHIFT = SPAN_FACTOR_BITS + C_FRAC;
        const s64 rg = rg_base + rg_step * f;
        const u32 colour = (u32(rg) >> SHIFT) | u32(rg >> (32 + SHIFT)) << 8
                         | u32((s.c_base[2] + s.c_step[2] * f) >> SHIFT) << 16 | u32(31) << 24;
        u64& edge_word = t.edges[u32(x) / 64];
        const u64 edge_bit = u64(1) << (u32(x) % 64);
        if (cov < FULL_COVERAGE) {
            t.below[x] = t.out[x];   // keep what the edge is drawn over
            t.coverage[x] = u8(cov);
            edge_word |= edge_bit;
        } else {
            edge_word &= ~edge_bit;
        }
        std::memcpy(&t.out[x], &colour, sizeof colour);
        t.depth[x] = z;
    };
    // Steps to the next pixel; returns the depth at the one it leaves and whether it passes.
    auto test = [&](s32 x, u32& z) {
        const s32 zi = s32(z_int + (z_frac >> 16));
        z = u32(zi < 0 ? 0 : zi);   // the floor of a falling step can dip below 0
        const u32 old = t.depth[x];
        return EQUAL ? z + 0x200 >= old && z <= old + 0x200 : z < old;
    };
    auto next = [&]() {
        z_int += z_hi;
        z_frac += z_lo;
        if (LINEAR) lin += s.lin_step;
    };

    s32 x = x0;
    // The left edge's run; a thin polygon's right edge may reach into it.
    for (; x <= x1 && x <= s.left_run_end; ++x, next()) {
        u32 z;
        if (!test(x, z)) continue;
        u32 cov = raster_coverage(le, x, s.y, true);
        if (x >= s.right_run_start) {
            const u32 c = raster_coverage(re, x, s.y, false);
            cov = c < cov ? c : cov;
        }
        draw(x, u32(x - s.xs), z, cov);
    }
    // The interior: no edge pixel there.
    const s32 interior_end = s.right_run_start - 1 < x1 ? s.right_run_start - 1 : x1;
    for (; x <= interior_end; ++x, next()) {
        u32 z;
        if (test(x, z)) draw(x, u32(x - s.xs), z, FULL_COVERAGE);
    }
    // The right edge's run.
    for (; x <= x1; ++x, next()) {
        u32 z;
        if (test(x, z)) draw(x, u32(x - s.xs), z, raster_coverage(re, x, s.y, false));
    }
}

// The span of row y between the edges' spots L and R: its setup and the pixels
// x0 to x1 to fill; false if it has none. LINEAR: the perspective factor is linear.
[[gnu::always_inline]] inline bool raster_span_setup(s32 y, const EdgeSpot& l, const EdgeSpot& r, bool aa, SpanSetup& s,
                                                     s32& x0, s32& x1, bool& linear) {
    const s32 xs = l.run_lo, xe = r.run_hi;
    if (xe < xs) return false;
    const s32 len = xe - xs;   // below 2^10: x lies within -256..511
    x0 = xs < 0 ? 0 : xs;
    x1 = xe > SCREEN_W - 1 ? SCREEN_W - 1 : xe;
    if (x0 > x1) return false;
    s.y = y;
    s.xs = xs;
    s.len = len;
    // Edge pixels: the runs of the two edges, clipped to the span.
    s.left_run_end = aa ? (l.run_hi > xs ? l.run_hi : xs) : xs - 1;
    s.right_run_start = aa ? (r.run_lo < xe ? r.run_lo : xe) : xe + 1;
    s.z_left = l.z;
    s.z_step = len ? exact_quotient(s64(r.z - l.z) << Z_FRAC, len) : 0;
    // With equal W the perspective factor is linear: stepped without division.
    linear = l.w == r.w || len == 0;
    s.lin_step = linear ? LINEAR_STEPS.step[len] : 0;
    s.w_left = u32(l.w);
    s.w_right = u32(r.w);
    for (int i = 0; i < 3; ++i) {
        s.c_base[i] = l.c[i] << SPAN_FACTOR_BITS;
        s.c_step[i] = r.c[i] - l.c[i];
    }
    return true;
}

[[gnu::always_inline]] inline void raster_span(const SpanTarget& t, s32 y, const EdgeSpot& l, const EdgeSpot& r,
                 const Edge& le, const Edge& re, bool aa, bool depth_equal) {
    SpanSetup s;
    s32 x0, x1;
    bool linear;
    if (!raster_span_setup(y, l, r, aa, s, x0, x1, linear)) return;
    if (linear)
        depth_equal ? raster_span_fill<true, true>(t, s, le, re, x0, x1) : raster_span_fill<true, false>(t, s, le, re, x0, x1);
    else
        depth_equal ? raster_span_fill<false, true>(t, s, le, re, x0, x1) : raster_span_fill<false, false>(t, s, le, re, x0, x1);
}

#if RASTER_WIDE
// Row y's span with AVX2, from its setup in SpanRows.
__attribute__((target("avx2"))) void raster_span_row_wide(Pixel3D* out, Frame& f, s32 y, const SpanRows& rows,
                                                          const Edge& le, const Edge& re, bool depth_equal) {
    const SpanTarget t{out, f.depth[y], f.coverage[y], f.below[y], f.edges[y], f.block_far[y]};
    if (rows.linear[y])
        depth_equal ? raster_span_wide<true, true>(t, rows, y, le, re) : raster_span_wide<true, false>(t, rows, y, le, re);
    else
        depth_equal ? raster_span_wide<false, true>(t, rows, y, le, re) : raster_span_wide<false, false>(t, rows, y, le, re);
}
#endif

// ---- hidden spans ------------------------------------------------------------

// The span between the two edges' pixels, clipped to the screen; false if empty.
bool raster_span_extent(const EdgeSpot& l, const EdgeSpot& r, s32& x0, s32& x1) {
    x0 = l.run_lo < 0 ? 0 : l.run_lo;
    x1 = r.run_hi > SCREEN_W - 1 ? SCREEN_W - 1 : r.run_hi;
    return l.run_lo <= r.run_hi && x0 <= x1;
}

// True if no pixel of the span can pass the "less" depth test. The span's depth
// runs from one end's to the other's and never below the nearer one: the depth
// step is truncated towards zero and its sum floored.
bool raster_runs_hidden(const u32* block_far, s32 x0, s32 x1, u32 nearest) {
    s32 b = s32(u32(x0) / BLOCK);   // 0 <= x0 <= x1
    const s32 last = s32(u32(x1) / BLOCK);
#if defined(__SSE2__)
    // Four runs at a time; depths are below 2^24, so a signed comparison does.
    const __m128i nearest4 = _mm_set1_epi32(s32(nearest));
    for (; b + 3 <= last; b += 4) {
        const __m128i far4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_far + b));
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(far4, nearest4))) return false;
    }
#endif
    for (; b <= last; ++b)
        if (block_far[b] > nearest) return false;
    return true;
}

bool raster_span_hidden(const u32* block_far, const EdgeSpot& l, const EdgeSpot& r) {
    s32 x0, x1;
    return !raster_span_extent(l, r, x0, x1) || raster_runs_hidden(block_far, x0, x1, u32(l.z < r.z ? l.z : r.z));
}

// After a span is drawn: the farthest depth of each run of pixels it touched.
// Under the "less" test every pixel of a run the span covers whole now lies no
// farther than the span's farther end (it either failed against a nearer depth
// or took the span's), so those runs take that bound and only the runs at its
// two ends are read. Under the "equal" test a pixel may have failed against a
// farther depth: every run is read.
void raster_blocks_update(u32* block_far, const u32* depth, const EdgeSpot& l, const EdgeSpot& r,
                          bool depth_equal) {
    s32 x0, x1;
    if (!raster_span_extent(l, r, x0, x1)) return;
    auto read = [&](s32 b) {
        u32 far = 0;
        for (int i = 0; i < BLOCK; ++i) far = depth[b * BLOCK + i] > far ? depth[b * BLOCK + i] : far;
        block_far[b] = far;
    };
    const s32 b0 = x0 / BLOCK, b1 = x1 / BLOCK;
    if (depth_equal) {
        for (s32 b = b0; b <= b1; ++b) read(b);
        return;
    }
    read(b0);
    if (b1 == b0) return;
    read(b1);
    const u32 farthest = u32(l.z > r.z ? l.z : r.z);
    for (s32 b = b0 + 1; b < b1; ++b) block_far[b] = block_far[b] < farthest ? block_far[b] : farthest;
}

// ---- one polygon -------------------------------------------------------------

// WIDE: the processor has AVX2; each edge's lines are worked out as it is set
// up, and the spans' setup whenever either edge changes.
template <bool WIDE>
[[gnu::always_inline]] inline void raster_polygon(const RVertex* v, int n, u32 attr, bool aa,
                                                  Pixel3D out[SCREEN_H][SCREEN_W], Frame& f) {
    int top = 0;
    s32 y_top = v[0].y, y_bot = v[0].y;
    s64 area2 = 0;
    for (int i = 0; i < n; ++i) {
        if (v[i].y < y_top) {
            y_top = v[i].y;
            top = i;
        }
        y_bot = v[i].y > y_bot ? v[i].y : y_bot;
        const RVertex& p = v[i];
        const RVertex& q = v[(i + 1) % n];
        area2 += s64(p.x) * q.y - s64(q.x) * p.y;
    }
    if (y_top == y_bot || area2 == 0) return;   // a line or a dot: not drawn

    // With y down a positive area runs clockwise on screen, so walking forward
    // from the top vertex follows the right side of the polygon.
    const int right_dir = area2 > 0 ? 1 : n - 1;
    Chain left{top, (top + n - right_dir) % n, n - right_dir, {}};
    Chain right{top, (top + right_dir) % n, right_dir, {}};
    bool left_moved = true, right_moved = true;
    const bool depth_equal = attr & ATTR_DEPTH_EQUAL;

    const s32 y0 = y_top < 0 ? 0 : y_top;
    const s32 y1 = y_bot > SCREEN_H ? SCREEN_H : y_bot;   // the bottom row is not drawn
#if RASTER_WIDE
    EdgeRows left_rows, right_rows;
    SpanRows span_rows;
#endif
    s32 next_vertex_row = y0;   // the chains move on only where a vertex is reached
    for (s32 y = y0; y < y1; ++y) {
        if (y >= next_vertex_row) {
            if (!raster_chain_advance(left, v, n, y, left_moved)) return;
            if (!raster_chain_advance(right, v, n, y, right_moved)) return;
            next_vertex_row = std::min(v[left.next].y, v[right.next].y);
        }
        if (left_moved) {
            left.edge = raster_edge_setup(&v[left.cur], &v[left.next], y);
#if RASTER_WIDE
            if (WIDE) raster_edge_rows(left.edge, y, std::min(v[left.next].y, y1), left_rows);
#endif
        }
        if (right_moved) {
            right.edge = raster_edge_setup(&v[right.cur], &v[right.next], y);
#if RASTER_WIDE
            if (WIDE) raster_edge_rows(right.edge, y, std::min(v[right.next].y, y1), right_rows);
#endif
        }
#if RASTER_WIDE
        if (WIDE && (left_moved || right_moved))
            raster_span_rows(left_rows, right_rows, left.edge, right.edge, aa, y, std::min(next_vertex_row, y1), span_rows);
#endif
        left_moved = right_moved = false;

#if RASTER_WIDE
        if (WIDE) {
            const s32 x0 = span_rows.x0[y], x1 = span_rows.x1[y];
            if (x0 > x1) continue;
            // The fill keeps the runs' farthest depths.
            if (depth_equal || !raster_runs_hidden(f.block_far[y], x0, x1, u32(span_rows.nearest[y])))
                raster_span_row_wide(out[y], f, y, span_rows, left.edge, right.edge, depth_equal);
            continue;
        }
#endif
        EdgeSpot l, r;
        raster_edge_position(left.edge, y, l);
        raster_edge_position(right.edge, y, r);
        if (depth_equal || !raster_span_hidden(f.block_far[y], l, r)) {
            raster_edge_attributes(left.edge, l);
            raster_edge_attributes(right.edge, r);
            const SpanTarget t{out[y], f.depth[y], f.coverage[y], f.below[y], f.edges[y], f.block_far[y]};
            raster_span(t, y, l, r, left.edge, right.edge, aa, depth_equal);
            raster_blocks_update(f.block_far[y], f.depth[y], l, r, depth_equal);
        }
        raster_edge_step(left.edge);
        raster_edge_step(right.edge);
    }
}

// ---- anti-aliasing resolve ---------------------------------------------------

// Each edge pixel blends with the pixel it was drawn over:
// out = (top * (c + 1) + below * (31 - c)) / 32. Over a transparent pixel
// only the alpha blends.
void raster_resolve_aa(Pixel3D out[SCREEN_H][SCREEN_W], const Frame& f) {
    for (int y = 0; y < SCREEN_H; ++y)
        for (int word = 0; word < SCREEN_W / 64; ++word)
            for (u64 bits = f.edges[y][word]; bits != 0; bits &= bits - 1) {
                const int x = word * 64 + std::countr_zero(bits);
                const u32 c = f.coverage[y][x];
                Pixel3D& top = out[y][x];
                const Pixel3D& below = f.below[y][x];
                auto mix = [c](u32 a, u32 b) { return u8((a * (c + 1) + b * (31 - c)) / 32); };
                if (below.a != 0) {
                    top.r = mix(top.r, below.r);
                    top.g = mix(top.g, below.g);
                    top.b = mix(top.b, below.b);
                }
                top.a = mix(top.a, below.a);
            }
}

#if RASTER_WIDE
// The same with AVX2, the four channels of a pixel at once: each channel's pair
// (top, below) times (c + 1, 31 - c) by one multiply-add of 16-bit pairs.
__attribute__((target("avx2"))) void raster_resolve_aa_wide(Pixel3D out[SCREEN_H][SCREEN_W], const Frame& f) {
    for (int y = 0; y < SCREEN_H; ++y)
        for (int word = 0; word < SCREEN_W / 64; ++word)
            for (u64 bits = f.edges[y][word]; bits != 0; bits &= bits - 1) {
                const int x = word * 64 + std::countr_zero(bits);
                const u32 c = f.coverage[y][x];
                u32 top, below;
                std::memcpy(&top, &out[y][x], sizeof top);
                std::memcpy(&below, &f.below[y][x], sizeof below);
                const __m128i pairs = _mm_unpacklo_epi16(_mm_cvtepu8_epi16(_mm_cvtsi32_si128(s32(top))),
                                                         _mm_cvtepu8_epi16(_mm_cvtsi32_si128(s32(below))));
                const __m128i sums = _mm_madd_epi16(pairs, _mm_set1_epi32(s32((31 - c) << 16 | (c + 1))));
                const __m128i mixed = _mm_srli_epi32(sums, 5);   // each below 2^11
                const u32 blend = u32(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(mixed, mixed), mixed)));
                // Over a transparent pixel only the alpha blends.
                const u32 kept = below >> 24 ? 0 : 0x00FFFFFF;
                const u32 pixel = (blend & ~kept) | (top & kept);
                std::memcpy(&out[y][x], &pixel, sizeof pixel);
            }
}
#endif

#if RASTER_WIDE
// The walk with AVX2 is compiled for it as a whole, so each row's hidden-span
// check, span setup and fill are inlined into it rather than called.
__attribute__((target("avx2"))) void raster_polygon_wide(const RVertex* v, int n, u32 attr, bool aa,
                                                         Pixel3D out[SCREEN_H][SCREEN_W], Frame& f) {
    raster_polygon<true>(v, n, attr, aa, out, f);
}
#endif

}   // namespace

void render_frame(const GxList& list, const Gx3dRegs& regs, Pixel3D out[SCREEN_H][SCREEN_W]) {
    static thread_local Frame frame;
    raster_clear(regs, out, frame);

    u16 order[GX_MAX_POLYGONS];
    const int n = raster_sort(list, order);
    const bool aa = regs.disp3dcnt & DISP3DCNT_AA;
    for (int i = 0; i < n; ++i) {
        const GxPolygon& p = list.polys[order[i]];
        RVertex v[MAX_POLY_VERTS];
        raster_prepare(list, p, v);
#if RASTER_WIDE
        if (render_wide_spans) {
            raster_polygon_wide(v, p.count, p.attr, aa, out, frame);
            continue;
        }
#endif
        raster_polygon<false>(v, p.count, p.attr, aa, out, frame);
    }
    if (!aa) return;
#if RASTER_WIDE
    if (render_wide_spans) return raster_resolve_aa_wide(out, frame);
#endif
    raster_resolve_aa(out, frame);
}

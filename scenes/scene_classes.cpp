// scene_classes.cpp: what each scene class draws (scene.h lists them). Unless a
// class says otherwise its polygons are opaque, both faces drawn, their corners
// in either winding, with random colours, depths and W.
#include "scenes/scene_build.h"

namespace scenegen {

void triangles(Gen& g) {
    for (int i = g.r.range(3, 8); i > 0; i--) add_random(g, triangle_in(g, 0, 0, SCREEN_W, SCREEN_H));
}

// Shapes long along one axis and short along the other, made in (long, short)
// coordinates as (x, y), or transposed to (y, x): X-major edges for the first,
// Y-major for the second.
void major(Gen& g, bool transpose) {
    SceneRng& r = g.r;
    const s32 long_size = transpose ? SCREEN_H : SCREEN_W, short_size = transpose ? SCREEN_W : SCREEN_H;
    for (int i = r.range(2, 6); i > 0; i--) {
        const s32 h = r.range(1, 20);   // short extent
        const s32 w = r.range(2 * h + 2, imin(long_size - 8, 2 * h + 2 + r.range(10, 200)));
        const s32 l0 = r.range(0, long_size - w), s0 = r.range(0, short_size - h);
        Shape sh;
        switch (r.below(3)) {
        case 0: {   // triangle: two corners across the short extent, far enough apart, and one at an end
            const s32 la = r.range(l0, l0 + w);
            s32 lb = r.range(l0, l0 + w);
            if (iabs(la - lb) < h) lb = la + h <= l0 + w ? la + h : la - h;
            sh = tri({la, s0}, {lb, s0 + h}, {r.chance(128) ? l0 : l0 + w, r.range(s0, s0 + h)});
            if (degenerate(sh)) sh.p[2].y = sh.p[2].y == s0 ? s0 + h : s0;
            break;
        }
        case 1: {   // parallelogram with shallow slanted sides
            const s32 slant = r.range(h + 1, h + 1 + w / 2) * (r.chance(128) ? 1 : -1);
            const s32 len = r.range(1, imax(1, w - iabs(slant)));
            const s32 lo = imax(l0, l0 - slant), a = r.range(lo, imax(lo, l0 + w - len - imax(0, slant)));
            sh = quad({a, s0}, {a + len, s0}, {a + len + slant, s0 + h}, {a + slant, s0 + h});
            break;
        }
        default: {  // wedge: a short flat end and a far point
            const bool tip_first = r.chance(128);
            const s32 tip = tip_first ? l0 : l0 + w, base = tip_first ? l0 + w : l0;
            sh = tri({base, s0}, {base, s0 + h}, {tip, r.range(s0, s0 + h)});
            break;
        }
        }
        if (degenerate(sh)) continue;
        add_random(g, transpose ? transposed(sh) : sh);
    }
}

void vertical(Gen& g) {
    SceneRng& r = g.r;
    for (int i = r.range(2, 6); i > 0; i--) {
        const s32 x0 = r.range(0, SCREEN_W - 2), y0 = r.range(0, SCREEN_H - 2);
        const s32 x1 = r.range(x0 + 1, imin(SCREEN_W, x0 + r.range(1, 200)));
        const s32 y1 = r.range(y0 + 1, imin(SCREEN_H, y0 + r.range(1, 150)));
        const bool left = r.chance(128);
        const s32 xa = left ? x0 : x1, xb = left ? x1 : x0;   // the vertical edge's x, the other side's
        Shape sh;
        switch (r.below(4)) {
        case 0: sh = rect(x0, y0, x1, y1); break;
        case 1:     // right triangle: the vertical edge on the left or the right
            sh = tri({xa, y0}, {xa, y1}, {xb, r.chance(128) ? (r.chance(128) ? y0 : y1) : r.range(y0, y1)});
            break;
        case 2: {   // trapezoid: vertical left and right edges, slanted top and bottom
            const s32 ya0 = r.range(y0, y1 - 1), yb0 = r.range(y0, y1 - 1);
            const s32 yb1 = r.range(yb0 + 1, y1), ya1 = r.range(ya0 + 1, y1);
            sh = quad({x0, ya0}, {x1, yb0}, {x1, yb1}, {x0, ya1});
            break;
        }
        default:    // a point on one side, the vertical edge on the other
            sh = tri({xa, r.range(y0, y1)}, {xb, y0}, {xb, y1});
            break;
        }
        add_random(g, sh);
    }
}

// 1 pixel tall (or, transposed, 1 pixel wide): runs of len pixels on one line
// or two, and the smallest polygons.
void one_pixel(Gen& g) {
    SceneRng& r = g.r;
    for (int i = r.range(4, 12); i > 0; i--) {
        const s32 len = r.chance(64) ? r.range(1, 3) : r.range(1, 120);
        const bool tall = r.chance(128);
        const s32 long_size = tall ? SCREEN_H : SCREEN_W, short_size = tall ? SCREEN_W : SCREEN_H;
        const s32 l0 = r.range(0, long_size - len), s0 = r.range(0, short_size - 1);
        Shape sh;
        switch (r.below(4)) {
        case 0: sh = rect(l0, s0, l0 + len, s0 + 1); break;
        case 1: {   // a run on one line, a point on the other
            const s32 lc = r.range(imax(0, l0 - 20), imin(long_size, l0 + len + 20));
            const bool point_below = r.chance(128);
            const s32 run = point_below ? s0 : s0 + 1, other = point_below ? s0 + 1 : s0;
            sh = tri({l0, run}, {l0 + len, run}, {lc, other});
            break;
        }
        case 2: {   // slanted quad one line tall
            const s32 slant = r.range(-3, 3);
            const s32 a = clamp(l0, imax(0, -slant), long_size - len - imax(0, slant));
            sh = quad({a, s0}, {a + len, s0}, {a + len + slant, s0 + 1}, {a + slant, s0 + 1});
            break;
        }
        default: {  // 1 x 1 square or 2 x 1 triangle
            const s32 a = imin(l0, long_size - 2);
            sh = r.chance(128) ? rect(a, s0, a + 1, s0 + 1) : tri({a, s0}, {a + 2, s0}, {a + r.range(0, 2), s0 + 1});
            break;
        }
        }
        add_random(g, tall ? transposed(sh) : sh);
    }
}

// Long triangles and parallelograms a pixel or two thick.
void slivers(Gen& g) {
    SceneRng& r = g.r;
    for (int i = r.range(3, 8); i > 0; i--) {
        const Pt a = point(g, 0, 0, SCREEN_W, SCREEN_H);
        Pt b = point(g, 0, 0, SCREEN_W, SCREEN_H);
        if (iabs(b.x - a.x) + iabs(b.y - a.y) < 40) b = Pt{SCREEN_W - a.x, SCREEN_H - a.y};
        Shape sh;
        if (r.chance(160)) {   // a third corner a pixel or two off the middle of a-b
            const Pt m{clamp((a.x + b.x) / 2 + r.range(-2, 2), 0, SCREEN_W), clamp((a.y + b.y) / 2 + r.range(-2, 2), 0, SCREEN_H)};
            sh = tri(a, b, m);
            if (degenerate(sh)) sh.p[2].x = m.x > 0 ? m.x - 1 : 1;
        } else {               // a-b moved a pixel or two
            Pt o{r.range(0, 2), r.range(1, 2)};
            if (r.chance(128)) o = Pt{o.y, o.x};
            sh = quad(a, b, {b.x + o.x, b.y + o.y}, {a.x + o.x, a.y + o.y});
        }
        if (!degenerate(sh)) add_random(g, sh);
    }
}

// Large polygons with corners off the screen, and sometimes one behind them all
// that covers the whole screen.
void screen_edges(Gen& g) {
    SceneRng& r = g.r;
    if (r.chance(96)) {
        s32 m[5];   // drawn one by one: the order of a call's arguments is the compiler's
        for (s32& v : m) v = r.range(1, 100);
        Shape sh = quad({-m[0], -m[0]}, {SCREEN_W + m[0], -m[1]}, {SCREEN_W + m[2], SCREEN_H + m[0]}, {-m[3], SCREEN_H + m[4]});
        depths(g, sh);
        for (int i = 0; i < 4; i++) sh.dn[i] = DN_INSIDE - r.range(0, 200);
        colors(g, sh);
        add(g, sh);
    }
    for (int i = r.range(1, 4); i > 0; i--) {
        const s32 size = r.range(150, 500);
        Shape sh = r.chance(128) ? triangle_in(g, -384, -288, 640, 480, size) : quad_in(g, -384, -288, 640, 480, size);
        bool off = false;
        for (int j = 0; j < sh.n; j++) off = off || !on_screen(sh.p[j]);
        if (!off) {   // all on the screen: moved off its nearest side by up to 200 pixels
            const bool sideways = r.chance(128);
            const Pt p = sh.p[0];
            const s32 dx = p.x < SCREEN_W / 2 ? -(p.x + r.range(1, 200)) : SCREEN_W - p.x + r.range(1, 200);
            const s32 dy = p.y < SCREEN_H / 2 ? -(p.y + r.range(1, 150)) : SCREEN_H - p.y + r.range(1, 150);
            for (int j = 0; j < sh.n; j++)
                sh.p[j] = Pt{clamp(sh.p[j].x + (sideways ? dx : 0), -384, 640), clamp(sh.p[j].y + (sideways ? 0 : dy), -288, 480)};
            if (degenerate(sh)) continue;
        }
        add_random(g, sh);
    }
}

void perspective(Gen& g) {
    for (int i = g.r.range(2, 5); i > 0; i--) {
        const s32 size = g.r.range(40, 200);
        add_random(g, g.r.chance(128) ? triangle_in(g, -64, -48, SCREEN_W + 64, SCREEN_H + 48, size)
                                      : quad_in(g, -64, -48, SCREEN_W + 64, SCREEN_H + 48, size),
                   true);
    }
}

// The same polygon again in new colours (maybe the other face), or overlapping
// polygons in one plane of constant depth: ties under the "less" test.
void depth_ties(Gen& g) {
    SceneRng& r = g.r;
    for (int group = r.range(1, 3); group > 0 && !full(g); group--) {
        if (r.chance(128)) {
            Shape sh = medium_shape(g);
            depths(g, sh, r.chance(64));
            colors(g, sh);
            add(g, sh);
            for (int again = r.range(1, 2); again > 0; again--) {
                colors(g, sh);
                maybe_reverse(g, sh);
                add(g, sh);
            }
        } else {
            const s32 q = r.range(-370, 370);
            for (int j = r.range(2, 4); j > 0; j--) {
                Shape sh = medium_shape(g);
                plane_depth(g, sh, q);
                colors(g, sh);
                maybe_reverse(g, sh);
                add(g, sh);
            }
        }
    }
}

// A polygon, then polygons with the "equal" test over it: the same one, or
// others in its plane; mostly at the very same depths, else the plane moved a
// step or two either way, around the test's tolerance.
void depth_equal(Gen& g) {
    SceneRng& r = g.r;
    for (int group = r.range(1, 3); group > 0 && !full(g); group--) {
        const s32 q = r.range(-370, 370);
        const bool same_shape = r.chance(128);
        Shape base = medium_shape(g);
        if (same_shape && r.chance(128))
            depths(g, base);
        else
            plane_depth(g, base, q);
        colors(g, base);
        add(g, base);
        for (int j = r.range(1, 3); j > 0; j--) {
            Shape sh = base;
            if (!same_shape) {
                sh = medium_shape(g);
                plane_depth(g, sh, q);
            }
            if (!r.chance(160)) {
                const s32 step = r.range(-4, 4);
                for (int v = 0; v < sh.n; v++) sh.dn[v] += step;
            }
            colors(g, sh);
            maybe_reverse(g, sh);
            sh.attr |= SCENE_ATTR_EQUAL;
            add(g, sh);
        }
    }
}

// Front faces only, back faces only, or both.
void faces(Gen& g) {
    static constexpr u32 CULL[3] = {SCENE_ATTR_FRONT, SCENE_ATTR_BACK, BOTH_FACES};
    for (int i = g.r.range(4, 8); i > 0; i--) {
        Shape sh = medium_shape(g);
        sh.attr = BASE_ATTR | CULL[g.r.below(3)];
        add_random(g, sh);
    }
}

// One or two corners beyond the near or the far plane (most polygons), the
// far-plane bit on or off.
void near_far(Gen& g) {
    SceneRng& r = g.r;
    for (int i = r.range(2, 5); i > 0; i--) {
        Shape sh = medium_shape(g, 32);
        depths(g, sh);
        if (!r.chance(48)) {
            const bool near = r.chance(128);
            for (int j = r.range(1, 2); j > 0; j--) {
                const s32 beyond = r.range(SCENE_DEPTH_ONE + 1, 3 * SCENE_DEPTH_ONE);
                sh.dn[r.below(u32(sh.n))] = near ? -beyond : beyond;
            }
        }
        if (r.chance(128)) sh.attr |= SCENE_ATTR_FAR_CLIP;
        colors(g, sh);
        maybe_reverse(g, sh);
        add(g, sh);
    }
}

// The rear plane at a random depth; polygons before and behind it, some at
// its own depth give or take a step.
void rear_plane(Gen& g) {
    SceneRng& r = g.r;
    g.s->clear_depth = u16(r.range(0, 0x7FFF));
    for (int i = r.range(3, 6); i > 0; i--) {
        Shape sh = medium_shape(g);
        depths(g, sh);
        if (r.chance(96)) {
            // A vertex's depth (dn * 2/3 + 0x3FFF) * 0x200 against the plane's clear * 0x200 (+ 0x1FF).
            const s32 dn = clamp((s32(g.s->clear_depth) - 0x3FFF) * 3 / 2 + r.range(-3, 3), -DN_INSIDE, DN_INSIDE);
            for (int j = 0; j < sh.n; j++) sh.dn[j] = dn;
        }
        colors(g, sh);
        maybe_reverse(g, sh);
        add(g, sh);
    }
}

void quads(Gen& g) {
    for (int i = g.r.range(2, 6); i > 0; i--) add_random(g, quad_in(g, 0, 0, SCREEN_W, SCREEN_H));
}

}   // namespace scenegen

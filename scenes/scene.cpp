// scene.cpp: the scene generator (scene.h): its PRNG, the class of each seed,
// and the building blocks the classes draw with (scene_build.h).
#include "scenes/scene.h"

#include "scenes/scene_build.h"

namespace scenegen {
namespace {

// seed % SCENE_SLOTS -> class. Each class once, and a second slot for the
// edge classes and the ones with the most variants.
constexpr SceneClass SLOT_CLASS[SCENE_SLOTS] = {
    SCENE_TRIANGLES,  SCENE_X_MAJOR,      SCENE_Y_MAJOR,     SCENE_VERTICAL,   SCENE_ONE_PIXEL,
    SCENE_SLIVERS,    SCENE_SCREEN_EDGES, SCENE_PERSPECTIVE, SCENE_DEPTH_TIES, SCENE_DEPTH_EQUAL,
    SCENE_FACES,      SCENE_NEAR_FAR,     SCENE_REAR_PLANE,  SCENE_QUADS,      SCENE_X_MAJOR,
    SCENE_Y_MAJOR,    SCENE_VERTICAL,     SCENE_ONE_PIXEL,   SCENE_PERSPECTIVE, SCENE_NEAR_FAR,
};

constexpr const char* CLASS_NAMES[SCENE_CLASS_COUNT] = {
    "triangles", "x-major", "y-major", "vertical", "one-pixel", "slivers", "screen-edges",
    "perspective", "depth-ties", "depth-equal", "faces", "near-far", "rear-plane", "quads",
};

u16 random_color(Gen& g) { return u16(g.r.next() & 0x7FFF); }

// Corners within size of c, clamped into the box.
void scatter(Gen& g, Shape& sh, Pt c, s32 size, s32 x0, s32 y0, s32 x1, s32 y1) {
    for (int i = 0; i < sh.n; i++)
        sh.p[i] = Pt{clamp(c.x + g.r.range(-size, size), x0, x1), clamp(c.y + g.r.range(-size, size), y0, y1)};
}

void draw(Gen& g) {
    switch (g.s->cls) {
    case SCENE_TRIANGLES: triangles(g); break;
    case SCENE_X_MAJOR: major(g, false); break;
    case SCENE_Y_MAJOR: major(g, true); break;
    case SCENE_VERTICAL: vertical(g); break;
    case SCENE_ONE_PIXEL: one_pixel(g); break;
    case SCENE_SLIVERS: slivers(g); break;
    case SCENE_SCREEN_EDGES: screen_edges(g); break;
    case SCENE_PERSPECTIVE: perspective(g); break;
    case SCENE_DEPTH_TIES: depth_ties(g); break;
    case SCENE_DEPTH_EQUAL: depth_equal(g); break;
    case SCENE_FACES: faces(g); break;
    case SCENE_NEAR_FAR: near_far(g); break;
    case SCENE_REAR_PLANE: rear_plane(g); break;
    case SCENE_QUADS: quads(g); break;
    case SCENE_CLASS_COUNT: break;
    }
    // Every try of the class failed: one plain triangle, so that no scene is empty.
    if (g.s->count == 0) add_random(g, tri({40, 30}, {200, 60}, {90, 170}));
}
}   // namespace

Shape tri(Pt a, Pt b, Pt c) {
    Shape sh;
    sh.n = 3;
    sh.p[0] = a;
    sh.p[1] = b;
    sh.p[2] = c;
    return sh;
}

Shape quad(Pt a, Pt b, Pt c, Pt d) {
    Shape sh = tri(a, b, c);
    sh.n = 4;
    sh.p[3] = d;
    return sh;
}

Shape rect(s32 x0, s32 y0, s32 x1, s32 y1) { return quad({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}); }

Shape transposed(Shape sh) {
    for (int i = 0; i < sh.n; i++) sh.p[i] = Pt{sh.p[i].y, sh.p[i].x};
    return sh;
}

s64 cross(Pt a, Pt b, Pt c) { return s64(b.x - a.x) * (c.y - a.y) - s64(b.y - a.y) * (c.x - a.x); }

bool degenerate(const Shape& sh) {
    if (sh.n == 3) return cross(sh.p[0], sh.p[1], sh.p[2]) == 0;
    int sign = 0;   // every turn strictly the same way
    for (int i = 0; i < sh.n; i++) {
        const int j = i + 1 < sh.n ? i + 1 : i + 1 - sh.n, k = i + 2 < sh.n ? i + 2 : i + 2 - sh.n;
        const s64 c = cross(sh.p[i], sh.p[j], sh.p[k]);
        const int s = c > 0 ? 1 : c < 0 ? -1 : 0;
        if (s == 0 || (sign != 0 && s != sign)) return true;
        sign = s;
    }
    return false;
}

bool on_screen(Pt p) { return p.x >= 0 && p.x <= SCREEN_W && p.y >= 0 && p.y <= SCREEN_H; }

Pt point(Gen& g, s32 x0, s32 y0, s32 x1, s32 y1) { return Pt{g.r.range(x0, x1), g.r.range(y0, y1)}; }

Shape triangle_in(Gen& g, s32 x0, s32 y0, s32 x1, s32 y1, s32 size) {
    if (size == 0) size = g.r.chance(80) ? g.r.range(2, 16) : g.r.chance(128) ? g.r.range(16, 80) : g.r.range(80, 256);
    const Pt c = point(g, 0, 0, SCREEN_W, SCREEN_H);
    Shape sh;
    for (int tries = 0; tries < 16; tries++) {
        scatter(g, sh, c, size, x0, y0, x1, y1);
        if (!degenerate(sh)) return sh;
    }
    const s32 x = clamp(c.x, x0, x1 - 8), y = clamp(c.y, y0, y1 - 8);
    return tri({x, y}, {x + 8, y}, {x, y + 8});
}

Shape quad_in(Gen& g, s32 x0, s32 y0, s32 x1, s32 y1, s32 size) {
    if (size == 0) size = g.r.chance(64) ? g.r.range(3, 20) : g.r.range(20, 200);
    const Pt c = point(g, 0, 0, SCREEN_W, SCREEN_H);
    // Four corners in convex position go round in one of these three orders.
    static constexpr int ORDERS[3][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}};
    Shape corners;
    corners.n = 4;
    for (int tries = 0; tries < 16; tries++) {
        scatter(g, corners, c, size, x0, y0, x1, y1);
        for (const auto& order : ORDERS) {
            const Shape sh = quad(corners.p[order[0]], corners.p[order[1]], corners.p[order[2]], corners.p[order[3]]);
            if (!degenerate(sh)) return sh;
        }
    }
    const s32 x = clamp(c.x, x0, x1 - 10), y = clamp(c.y, y0, y1 - 6);
    return rect(x, y, x + 10, y + 6);
}

Shape medium_shape(Gen& g, s32 margin) {
    const s32 size = g.r.range(20, 160);
    return g.r.chance(128) ? triangle_in(g, -margin, -margin, SCREEN_W + margin, SCREEN_H + margin, size)
                           : quad_in(g, -margin, -margin, SCREEN_W + margin, SCREEN_H + margin, size);
}

void depths(Gen& g, Shape& sh, bool strong) {
    const s32 middle = g.r.range(-DN_INSIDE + 2000, DN_INSIDE - 2000);
    const s32 spread = g.r.chance(64) ? 0 : g.r.range(100, 6000);
    const bool flat_w = !strong && g.r.chance(128);
    const s32 k_all = g.r.range(4, 64);
    for (int i = 0; i < sh.n; i++) {
        sh.dn[i] = clamp(middle + g.r.range(-spread, spread), -DN_INSIDE, DN_INSIDE);
        sh.k[i] = strong ? g.r.range(1, SCENE_K_MAX) : flat_w ? k_all : g.r.range(4, 64);
    }
}

void plane_depth(Gen& g, Shape& sh, s32 q) {
    for (int i = 0; i < sh.n; i++) {
        sh.dn[i] = 64 * q;
        sh.k[i] = g.r.range(2, 100);
    }
}

void colors(Gen& g, Shape& sh) {
    for (int i = 0; i < sh.n; i++) sh.color[i] = random_color(g);
}

void maybe_reverse(Gen& g, Shape& sh) {
    if (!g.r.chance(128)) return;
    Shape turned = sh;
    for (int i = 0; i < sh.n; i++) {
        const int j = sh.n - 1 - i;
        turned.p[i] = sh.p[j];
        turned.dn[i] = sh.dn[j];
        turned.k[i] = sh.k[j];
        turned.color[i] = sh.color[j];
    }
    sh = turned;
}

bool full(const Gen& g) { return g.s->count >= SCENE_MAX_POLYGONS; }

void add(Gen& g, const Shape& sh) {
    if (full(g)) return;
    ScenePolygon& poly = g.s->polys[g.s->count++];
    poly.attr = sh.attr;
    poly.count = u8(sh.n);
    for (int i = 0; i < sh.n; i++) {
        const s32 k = sh.k[i];
        poly.v[i] = SceneVertex{3 * k * (sh.p[i].x - 128), 4 * k * (96 - sh.p[i].y), s32((s64(sh.dn[i]) * k) >> 6), 384 * k,
                                sh.color[i]};
    }
}

void add_random(Gen& g, Shape sh, bool strong) {
    depths(g, sh, strong);
    colors(g, sh);
    maybe_reverse(g, sh);
    add(g, sh);
}

}   // namespace scenegen

u32 SceneRng::next() {
    state += 0x9E3779B9u;
    u32 z = state;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
}

u32 SceneRng::below(u32 n) { return u32((u64(next()) * n) >> 32); }

s32 SceneRng::range(s32 lo, s32 hi) { return hi <= lo ? lo : s32(u32(lo) + below(u32(hi) - u32(lo) + 1)); }

bool SceneRng::chance(u32 in_256) { return (next() >> 24) < in_256; }

SceneClass scene_class_of(u32 seed) { return scenegen::SLOT_CLASS[seed % SCENE_SLOTS]; }

const char* scene_class_name(SceneClass cls) { return cls < SCENE_CLASS_COUNT ? scenegen::CLASS_NAMES[cls] : "?"; }

void scene_generate(u32 seed, TestScene& scene) {
    scene = TestScene{};
    scene.seed = seed;
    scene.cls = scene_class_of(seed);
    scene.antialias = ((seed / SCENE_SLOTS) & 1) != 0;
    scene.clear_depth = 0x7FFF;
    scenegen::Gen g{SceneRng{seed ^ 0x3D5C17A9u}, &scene};
    scene.clear_color = scenegen::random_color(g) | 31u << 16;   // alpha 31, polygon ID 0, no fog
    scenegen::draw(g);
}

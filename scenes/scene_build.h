// scene_build.h: the scene generator's building blocks, shared by scene.cpp
// (shapes, depths and W, colours, the scene's polygons) and scene_classes.cpp
// (what each scene class draws). Shapes are made in screen pixels with a depth
// numerator dn and a W step k per vertex (scene.h gives the clip coordinates
// they become); nothing here allocates or divides by a variable. No call takes
// two random draws among its arguments: their order is the compiler's, and the
// PC and the handheld must draw the same numbers in the same order.
#pragma once
#include "scenes/scene.h"

namespace scenegen {

constexpr s32 SCREEN_W = 256, SCREEN_H = 192;
constexpr s32 DN_INSIDE = 24000;   // depths of ordinary vertices stay within this of the middle
constexpr u32 BOTH_FACES = SCENE_ATTR_FRONT | SCENE_ATTR_BACK;
constexpr u32 BASE_ATTR = SCENE_ATTR_OPAQUE | SCENE_ATTR_1DOT;

struct Pt {
    s32 x, y;
};

// A polygon in screen terms, before it becomes clip coordinates.
struct Shape {
    int n = 3;
    Pt p[4] = {};
    s32 dn[4] = {};   // depth numerators
    s32 k[4] = {};    // W / 384
    u16 color[4] = {};
    u32 attr = BASE_ATTR | BOTH_FACES;
};

// The generator's state: its PRNG and the scene it fills.
struct Gen {
    SceneRng r;
    TestScene* s;
};

inline s32 clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }
inline s32 imin(s32 a, s32 b) { return a < b ? a : b; }
inline s32 imax(s32 a, s32 b) { return a > b ? a : b; }
inline s32 iabs(s32 v) { return v < 0 ? -v : v; }

// ---- shapes ------------------------------------------------------------------------
Shape tri(Pt a, Pt b, Pt c);
Shape quad(Pt a, Pt b, Pt c, Pt d);
Shape rect(s32 x0, s32 y0, s32 x1, s32 y1);   // corners (x0, y0) and (x1, y1)
Shape transposed(Shape sh);                    // x and y swapped (the other face)
// Twice the signed area of a, b, c.
s64 cross(Pt a, Pt b, Pt c);
// A triangle of zero area, or a quad that is not strictly convex.
bool degenerate(const Shape& sh);
bool on_screen(Pt p);

// ---- random parts -----------------------------------------------------------------
Pt point(Gen& g, s32 x0, s32 y0, s32 x1, s32 y1);
// A triangle of non-zero area, or a convex quad, with corners in the box (which
// holds the screen), up to size pixels either way from a point on the screen;
// size 0 picks one.
Shape triangle_in(Gen& g, s32 x0, s32 y0, s32 x1, s32 y1, s32 size = 0);
Shape quad_in(Gen& g, s32 x0, s32 y0, s32 x1, s32 y1, s32 size = 0);
// Either, 20 to 160 pixels, up to margin pixels off the screen.
Shape medium_shape(Gen& g, s32 margin = 0);

// Depths around a random middle and W constant (no perspective) or per
// vertex; strong: W anywhere in its range, per vertex.
void depths(Gen& g, Shape& sh, bool strong = false);
// One plane of constant depth dn = 64 q: Z = q k exactly at every vertex, so
// every vertex gets the same depth whatever its W.
void plane_depth(Gen& g, Shape& sh, s32 q);
void colors(Gen& g, Shape& sh);
void maybe_reverse(Gen& g, Shape& sh);   // half the time, the corners the other way round

// ---- the scene ----------------------------------------------------------------------
bool full(const Gen& g);
void add(Gen& g, const Shape& sh);
// With random depths, W, colours and winding.
void add_random(Gen& g, Shape sh, bool strong = false);

// ---- the classes (scene_classes.cpp) --------------------------------------------------
void triangles(Gen& g);
void major(Gen& g, bool transpose);   // X-major; transposed, Y-major
void vertical(Gen& g);
void one_pixel(Gen& g);
void slivers(Gen& g);
void screen_edges(Gen& g);
void perspective(Gen& g);
void depth_ties(Gen& g);
void depth_equal(Gen& g);
void faces(Gen& g);
void near_far(Gen& g);
void rear_plane(Gen& g);
void quads(Gen& g);

}   // namespace scenegen

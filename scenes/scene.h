// scene.h: generated test scenes that isolate the 3D rendering rules.
//
// A scene is a handful of opaque, untextured polygons, a rear plane and the
// anti-aliasing switch, made from a 32-bit seed alone: the same seed gives the
// same scene on the PC and on the handheld (the generator is plain integer
// code over a PRNG of its own, with no allocation, no floating point and no
// division). A run shows scenes seed, seed + 1, ...
//
// Which scene class a seed makes is seed % 20 through a fixed table (see
// scene.cpp), so any 20 consecutive seeds hold every class at least once and
// 200 of them each class at least 10 times; anti-aliasing is on when
// (seed / 20) is odd, so every class comes with it on and off.
//
// Vertices are given in clip coordinates (12 fraction bits), chosen so that
// the viewport (0, 0, 255, 191) maps them to whole pixels exactly:
//   W = 384 * k, k from 1 to 170 (W from 0.09 to 15.9, under 0x10000)
//   X = 3k * (sx - 128)      -> screen x = sx
//   Y = 4k * (96 - sy)       -> screen y = sy
//   Z = (dn * k) >> 6        -> Z / W = dn / 24576 (about): depth 0 at
//                               dn = -24576 (the near plane), 0xFFFFFF at +24576
// Ranges (checked by the tests):
//   on-screen vertices       sx 0..256, sy 0..192
//   any vertex               sx -384..640, sy -288..480 (|X| <= 4W, |Y| <= 4W)
//   depth                    dn -73728..73728 (|Z| <= 3W; beyond 24576 only
//                            in the near/far class)
//   colours                  15 bits; polygon attributes: alpha 31, 1-dot
//                            polygons drawn (bit 13), faces bits 6-7, far
//                            plane bit 12, "equal" depth test bit 14
//   rear plane               alpha 31, polygon ID 0, no fog; depth 0..0x7FFF
//
// Left out, as the PC machine does not model them: textures, translucency and
// alpha blending, edge marking, fog, toon and highlight shading, W-buffering,
// polygon IDs, strips, line segments and other polygons of zero area, W of
// 0x10000 and more, and the 1-dot depth limit (1-dot polygons are always drawn,
// POLYGON_ATTR bit 13).
#pragma once
#include "platform/types.h"

constexpr int SCENE_MAX_POLYGONS = 16;
constexpr int SCENE_SLOTS = 20;       // seed % SCENE_SLOTS picks the class
constexpr s32 SCENE_K_MAX = 170;      // W / 384 at most
constexpr s32 SCENE_DEPTH_ONE = 24576;   // dn for Z = W

// POLYGON_ATTR bits the scenes use.
constexpr u32 SCENE_ATTR_BACK = 1u << 6;
constexpr u32 SCENE_ATTR_FRONT = 1u << 7;
constexpr u32 SCENE_ATTR_FAR_CLIP = 1u << 12;   // clip far-plane crossers rather than drop them
constexpr u32 SCENE_ATTR_1DOT = 1u << 13;       // draw 1-dot polygons (the PC model always does)
constexpr u32 SCENE_ATTR_EQUAL = 1u << 14;      // depth test "equal"
constexpr u32 SCENE_ATTR_OPAQUE = 31u << 16;    // alpha 31

enum SceneClass : u8 {
    SCENE_TRIANGLES,      // random triangles, all edge kinds mixed
    SCENE_X_MAJOR,        // wide, short triangles and slanted quads: X-major left and right edges
    SCENE_Y_MAJOR,        // narrow, tall ones: Y-major edges
    SCENE_VERTICAL,       // rectangles, right triangles, trapezoids: vertical left and right edges
    SCENE_ONE_PIXEL,      // 1 pixel tall or 1 pixel wide polygons, 1 x 1 and 2 x 1 ones
    SCENE_SLIVERS,        // long triangles a pixel or two thick
    SCENE_SCREEN_EDGES,   // large polygons crossing the screen's edges
    SCENE_PERSPECTIVE,    // large polygons with W varying strongly between vertices
    SCENE_DEPTH_TIES,     // polygons drawn again at exactly the same depths ("less" test), either face
    SCENE_DEPTH_EQUAL,    // the "equal" depth test over the same plane and planes a step or two off
    SCENE_FACES,          // front and back faces with each culling setting
    SCENE_NEAR_FAR,       // polygons crossing the near or the far plane, far-plane bit on and off
    SCENE_REAR_PLANE,     // rear plane at random depths and colours, polygons before and behind it
    SCENE_QUADS,          // random convex quads
    SCENE_CLASS_COUNT,
};

struct SceneVertex {
    s32 x, y, z, w;   // clip coordinates, 12 fraction bits
    u16 color;        // 15 bits, red in bits 0-4
    bool operator==(const SceneVertex&) const = default;
};

struct ScenePolygon {
    u32 attr;         // POLYGON_ATTR
    u8 count;         // 3 (triangle) or 4 (quad)
    SceneVertex v[4];   // the unused fourth of a triangle is zero
    bool operator==(const ScenePolygon&) const = default;
};

struct TestScene {
    u32 seed;
    SceneClass cls;
    bool antialias;       // DISP3DCNT bit 4
    u32 clear_color;      // CLEAR_COLOR
    u16 clear_depth;      // CLEAR_DEPTH
    u8 count;             // polygons, 1 to SCENE_MAX_POLYGONS
    ScenePolygon polys[SCENE_MAX_POLYGONS];   // those past count are zero
    bool operator==(const TestScene&) const = default;
};

SceneClass scene_class_of(u32 seed);
void scene_generate(u32 seed, TestScene& scene);
// A short name without spaces, such as "x-major".
const char* scene_class_name(SceneClass cls);

// The generator's PRNG: a 32-bit state stepped by a Weyl sequence and mixed
// (splitmix32). Exposed for the tests.
struct SceneRng {
    u32 state;
    u32 next();
    u32 below(u32 n);              // 0 to n - 1 (n > 0)
    s32 range(s32 lo, s32 hi);     // lo to hi inclusive
    bool chance(u32 in_256);       // true in in_256 cases out of 256
};

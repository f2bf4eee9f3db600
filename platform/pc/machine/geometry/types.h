// geometry/types.h: the geometry engine's data: the polygon lists it builds for
// the renderer, the rendering registers outside the command ports, and the state
// its commands read and change.
//
// Models: a list of up to 2048 polygons and 6144 vertices (the hardware's
// polygon and vertex RAM), each vertex already mapped to whole pixels with a
// 24-bit depth; a polygon as 3 to 10 vertices in order around its outline with
// the POLYGON_ATTR it was begun with.
//
// Left out: texture coordinates, normals and lighting state (the engine drops
// their commands), and the hardware's sharing of strip vertices between polygons.
//
// Matrices are s32[16] in the hardware's order m[row * 4 + col], points are row
// vectors: (x, y, z, 1) x M. The words of a load or multiply arrive as m[0], m[1],
// ... (which is OpenGL's column-major order). Fixed point: 12 fraction bits.
//
// Bit layouts:
//   GxClipVertex::outside   bit n: beyond clip plane n; planes 0-5 are
//                           Z < -W, Z > W, Y < -W, Y > W, X < -W, X > W
//   GxEngineState::color_   6-bit red 0-7 | green 8-15 | blue 16-23
//   GxEngineState::viewport_ x1, y1, x2, y2 as VIEWPORT's four bytes
#pragma once
#include "platform/types.h"
#include <atomic>

constexpr int GX_MAX_POLYGONS = 2048;
constexpr int GX_MAX_VERTICES = 6144;

// One vertex after viewport mapping.
struct GxVertex {
    s32 x, y;     // whole pixels; (0, 0) is the top-left of the screen
    u32 z;        // 24-bit depth, 0 nearest
    s32 w;        // clip-space W (12 fraction bits), for perspective-correct interpolation
    u8 r, g, b;   // 6-bit colour channels (0-63)
    bool operator==(const GxVertex&) const = default;
};

struct GxPolygon {
    u16 first;    // index of its first vertex in GxList::verts
    u8 count;     // 3 to 10 vertices, in order around the outline
    u32 attr;     // POLYGON_ATTR latched at its BEGIN_VTXS
    bool operator==(const GxPolygon&) const = default;
};

struct GxList {
    u32 poly_count = 0;
    u32 vert_count = 0;
    GxPolygon polys[GX_MAX_POLYGONS];
    GxVertex verts[GX_MAX_VERTICES];
};

// Rendering-side registers outside the FIFO; they take effect at once. The
// program's thread writes them and the renderer may read them from the
// clock's, hence atomics (read them with a plain conversion).
struct Gx3dRegs {
    std::atomic<u16> disp3dcnt{0};     // 0x04000060
    std::atomic<u32> clear_color{0};   // 0x04000350
    std::atomic<u16> clear_depth{0};   // 0x04000354
};

// A 4x4 matrix, m[row * 4 + col], 12 fraction bits.
struct GxMatrix {
    s32 m[16];
    bool operator==(const GxMatrix&) const = default;
};

// One vertex in clip coordinates, before clipping and the viewport.
struct GxClipVertex {
    s32 x, y, z, w;   // 12 fraction bits
    u8 r, g, b;       // 6-bit colour channels
    u8 outside;       // bit n set: beyond clip plane n (see above)
    bool operator==(const GxClipVertex&) const = default;
};

// Everything the engine's commands read and change, apart from the polygon
// lists: the same state and the same words give the same list and the same
// state after them.
struct GxEngineState {
    // Command decoding: the command whose parameter words are being collected.
    u32 cmd_ = 0;               // command number (0x10-0x72)
    int cmd_need_ = 0;          // parameter words it takes
    int cmd_got_ = 0;           // parameter words received so far
    bool cmd_packed_ = false;   // its words come through the packed FIFO port
    u32 cmd_port_ = 0;          // the port its words arrive at; 0 for the packed FIFO
    u32 params_[32] = {};
    u32 packed_ = 0;            // command bytes of a packed word still to run
    bool packed_dummy_ = false; // a word ended on a parameterless command: skip one word

    // Matrices and stacks.
    u32 mtx_mode_ = 0;
    GxMatrix projection_{}, position_{}, direction_{}, texture_{}, clip_{};
    // While set, the direction matrix equals the position matrix and direction_
    // is not kept (it stays zero): in mode 2 a load, multiplication or
    // translation then works out one matrix, not two.
    bool direction_follows_ = false;
    bool clip_dirty_ = true;
    bool clip_row3_dirty_ = false;   // only the position matrix's row 3 moved (a translation)
    GxMatrix projection_stack_{}, texture_stack_{};
    GxMatrix position_stack_[31] = {}, direction_stack_[31] = {};
    u32 projection_sp_ = 0, texture_sp_ = 0, position_sp_ = 0;
    bool stack_error_ = false;
    u32 gxstat_irq_ = 0;        // GXSTAT bits 30-31, kept for read-back

    // Vertex and polygon state.
    u32 color_ = 0;             // current colour, 6 bits a channel: red in bits 0-7, green 8-15, blue 16-23
    s16 last_[3] = {};          // coordinates of the previous vertex (VTX_XY/XZ/YZ/DIFF)
    u32 attr_written_ = 0;      // POLYGON_ATTR as last written
    u32 attr_ = 0;              // POLYGON_ATTR latched at BEGIN_VTXS
    u32 prim_type_ = 0;         // BEGIN_VTXS bits 0-1
    int prim_count_ = 0;        // vertices received since BEGIN_VTXS
    GxClipVertex prim_[4] = {}; // vertices waiting for their primitive (see vertex())
    u8 viewport_[4] = {0, 0, 255, 191};   // x1, y1, x2, y2

    bool operator==(const GxEngineState&) const = default;
};

// One store to a command port, as a frame's words are kept.
struct GxWord {
    u32 addr, value;
    bool operator==(const GxWord&) const = default;
};

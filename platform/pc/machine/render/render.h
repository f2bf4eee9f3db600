// render.h: the 3D rendering engine of the machine model, a scanline
// rasterizer over one frame's polygon list (see render.cpp for what it models).
#pragma once
#include "platform/pc/machine/geometry/geometry.h"

// One rendered pixel: 6-bit colour channels and 5-bit alpha, as the engine keeps them.
struct Pixel3D {
    u8 r, g, b, a;
};

constexpr int SCREEN_W = 256;
constexpr int SCREEN_H = 192;

// How spans are filled: `plain` follows the rules with a division or two a
// pixel (the statement the others are tested against); `stepped` draws the same
// pixels one at a time, faster; `wide` eight at a time with AVX2, where the
// processor has it (elsewhere it is `stepped`). Read once a frame.
enum class SpanFill : u8 { plain, stepped, wide };
extern SpanFill render_span_fill;   // wide by default

// Pixels where melonDS 0.9.3, the emulator our pictures are checked against,
// is known to draw otherwise than the handheld (render/excused.h): the checks
// count them apart.
enum class Excused : u8 {
    none,
    edge_on_column,   // melonDS draws a second column beside a polygon seen edge-on
    slope_gap,        // the handheld leaves a gap in an X-major edge; melonDS fills it
};

// Draws one frame's polygon list over the rear plane given by the registers;
// with EXCUSED, also marks there the pixels of each kind above (and clears
// the others).
void render_frame(const GxList& list, const Gx3dRegs& regs, Pixel3D out[SCREEN_H][SCREEN_W],
                  Excused (*excused)[SCREEN_W] = nullptr);

// render.h: the 3D rendering engine of the machine model (a software rasterizer).
#pragma once
#include "platform/pc/machine/geometry/geometry.h"

// One rendered pixel: 6-bit colour channels and 5-bit alpha, as the engine keeps them.
struct Pixel3D {
    u8 r, g, b, a;
};

constexpr int SCREEN_W = 256;
constexpr int SCREEN_H = 192;

// Draws one frame's polygon list over the rear plane given by the registers.
void render_frame(const GxList& list, const Gx3dRegs& regs, Pixel3D out[SCREEN_H][SCREEN_W]);

// Span interiors are filled eight pixels at a time where the processor has AVX2
// (the default there); false keeps to the one-pixel loop, which draws the same
// picture. Change it only between frames.
extern bool render_wide_spans;

// excused_png.h: the map of a 3D picture's excused pixels (Excused in
// render.h: where melonDS 0.9.3 is known to draw otherwise than the handheld)
// as a PNG of the screen's size, which the checks against melonDS read beside
// the top screen: black where a pixel counts, a colour of its own for each
// kind. Its coordinates are the 3D picture's, the top screen's where the 3D
// layer is shown unscrolled, as this program shows it.
// Bit layout: the colours as 15-bit screen colours, red in bits 0-4.
#pragma once
#include "platform/types.h"

constexpr int EXCUSED_KINDS = 3;   // by Excused: none, edge_on_column, slope_gap
constexpr u16 EXCUSED_COLOUR[EXCUSED_KINDS] = {0x0000, 0x001F, 0x7C00};   // black, red, blue
constexpr const char* EXCUSED_NAME[EXCUSED_KINDS] = {
    "", "the second column beside a polygon seen edge-on", "gaps in X-major edges"};

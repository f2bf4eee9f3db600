// screen_rect.h: the part of a screen that changed from one frame to the next,
// so the window redraws and sends the display only that.
#pragma once
#include "platform/pc/machine/machine.h"

// Pixels x0 to x1 of rows y0 to y1, both ends included; empty when x1 < x0.
struct ScreenRect {
    int x0 = SCREEN_W, y0 = SCREEN_H, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    static ScreenRect whole() { return {0, 0, SCREEN_W - 1, SCREEN_H - 1}; }
    void add(const ScreenRect& r);   // grows to hold R as well
    bool operator==(const ScreenRect&) const = default;
};

// The smallest rectangle holding every pixel in which A and B differ (empty if
// none). It reads only the rows and columns outside the rectangle and its edges.
ScreenRect changed_rect(const Screen& a, const Screen& b);

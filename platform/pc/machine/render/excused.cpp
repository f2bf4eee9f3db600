// excused.cpp: the pixels where melonDS 0.9.3 and the handheld part ways (see excused.h).
#include "platform/pc/machine/render/excused.h"

namespace raster {

void excuse_edge_on(const Vertex* v, int n, s32 y0, s32 y1, Excused (*map)[SCREEN_W]) {
    const s32 x = v[0].x;
    for (int i = 1; i < n; ++i)
        if (v[i].x != x) return;
    if (x < 0 || x >= SCREEN_W) return;
    for (s32 y = y0; y < y1; ++y) map[y][x] = Excused::edge_on_column;
}

void excuse_slope_gaps(const Edge& e, s32 y0, s32 y1, Excused (*map)[SCREEN_W]) {
    for (s32 y = y0; y < y1; ++y) {
        s32 lo, hi;
        if (!slope_gap(e, y, lo, hi)) continue;
        for (s32 x = lo < 0 ? 0 : lo; x <= hi && x < SCREEN_W; ++x) map[y][x] = Excused::slope_gap;
    }
}

}   // namespace raster

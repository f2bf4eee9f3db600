// antialias.cpp: edge coverage and the final blend (see antialias.h).
#include "platform/pc/machine/render/antialias.h"

#include <bit>

namespace raster {

u32 edge_coverage(const Edge& e, s32 px, s32 y) {
    const Vertex& a = *e.a;
    if (!e.x_major) {
        // Where the edge crosses the middle of the row, against the pixel's left
        // side (18 fraction bits); the part of the pixel on the polygon's side in
        // 32nds, plus one, and nothing for less than a 32nd.
        const s64 step = s64(y - a.y) * e.inc + e.inc / 2;
        const s64 off = (s64(a.x) << 18) + (e.dx >= 0 ? step : -step) - (s64(px) << 18);
        const s64 part = e.right ? off : (s64(1) << 18) - off;
        // A left edge running right and a right edge running left take whole
        // 32nds rounded up; the others take them floored, plus one (the two
        // part only where the edge crosses exactly on a 32nd).
        const s64 c = e.right == (e.dx < 0) ? -((-part) >> 13) : (part >> 13) + 1;
        return c <= 1 ? 0 : c > FULL_COVERAGE ? FULL_COVERAGE : u32(c);
    }
    // Twice the cross product of the edge with the vector from a to the pixel
    // centre: positive when the centre is right of the edge.
    s64 e2 = (s64(2 * px + 1) - 2 * a.x) * e.dy - (s64(2 * y + 1) - 2 * a.y) * e.dx;
    if (e.right) e2 = -e2;
    // e2 / (2 * |dx|) is the distance along y; the coverage is
    // floor(32 * (0.5 + distance)), floored for either sign, plus one.
    const s64 major = e.adx;
    const s64 n = 16 * major + 16 * e2;
    // Whole 32nds: a left edge's rounded up, a right edge's floored, plus one
    // (the two part only where the distance is a whole number of 32nds).
    const s64 floored = n >= 0 ? n / major : -((-n + major - 1) / major);
    const s64 c = e.right ? floored + 1 : floored + (floored * major != n);
    return c <= 1 ? 0 : c > FULL_COVERAGE ? FULL_COVERAGE : u32(c);
}

void resolve_antialiasing(Pixel3D out[SCREEN_H][SCREEN_W], const Frame& f) {
    for (int y = 0; y < SCREEN_H; ++y)
        for (int word = 0; word < SCREEN_W / 64; ++word)
            for (u64 bits = f.edges[y][word]; bits != 0; bits &= bits - 1) {
                const int x = word * 64 + std::countr_zero(bits);
                const u32 c = f.coverage[y][x];
                Pixel3D& top = out[y][x];
                const Pixel3D& below = f.below[y][x];
                auto mix = [c](u32 a, u32 b) { return u8((a * c + b * (FULL_COVERAGE - c)) >> 5); };
                if (below.a != 0) {
                    top.r = mix(top.r, below.r);
                    top.g = mix(top.g, below.g);
                    top.b = mix(top.b, below.b);
                }
                top.a = mix(top.a, below.a);
            }
}

}   // namespace raster

// antialias.cpp: edge coverage and the final blend (see antialias.h).
#include "platform/pc/machine/render/antialias.h"

#include <bit>

namespace raster {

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

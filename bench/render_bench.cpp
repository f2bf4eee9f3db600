// render_bench.cpp: the geometry engine and the rasterizer on one frame of the
// demo's world: a 20 x 20 grid, 2 x 2 patches of blocks two units high in a
// checkerboard, seen through the demo's frustum and its starting camera. That is
// 1,200 quads and 16,580 command words a frame.
#include "platform/pc/machine/geometry/geometry.h"
#include "platform/pc/machine/render/render.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr u32 MTX_MODE = 0x04000440, MTX_IDENTITY = 0x04000454, MTX_MULT_4x4 = 0x04000460,
              MTX_MULT_4x3 = 0x04000464, MTX_TRANS = 0x04000470, COLOR = 0x04000480,
              VTX_16 = 0x0400048C, POLYGON_ATTR = 0x040004A4, BEGIN_VTXS = 0x04000500,
              END_VTXS = 0x04000504, SWAP_BUFFERS = 0x04000540, VIEWPORT = 0x04000580;

constexpr u32 FRUSTUM[16] = {4485, 0, 0, 0, 0, 5983, 0, 0, u32(-5), 0, u32(-4104), u32(-4096),
                             0, 0, u32(-818), 0};
// The camera at heading 90: looking at the grid's corner (the start), and at its
// middle (target at 10, 0, 10), where nearly the whole screen is covered.
constexpr u32 CAMERAS[2][12] = {
    {4101, 0, 0, 0, 1522, 3803, 0, u32(-3807), 1521, 0, 8, u32(-44114)},
    {4101, 0, 0, 0, 1522, 3803, 0, u32(-3807), 1521, u32(-41010), 38078, u32(-59324)},
};
constexpr u32 RED = 0x001F, BLUE = 0x7C00, GREEN = 0x03E0, WHITE = 0x7FFF;
constexpr int GRID = 20;

void send(Geometry& g, u32 port, u32 word) { g.write(port, word); }

void vertex(Geometry& g, u32 color, int x, int y, int z) {
    send(g, COLOR, color);
    send(g, VTX_16, (u32(x * 4096) & 0xFFFF) | (u32(y * 4096) << 16));
    send(g, VTX_16, u32(z * 4096) & 0xFFFF);
}

void quad(Geometry& g, const int (&c)[4][3]) {
    const u32 colors[4] = {RED, BLUE, GREEN, WHITE};
    for (int i = 0; i < 4; ++i) vertex(g, colors[i], c[i][0], c[i][1], c[i][2]);
}

void translate(Geometry& g, int x, int y, int z) {
    send(g, MTX_TRANS, u32(x * 4096));
    send(g, MTX_TRANS, u32(y * 4096));
    send(g, MTX_TRANS, u32(z * 4096));
}

void start_up(Geometry& g) {
    g.regs.disp3dcnt = 0x0011;
    g.regs.clear_color = 0x3F1F7E10;
    g.regs.clear_depth = 0x7FFF;
    send(g, VIEWPORT, 0xBFFF0000);
    send(g, MTX_MODE, 0);
    send(g, MTX_IDENTITY, 0);
    for (u32 w : FRUSTUM) send(g, MTX_MULT_4x4, w);
    send(g, MTX_MODE, 2);
    send(g, POLYGON_ATTR, 0x001F00C7);
}

// One frame as the demo sends it: camera, then each cell with its top quad and,
// for raised cells, four walls, moving one unit after each cell.
void send_frame(Geometry& g, const u32 (&camera)[12]) {
    send(g, COLOR, 0x3DEF);
    send(g, MTX_IDENTITY, 0);
    send(g, MTX_MODE, 2);
    for (u32 w : camera) send(g, MTX_MULT_4x3, w);
    for (int y = 0; y < GRID; ++y) {
        for (int x = 0; x < GRID; ++x) {
            const int h = (x / 2 + y / 2) % 2 == 0 ? 2 : 0;
            send(g, BEGIN_VTXS, 1);
            quad(g, {{0, h, 1}, {1, h, 1}, {1, h, 0}, {0, h, 0}});
            if (h != 0) {
                quad(g, {{0, h, 0}, {1, h, 0}, {1, 0, 0}, {0, 0, 0}});
                quad(g, {{0, h, 1}, {0, h, 0}, {0, 0, 0}, {0, 0, 1}});
                quad(g, {{1, h, 1}, {0, h, 1}, {0, 0, 1}, {1, 0, 1}});
                quad(g, {{1, h, 0}, {1, h, 1}, {1, 0, 1}, {1, 0, 0}});
            }
            send(g, END_VTXS, 0);
            translate(g, 1, 0, 0);
        }
        translate(g, -7, 0, 0);
        translate(g, -7, 0, 0);
        translate(g, -6, 0, 1);
    }
    send(g, SWAP_BUFFERS, 0);
}

void BM_GeometryFrame(benchmark::State& state) {
    auto g = std::make_unique<Geometry>();
    start_up(*g);
    for (auto _ : state) {
        send_frame(*g, CAMERAS[state.range(0)]);
        g->vblank();
    }
    state.counters["polygons"] = double(g->displayed().poly_count);
}
BENCHMARK(BM_GeometryFrame)->ArgName("camera")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderFrame(benchmark::State& state) {
    auto g = std::make_unique<Geometry>();
    start_up(*g);
    send_frame(*g, CAMERAS[state.range(0)]);
    g->vblank();
    auto out = std::make_unique<Pixel3D[][SCREEN_W]>(SCREEN_H);
    for (auto _ : state) {
        render_frame(g->displayed(), g->regs, out.get());
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["polygons"] = double(g->displayed().poly_count);
}
BENCHMARK(BM_RenderFrame)->ArgName("camera")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}   // namespace

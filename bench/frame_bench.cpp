// frame_bench.cpp: one frame of the demo on the machine model: the program's
// 16,596 words through the bus into the geometry engine; the whole frame
// (words, geometry, raster, 2D composition of both screens); and a screenshot.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gl_state.h"
#include "platform/pc/host.h"
#include "platform/pc/machine/machine.h"
#include "platform/platform.h"
#include "source/gl/videogl.h"
#include "source/main.h"

namespace {
constexpr double WORDS_PER_FRAME = 16596;

// The machine as the program's start-up leaves it, the world loaded.
std::unique_ptr<Machine> demo_machine() {
    auto machine = std::make_unique<Machine>(ClockMode::Virtual);
    g_machine = machine.get();
    host_set_console_echo(false);
    REG_POWCNT1 = 0x820F;
    videoSetMode(MODE_0_3D);
    videoSetModeSub(MODE_0_2D | DISPLAY_BG0_ACTIVE);
    vramSetMainBanks(VRAM_A_TEXTURE, VRAM_B_LCD, VRAM_C_SUB_BG, VRAM_D_LCD);
    REG_BG0CNT_SUB = 0x1F00;
    BG_PALETTE_SUB[255] = 0x7FFF;
    consoleInitDefault(reinterpret_cast<u16*>(SCREEN_BASE_BLOCK_SUB(31)), reinterpret_cast<u16*>(CHAR_BASE_BLOCK_SUB(0)), 16);
    iprintf("60\n");
    glInit();
    glEnable(GL_TEXTURE_2D | GL_ANTIALIAS);
    glClearColor(16, 16, 31, 31);
    glClearPolyID(63);
    glClearDepth(0x7FFF);
    glViewport(0, 0, 255, 191);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(70, 256.0f / 192.0f, 0.1f, 100);
    glMatrixMode(GL_MODELVIEW);
    glPolyFmt(POLY_ALPHA(31) | POLY_CULL_NONE | POLY_LIGHTS_012);
    LoadWorld();
    lookX = lookY = 0;
    angle = 90;
    return machine;
}

void send_frame(Machine& machine) {
    glColor3f(0.5f, 0.5f, 0.5f);
    DrawGLScene();
    glFlush(0);
    machine.stall(1);   // the blank that shows it
}

// Every frame's words are run through the engine, even when they repeat the last frame's.
void BM_FrameWords(benchmark::State& state) {
    auto machine = demo_machine();
    machine->gx.repeat_frames = false;
    for (auto _ : state) send_frame(*machine);
    state.counters["words/s"] = benchmark::Counter(WORDS_PER_FRAME * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    g_machine = nullptr;
}
BENCHMARK(BM_FrameWords)->Unit(benchmark::kMicrosecond);

// One whole frame after another from one view: the program's words, geometry,
// raster and both screens' composition.
struct View {
    bool turning;           // the camera turns a degree each frame
    int heading;            // degrees
    int32 target_x, target_z;   // whole units
};

// Every frame is run through the geometry engine, rendered and both screens
// composed, even when it equals the one before, unless REUSE: then the frame is
// handled as the window handles it, and a still view costs what it costs there.
void run_whole_frames(benchmark::State& state, const View& view, bool reuse = false) {
    auto machine = demo_machine();
    machine->reuse_3d_picture = reuse;
    machine->gx.repeat_frames = reuse;
    angle = view.heading;
    lookX = view.target_x * 4096;
    lookY = view.target_z * 4096;
    static Screen top, bottom;
    for (auto _ : state) {
        if (view.turning) angle = angle % 360 + 1;
        send_frame(*machine);
        if (reuse)
            machine->compose_changed_screens(top, bottom);
        else
            machine->compose_screens(top, bottom);
        benchmark::DoNotOptimize(top[96][128]);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["polygons"] = double(machine->gx.displayed().poly_count);
    state.counters["repeated"] = double(machine->gx.frames_repeated()) / double(state.iterations());
    g_machine = nullptr;
}

// state.range(0) 1 turns the camera a degree each frame, 0 keeps the start view
// (heading 90, target at the origin), as the peer draws it.
void BM_WholeFrame(benchmark::State& state) { run_whole_frames(state, {state.range(0) != 0, 90, 0, 0}); }
BENCHMARK(BM_WholeFrame)->ArgName("turning")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The close view: the target at (10, 10), the middle of the grid, where 933
// polygons cover nearly the whole screen.
void BM_WholeFrameClose(benchmark::State& state) { run_whole_frames(state, {false, 90, 10, 10}); }
BENCHMARK(BM_WholeFrameClose)->Name("BM_WholeFrame/close")->Unit(benchmark::kMicrosecond);

// What the window pays for a frame that shows nothing new: the start view again,
// its words found to repeat the last frame's and its picture reused, as the
// program redraws it while no key is held.
void BM_WholeFrameStill(benchmark::State& state) { run_whole_frames(state, {false, 90, 0, 0}, true); }
BENCHMARK(BM_WholeFrameStill)->Name("BM_WholeFrame/still")->Unit(benchmark::kMicrosecond);

// A spread of views for the plot of cost against polygons (tools/plot_cost.sh):
// three headings, the target at (t, t) from off the grid's corner to its middle;
// from a few dozen polygons to over 900.
void BM_WholeFrameView(benchmark::State& state) {
    const auto t = int32(state.range(1));
    run_whole_frames(state, {false, int(state.range(0)), t, t});
}
BENCHMARK(BM_WholeFrameView)
    ->ArgNames({"heading", "target"})
    ->ArgsProduct({{30, 90, 200}, {-3, 0, 3, 6, 10}})
    ->Unit(benchmark::kMicrosecond);

// The 2D engines alone: the 3D picture is already rendered for this frame.
void BM_Compose(benchmark::State& state) {
    auto machine = demo_machine();
    static Screen top, bottom;
    send_frame(*machine);
    machine->compose_screens(top, bottom);
    for (auto _ : state) {
        machine->compose_screens(top, bottom);
        benchmark::DoNotOptimize(bottom[0][0]);
    }
    g_machine = nullptr;
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMicrosecond);

void BM_Screenshot(benchmark::State& state) {
    auto machine = demo_machine();
    machine->attach_program_thread();
    char dir[] = "/tmp/blockworld-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    host_set_card_dir(dir);
    send_frame(*machine);
    for (auto _ : state) screenshot("shot.bmp");
    std::remove((std::string(dir) + "/shot.bmp").c_str());
    g_machine = nullptr;
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond);
}

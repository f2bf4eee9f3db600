// repeat_frames_test.cpp: frames found to repeat the last one word for word.
// Two machines take the same frames through the bus, one checking for repeated
// frames and one running every word: after each frame their lists and GXSTAT
// must agree, whatever way a frame differs from the one before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/machine/machine.h"
#include "platform/registers.h"

namespace {

constexpr u32 GXFIFO = 0x04000400, MTX_MODE = 0x04000440, MTX_PUSH = 0x04000444, MTX_IDENTITY = 0x04000454,
              MTX_TRANS = 0x04000470, COLOR = 0x04000480, VTX_16 = 0x0400048C, POLYGON_ATTR = 0x040004A4,
              BEGIN_VTXS = 0x04000500, END_VTXS = 0x04000504, SWAP_BUFFERS = 0x04000540, GXSTAT = 0x04000600;
constexpr s32 ONE = 4096;

struct Frame {
    std::string name;
    std::vector<GxWord> words;   // SWAP_BUFFERS excluded
    u32 swap = 0;                // its parameter
    int status_read_at = -1;     // a GXSTAT read before this word
    bool packed_swap = false;    // swapped through the packed FIFO instead
};

// A row of QUADS coloured quads seen from CAMERA (a shift in x); LAST_COLOUR for
// the very last vertex. Every frame starts from identity matrices, so frames
// with the same words end in the same state.
Frame scene(const std::string& name, s32 camera = 0, int quads = 6, u32 last_colour = 0x7FFF) {
    Frame f{name, {}};
    auto put = [&f](u32 addr, u32 value) { f.words.push_back({addr, value}); };
    put(MTX_MODE, 0);
    put(MTX_IDENTITY, 0);
    put(MTX_MODE, 2);
    put(MTX_IDENTITY, 0);
    put(MTX_TRANS, u32(camera - ONE / 2));
    put(MTX_TRANS, u32(-ONE / 2));
    put(MTX_TRANS, 0);
    put(POLYGON_ATTR, 0x001F00C0);
    for (int q = 0; q < quads; q++) {
        put(BEGIN_VTXS, 1);
        const s32 corners[4][2] = {{0, 0}, {ONE / 8, 0}, {ONE / 8, ONE / 4}, {0, ONE / 4}};
        for (int c = 0; c < 4; c++) {
            const bool last = q == quads - 1 && c == 3;
            put(COLOR, last ? last_colour : u32(0x1F << (5 * (c % 3))));
            put(VTX_16, u32(corners[c][0] & 0xFFFF) | u32(corners[c][1]) << 16);
            put(VTX_16, u32(-ONE / 4 & 0xFFFF));
        }
        put(END_VTXS, 0);
        put(MTX_TRANS, u32(ONE / 6));
        put(MTX_TRANS, 0);
        put(MTX_TRANS, 0);
    }
    return f;
}

void send(const Frame& f) {
    for (size_t i = 0; i < f.words.size(); i++) {
        if (int(i) == f.status_read_at) (void)bus_read32(GXSTAT);
        bus_write32(f.words[i].addr, f.words[i].value);
    }
    if (f.packed_swap) {
        bus_write32(GXFIFO, 0x50);   // SWAP_BUFFERS, then its parameter word
        bus_write32(GXFIFO, f.swap);
    } else {
        bus_write32(SWAP_BUFFERS, f.swap);
    }
}

struct Shown {
    std::vector<GxPolygon> polys;
    std::vector<GxVertex> verts;
    u32 status = 0, swap_param = 0;
    bool operator==(const Shown&) const = default;
};

// The frame on MACHINE, shown at the next blank.
Shown run_frame(Machine& machine, const Frame& f) {
    g_machine = &machine;
    send(f);
    machine.stall(1);
    const GxList& list = machine.gx.displayed();
    Shown s;
    s.polys.assign(list.polys, list.polys + list.poly_count);
    s.verts.assign(list.verts, list.verts + list.vert_count);
    s.status = bus_read32(GXSTAT);
    s.swap_param = machine.gx.swap_param();
    g_machine = nullptr;
    return s;
}

TEST(RepeatedFrames, ShowWhatRunningEveryWordShows) {
    const Frame still = scene("still"), other_end = scene("last colour differs", 0, 6, 0x001F);
    Frame read_mid = still, swap_1 = still, packed = still, persistent = still;
    read_mid.name = "GXSTAT read half-way";
    read_mid.status_read_at = int(still.words.size() / 2);
    swap_1.name = "swap parameter differs";
    swap_1.swap = 1;
    packed.name = "swapped through the packed FIFO";
    packed.packed_swap = true;
    persistent.name = "a push left on the stack";
    persistent.words.push_back({MTX_PUSH, 0});
    // Each entry: a frame and how many times in a row it is sent.
    const std::vector<std::pair<Frame, int>> sequence = {
        {still, 5},
        {other_end, 4},                     // differs at its last vertex: nearly every word matched first
        {still, 4},
        {read_mid, 1},                      // GXSTAT read while matching
        {still, 4},
        {swap_1, 2},                        // differs at the swap itself
        {still, 4},
        {scene("one quad more", 0, 7), 3},  // longer than the frame it repeats
        {still, 4},
        {scene("one quad fewer", 0, 5), 3}, // its swap comes where another word was expected
        {scene("camera moved", 99), 1},
        {scene("camera moved again", 200), 1},
        {still, 4},
        {packed, 3},
        {still, 4},
        {read_mid, 1},                      // ends as it began: the next frame's words are kept
        {persistent, 3},                    // kept, but ends in another state: not a reference
        {still, 4},
    };
    Machine checking(ClockMode::Virtual), running(ClockMode::Virtual);
    running.gx.repeat_frames = false;
    int n = 0;
    for (const auto& [frame, times] : sequence)
        for (int i = 0; i < times; i++, n++) {
            const Shown a = run_frame(checking, frame), b = run_frame(running, frame);
            ASSERT_EQ(a, b) << "frame " << n << ": " << frame.name << " (time " << i + 1 << ")";
            ASSERT_GT(a.polys.size(), 0u);
        }
    EXPECT_EQ(running.gx.frames_repeated(), 0u);
    // The check is not idle: in a run of still frames after a change, the first
    // that ends as it began has the next one's words kept, and the ones after
    // that are repeats (14 in this sequence).
    EXPECT_GE(checking.gx.frames_repeated(), 10u);
}

TEST(RepeatedFrames, TheTraceSeesEveryFrameRunInFull) {
    Machine machine(ClockMode::Virtual);
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    const Frame still = scene("still");
    for (int i = 0; i < 4; i++) run_frame(machine, still);
    const u64 repeated = machine.gx.frames_repeated();
    EXPECT_GT(repeated, 0u);
    machine.trace.open_stream(stream);
    for (int i = 0; i < 4; i++) run_frame(machine, still);
    EXPECT_EQ(machine.gx.frames_repeated(), repeated);
    EXPECT_TRUE(machine.trace.close());   // closes the stream too
    EXPECT_GT(size, 0u);
    std::free(buffer);
}

}

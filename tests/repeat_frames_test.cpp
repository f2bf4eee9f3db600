// repeat_frames_test.cpp: frames found to repeat the last one word for word.
// Two machines take the same frames through the bus, one checking for repeated
// frames and one running every word: their lists, and every register the
// engine's words change (GXSTAT, DISP3DCNT's overflow flag) read during a
// frame or after it, must agree, whatever way a frame differs from the one
// before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc/machine/machine.h"
#include "platform/registers.h"

namespace {

constexpr u32 GXFIFO = 0x04000400, MTX_MODE = 0x04000440, MTX_PUSH = 0x04000444, MTX_POP = 0x04000448,
              MTX_IDENTITY = 0x04000454, DISP3DCNT = 0x04000060,
              MTX_TRANS = 0x04000470, COLOR = 0x04000480, VTX_16 = 0x0400048C, POLYGON_ATTR = 0x040004A4,
              BEGIN_VTXS = 0x04000500, END_VTXS = 0x04000504, SWAP_BUFFERS = 0x04000540, GXSTAT = 0x04000600;
constexpr s32 ONE = 4096;

struct Frame {
    std::string name;
    std::vector<GxWord> words;   // SWAP_BUFFERS excluded
    u32 swap = 0;                // its parameter
    int read_at = -1;            // a register read before this word:
    u32 read_addr = GXSTAT;      // GXSTAT or DISP3DCNT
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

// Far more quads than the polygon lists hold, all in one place: the vertex RAM
// overflows at quad 1537 (6144 vertices), which sets DISP3DCNT bit 13.
Frame crowd(const std::string& name) {
    Frame f{name, {{MTX_MODE, 0}, {MTX_IDENTITY, 0}, {MTX_MODE, 2}, {MTX_IDENTITY, 0}, {POLYGON_ATTR, 0x001F00C0}, {BEGIN_VTXS, 1}}};
    for (int q = 0; q < 1600; q++)
        for (u32 corner : {0x00000000u, 0x00000800u, 0x08000800u, 0x08000000u}) {
            f.words.push_back({VTX_16, corner});
            f.words.push_back({VTX_16, u32(-ONE / 4 & 0xFFFF)});
        }
    return f;
}

// The frame's words; returns what its read found.
std::vector<u32> send(const Frame& f) {
    std::vector<u32> reads;
    for (size_t i = 0; i < f.words.size(); i++) {
        if (int(i) == f.read_at) reads.push_back(f.read_addr == GXSTAT ? bus_read32(GXSTAT) : bus_read16(f.read_addr));
        bus_write32(f.words[i].addr, f.words[i].value);
    }
    if (f.packed_swap) {
        bus_write32(GXFIFO, 0x50);   // SWAP_BUFFERS, then its parameter word
        bus_write32(GXFIFO, f.swap);
    } else {
        bus_write32(SWAP_BUFFERS, f.swap);
    }
    return reads;
}

struct Shown {
    std::vector<GxPolygon> polys;
    std::vector<GxVertex> verts;
    std::vector<u32> reads;      // the register read during the frame
    u32 status = 0, swap_param = 0;
    u16 disp3dcnt = 0;           // after it; then its overflow flag is acknowledged
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& s, std::ostream* out) {
        *out << s.polys.size() << " polygons, " << s.verts.size() << " vertices, read during the frame {";
        for (u32 r : s.reads) *out << " 0x" << std::hex << r;
        *out << " }, GXSTAT 0x" << s.status << ", swap " << s.swap_param << ", DISP3DCNT 0x" << s.disp3dcnt << std::dec;
    }
};

// The frame on MACHINE, shown at the next blank.
Shown run_frame(Machine& machine, const Frame& f) {
    g_machine = &machine;
    Shown s;
    s.reads = send(f);
    machine.stall(1);
    const GxList& list = machine.gx.displayed();
    s.polys.assign(list.polys, list.polys + list.poly_count);
    s.verts.assign(list.verts, list.verts + list.vert_count);
    s.status = bus_read32(GXSTAT);
    s.swap_param = machine.gx.swap_param();
    s.disp3dcnt = bus_read16(DISP3DCNT);
    bus_write16(DISP3DCNT, 1u << 13);
    g_machine = nullptr;
    return s;
}

TEST(RepeatedFrames, ShowWhatRunningEveryWordShows) {
    const Frame still = scene("still"), other_end = scene("last colour differs", 0, 6, 0x001F);
    Frame read_mid = still, swap_1 = still, packed = still, persistent = still;
    read_mid.name = "GXSTAT read half-way";
    read_mid.read_at = int(still.words.size() / 2);
    swap_1.name = "swap parameter differs";
    swap_1.swap = 1;
    packed.name = "swapped through the packed FIFO";
    packed.packed_swap = true;
    persistent.name = "a push left on the stack";
    persistent.words.push_back({MTX_PUSH, 0});
    // A push half-way and its pop at the end: GXSTAT read in between shows level 1.
    Frame nested = still, nested_read = still;
    nested.name = "a push half-way, popped at the end";
    nested.words.insert(nested.words.begin() + long(still.words.size() / 2), {MTX_PUSH, 0});
    nested.words.push_back({MTX_POP, 1});
    nested_read = nested;
    nested_read.name = "GXSTAT read after the push";
    nested_read.read_at = int(still.words.size() / 2) + 1;
    const Frame overflowing = crowd("the vertex RAM overflows");
    Frame overflowing_read = overflowing;
    overflowing_read.name = "DISP3DCNT read after the overflow";
    overflowing_read.read_at = int(overflowing.words.size()) - 10;
    overflowing_read.read_addr = DISP3DCNT;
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
        {nested, 4},
        {nested_read, 1},                   // the level the push left, not the frame's start
        {nested, 2},
        {overflowing, 4},                   // each one overflows again after the last was acknowledged
        {overflowing_read, 1},
        {overflowing, 2},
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

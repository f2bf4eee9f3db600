// The world grid and the commands that draw it.
#include <cstring>

#include "source/gl/videogl.h"
#include "source/main.h"
#include "tests/support.h"

namespace {
constexpr u32 MTX_TRANS = 0x04000470, COLOR = 0x04000480, VTX_16 = 0x0400048C, BEGIN_VTXS = 0x04000500,
              END_VTXS = 0x04000504, MTX_MULT_4x3 = 0x04000464;

struct Translation {
    s32 x, y, z;
    bool operator==(const Translation&) const = default;
};

// The writes after the camera matrix.
std::vector<Write3d> after_camera(const std::vector<Write3d>& writes) {
    size_t i = 0;
    while (i < writes.size() && writes[i].addr != MTX_MULT_4x3) i++;
    while (i < writes.size() && writes[i].addr == MTX_MULT_4x3) i++;
    return std::vector<Write3d>(writes.begin() + long(i), writes.end());
}

std::vector<Translation> translations(const std::vector<Write3d>& writes) {
    std::vector<Translation> out;
    for (size_t i = 0; i + 2 < writes.size(); i++)
        if (writes[i].addr == MTX_TRANS) {
            out.push_back({s32(writes[i].value), s32(writes[i + 1].value), s32(writes[i + 2].value)});
            i += 2;
        }
    return out;
}
}

class Scene : public MachineTest {
protected:
    std::vector<Write3d> draw() {
        take_writes();
        EXPECT_EQ(DrawGLScene(), 1);
        return after_camera(take_writes());
    }
};

TEST_F(Scene, LoadWorldFillsTheCheckerboard) {
    carte = WorldGrid{};
    LoadWorld();
    EXPECT_EQ(carte.sX, 20);
    EXPECT_EQ(carte.sY, 20);
    struct Cell { int y, x, value; };
    const Cell cells[] = {{0, 0, 2}, {0, 1, 2}, {1, 0, 2}, {1, 1, 2}, {0, 2, 0}, {2, 0, 0}, {2, 2, 2}, {19, 19, 2}, {19, 0, 0}};
    for (const Cell& c : cells) EXPECT_EQ(carte.map[c.y][c.x], c.value) << c.y << "," << c.x;
    int raised = 0, floor = 0;
    for (auto& row : carte.map)
        for (u8 v : row) {
            raised += v == 2;
            floor += v == 0;
        }
    EXPECT_EQ(raised, 200);
    EXPECT_EQ(floor, 200);
    const WorldGrid first = carte;
    LoadWorld();
    EXPECT_EQ(std::memcmp(&first, &carte, sizeof carte), 0);
}

TEST_F(Scene, RowReturnsForGridSizes) {
    struct Case { int sX, sY; std::vector<Translation> row_end; };
    const Case cases[] = {
        {0, 3, {{0, 0, 4096}}},
        {6, 1, {{-6 * 4096, 0, 4096}}},
        {7, 1, {{-28672, 0, 0}, {0, 0, 4096}}},
        {14, 1, {{-28672, 0, 0}, {-28672, 0, 0}, {0, 0, 4096}}},
        {20, 1, {{-28672, 0, 0}, {-28672, 0, 0}, {-6 * 4096, 0, 4096}}},
    };
    LoadWorld();
    for (const Case& c : cases) {
        carte.sX = c.sX;
        carte.sY = c.sY;
        auto moves = translations(draw());
        ASSERT_EQ(moves.size(), size_t((c.sX + int(c.row_end.size())) * c.sY)) << c.sX;
        for (int x = 0; x < c.sX; x++) EXPECT_EQ(moves[size_t(x)], (Translation{4096, 0, 0}));
        const std::vector<Translation> tail(moves.begin() + c.sX, moves.begin() + c.sX + long(c.row_end.size()));
        EXPECT_EQ(tail, c.row_end) << "sX " << c.sX;
    }
}

TEST_F(Scene, NothingIsSentForAnEmptyGrid) {
    for (int sY : {0, -1}) {
        carte.sX = 20;
        carte.sY = sY;
        EXPECT_TRUE(draw().empty()) << sY;
    }
}

TEST_F(Scene, CellsSendTheirQuadsWithCornerColours) {
    LoadWorld();
    carte.sY = 1;
    carte.sX = 3;
    const auto writes = draw();
    // Cell (0, 0), height 2: five quads; cell (0, 2), floor: one quad at Y = 0.
    std::vector<std::vector<u32>> cells;
    std::vector<u32> colours;
    for (size_t i = 0; i < writes.size(); i++) {
        if (writes[i].addr == BEGIN_VTXS) cells.emplace_back();
        if (writes[i].addr == VTX_16) {
            cells.back().push_back(writes[i].value);
            cells.back().push_back(writes[++i].value);
        }
        if (writes[i].addr == COLOR && cells.size() == 1) colours.push_back(writes[i].value);
    }
    ASSERT_EQ(cells.size(), 3u);
    ASSERT_EQ(cells[0].size(), 40u);
    const std::vector<u32> top_raised = {0x20000000, 0x1000, 0x20001000, 0x1000, 0x20001000, 0, 0x20000000, 0};
    EXPECT_EQ(std::vector<u32>(cells[0].begin(), cells[0].begin() + 8), top_raised);
    const std::vector<u32> top_floor = {0, 0x1000, 0x1000, 0x1000, 0x1000, 0, 0, 0};
    EXPECT_EQ(cells[2], top_floor);
    ASSERT_EQ(colours.size(), 20u);
    const u32 corner_colours[4] = {0x001F, 0x7C00, 0x03E0, 0x7FFF};   // red, blue, green, white
    for (size_t i = 0; i < colours.size(); i++) EXPECT_EQ(colours[i], corner_colours[i % 4]) << i;
    // Walls in their order: Z = 0, X = 0, Z = 1, X = 1 (first corner of each).
    const u32 wall_starts[4][2] = {{0x20000000, 0}, {0x20000000, 0x1000}, {0x20001000, 0x1000}, {0x20001000, 0}};
    for (int w = 0; w < 4; w++) {
        EXPECT_EQ(cells[0][size_t(8 + w * 8)], wall_starts[w][0]) << "wall " << w;
        EXPECT_EQ(cells[0][size_t(9 + w * 8)], wall_starts[w][1]) << "wall " << w;
    }
}

TEST_F(Scene, TheWholeWorldIsSixteenThousandFiveHundredEightyWords) {
    LoadWorld();
    const auto writes = draw();
    EXPECT_EQ(writes.size(), 16580u);
    size_t begins = 0, ends = 0, colours = 0, vertex_words = 0, translation_words = 0;
    for (const Write3d& w : writes) {
        begins += w.addr == BEGIN_VTXS;
        ends += w.addr == END_VTXS;
        colours += w.addr == COLOR;
        vertex_words += w.addr == VTX_16;
        translation_words += w.addr == MTX_TRANS;
    }
    EXPECT_EQ(begins, 400u);
    EXPECT_EQ(ends, 400u);
    EXPECT_EQ(colours, 4800u);
    EXPECT_EQ(vertex_words, 9600u);
    EXPECT_EQ(translation_words, 460u * 3);
    // The 21st cell (1, 0) begins after cell (0, 19)'s step and the row return.
    const auto moves = translations(writes);
    EXPECT_EQ(moves[19], (Translation{4096, 0, 0}));
    EXPECT_EQ(moves[22], (Translation{-6 * 4096, 0, 4096}));
    EXPECT_EQ(moves[23], (Translation{4096, 0, 0}));
}

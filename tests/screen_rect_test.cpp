// The part of a screen the window redraws: every changed pixel inside it, found
// reading as little of the screens as it can.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/pc/frontend/screen_rect.h"

namespace {
// The rectangle found pixel by pixel.
ScreenRect every_pixel(const Screen& a, const Screen& b) {
    ScreenRect r;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (a[y][x] != b[y][x]) r.add({x, y, x, y});
    return r;
}

struct Pair {
    Screen a{}, b{};
    void change(int x, int y) { b[y][x] ^= 0x7FFF; }
};
}

TEST(ScreenRect, HoldsEveryChangedPixelAndNoMore) {
    // Points (x, y); the rows' order and the words (four pixels) they fall in
    // matter: a later row may change further out within the same word.
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {},
        {{0, 0}},
        {{255, 191}},
        {{3, 5}, {4, 6}},                 // either side of a word boundary
        {{6, 10}, {4, 11}},               // the second row reaches further left within the same word
        {{249, 10}, {251, 11}},           // and further right
        {{100, 0}, {100, 191}},           // the first and last rows
        {{128, 50}, {0, 60}, {255, 70}},  // the middle row changes only inside
    };
    for (const auto& points : cases) {
        auto pair = std::make_unique<Pair>();
        for (const auto& [x, y] : points) pair->change(x, y);
        EXPECT_EQ(changed_rect(pair->a, pair->b), every_pixel(pair->a, pair->b)) << points.size() << " points";
    }
}

TEST(ScreenRect, MatchesAPixelByPixelSearchOnRandomChanges) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; round++) {
        auto pair = std::make_unique<Pair>();
        for (auto& row : pair->a)
            for (u16& p : row) p = u16(random() & 0x7FFF);
        std::memcpy(pair->b, pair->a, sizeof pair->a);
        const int changes = int(random() % 6);
        for (int i = 0; i < changes; i++) pair->change(int(random() % SCREEN_W), int(random() % SCREEN_H));
        ASSERT_EQ(changed_rect(pair->a, pair->b), every_pixel(pair->a, pair->b)) << "round " << round;
    }
}

TEST(ScreenRect, GrowsToHoldAnother) {
    ScreenRect r;
    r.add({});
    EXPECT_TRUE(r.empty());
    r.add({10, 20, 30, 40});
    EXPECT_EQ(r, (ScreenRect{10, 20, 30, 40}));
    r.add({0, 25, 12, 50});
    EXPECT_EQ(r, (ScreenRect{0, 20, 30, 50}));
}

#include "platform/pc/frontend/screen_rect.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "a word's first pixel is taken to be its low 16 bits");

void ScreenRect::add(const ScreenRect& r) {
    if (r.empty()) return;
    if (empty()) {
        *this = r;
        return;
    }
    x0 = std::min(x0, r.x0);
    y0 = std::min(y0, r.y0);
    x1 = std::max(x1, r.x1);
    y1 = std::max(y1, r.y1);
}

namespace {
constexpr int PIXELS_PER_WORD = 4;   // 16-bit pixels, compared 64 bits at a time
constexpr int WORDS = SCREEN_W / PIXELS_PER_WORD;

u64 word(const u16* row, int i) {
    u64 w;
    std::memcpy(&w, row + i * PIXELS_PER_WORD, sizeof w);
    return w;
}

bool same_row(const Screen& a, const Screen& b, int y) { return std::memcmp(a[y], b[y], sizeof a[y]) == 0; }
}

ScreenRect changed_rect(const Screen& a, const Screen& b) {
    ScreenRect r;
    int top = 0;
    while (top < SCREEN_H && same_row(a, b, top)) ++top;
    if (top == SCREEN_H) return r;
    int bottom = SCREEN_H - 1;
    while (same_row(a, b, bottom)) --bottom;
    // Each row is read from the left only as far as the word holding the leftmost
    // change found so far, and from the right likewise (a word's first pixel is
    // its low 16 bits).
    int left = WORDS - 1, right = 0, left_px = SCREEN_W, right_px = -1;
    for (int y = top; y <= bottom; ++y) {
        for (int i = 0; i <= left; ++i)
            if (const u64 d = word(a[y], i) ^ word(b[y], i)) {
                left = i;
                left_px = std::min(left_px, i * PIXELS_PER_WORD + std::countr_zero(d) / 16);
                break;
            }
        for (int i = WORDS - 1; i >= right; --i)
            if (const u64 d = word(a[y], i) ^ word(b[y], i)) {
                right = i;
                right_px = std::max(right_px, i * PIXELS_PER_WORD + (63 - std::countl_zero(d)) / 16);
                break;
            }
    }
    return {left_px, top, right_px, bottom};
}

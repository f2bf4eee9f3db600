#include "tools/ndsrom/screen_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/font8x8.h"

namespace {
bool is_rear(const u8* p) { return p[0] == REAR_COLOUR[0] && p[1] == REAR_COLOUR[1] && p[2] == REAR_COLOUR[2]; }

int largest_difference(const u8* a, const u8* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Geometry in both pictures at (x, y) and at every neighbour inside the picture.
// Whether the 3 x 3 neighbourhood of (x, y) is all rear plane in the picture.
bool open_rear(const Picture& a, int x, int y) {
    for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, a.height - 1); ny++)
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, a.width - 1); nx++)
            if (!is_rear(a.at(nx, ny))) return false;
    return true;
}

bool inside_polygons(const Picture& a, const Picture& b, int x, int y) {
    for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, a.height - 1); ny++)
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, a.width - 1); nx++)
            if (is_rear(a.at(nx, ny)) || is_rear(b.at(nx, ny))) return false;
    return true;
}

// The glyph a cell's bits show: printable ASCII first, as the console writes
// it; -1 when no glyph has exactly these bits.
int find_glyph(const u8 bits[8]) {
    const auto matches = [&](int c) { return std::equal(bits, bits + 8, font8x8[c]); };
    for (int c = 0x20; c < 0x7F; c++)
        if (matches(c)) return c;
    for (int c = 0; c < 256; c++)
        if (matches(c)) return c;
    return -1;
}
}

TopComparison compare_top(const Picture& grab, const Picture& pc) {
    TopComparison c;
    for (int y = 0; y < grab.height; y++) {
        for (int x = 0; x < grab.width; x++) {
            const u8* g = grab.at(x, y);
            const u8* p = pc.at(x, y);
            c.pixels++;
            if (largest_difference(g, p) == 0) c.exact++;
            if (is_rear(g) != is_rear(p)) c.disagree++;
            if (!is_rear(g) && largest_difference(g, REAR_COLOUR) <= NEAR_REAR) (open_rear(pc, x, y) ? c.near_rear : c.near_rear_elsewhere)++;
            if (inside_polygons(grab, pc, x, y)) {
                c.interior++;
                c.histogram[largest_difference(g, p)]++;
            }
        }
    }
    return c;
}

int difference_percentile(const TopComparison& c, double fraction) {
    const double needed = fraction * c.interior;
    u32 seen = 0;
    for (int d = 0; d < 32; d++) {
        seen += c.histogram[d];
        if (seen > 0 && seen >= needed) return d;
    }
    return 0;
}

double share_within(const TopComparison& c, int steps) {
    if (c.interior == 0) return 0;
    u32 seen = 0;
    for (int d = 0; d <= steps && d < 32; d++) seen += c.histogram[d];
    return double(seen) / c.interior;
}

u32 exact_pixels(const Picture& a, const Picture& b) {
    u32 exact = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) exact += largest_difference(a.at(x, y), b.at(x, y)) == 0;
    return exact;
}

u32 Excuses::total() const {
    u32 n = 0;
    for (int k = 1; k < EXCUSED_KINDS; k++) n += by_kind[k];
    return n;
}

std::string Excuses::text() const {
    std::string kinds;
    for (int k = 1; k < EXCUSED_KINDS; k++)
        if (by_kind[k]) kinds += (kinds.empty() ? ": " : ", ") + std::to_string(by_kind[k]) + " " + EXCUSED_NAME[k];
    return std::to_string(total()) + " excused" + kinds;
}

bool excused_differences(const Picture& map, const Picture& a, const Picture& b, Excuses& out, std::string& error) {
    out = Excuses{};
    for (int y = 0; y < map.height; y++)
        for (int x = 0; x < map.width; x++) {
            const u8* p = map.at(x, y);
            const u16 colour = u16(p[0] | p[1] << 5 | p[2] << 10);
            int kind = 0;
            while (kind < EXCUSED_KINDS && EXCUSED_COLOUR[kind] != colour) kind++;
            if (kind == EXCUSED_KINDS) {
                error = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is of no kind of excused pixel";
                return false;
            }
            if (kind > 0 && largest_difference(a.at(x, y), b.at(x, y)) != 0) out.by_kind[kind]++;
        }
    return true;
}

Picture difference_picture(const Picture& pc, const Picture& other) {
    static constexpr u8 ONE_STEP[3] = {31, 31, 0}, MORE[3] = {31, 0, 0};
    const int w = pc.width;
    Picture out = make_picture(3 * w, pc.height);
    for (int y = 0; y < pc.height; y++) {
        for (int x = 0; x < w; x++) {
            const u8* p = pc.at(x, y);
            const u8* o = other.at(x, y);
            std::copy_n(p, 3, out.at(x, y));
            std::copy_n(o, 3, out.at(w + x, y));
            const int d = largest_difference(p, o);
            u8* marked = out.at(2 * w + x, y);
            if (d == 0) {
                for (int c = 0; c < 3; c++) marked[c] = u8(p[c] / 4);
            } else {
                std::copy_n(d == 1 ? ONE_STEP : MORE, 3, marked);
            }
        }
    }
    return out;
}

bool read_text(const Picture& screen, std::vector<std::string>& lines, std::string& error) {
    std::vector<std::string> rows;
    for (int row = 0; row < TEXT_ROWS; row++) {
        std::string text;
        for (int column = 0; column < TEXT_COLUMNS; column++) {
            const std::string cell = "cell (" + std::to_string(column) + ", " + std::to_string(row) + ")";
            u8 bits[8] = {};
            for (int y = 0; y < 8; y++) {
                for (int x = 0; x < 8; x++) {
                    const u8* p = screen.at(column * 8 + x, row * 8 + y);
                    const bool white = p[0] == 31 && p[1] == 31 && p[2] == 31;
                    if (!white && (p[0] | p[1] | p[2]) != 0) {
                        error = cell + ": pixel (" + std::to_string(column * 8 + x) + ", " + std::to_string(row * 8 + y) +
                                ") is neither white text nor black background";
                        return false;
                    }
                    if (white) bits[y] = u8(bits[y] | 0x80 >> x);
                }
            }
            const int glyph = find_glyph(bits);
            if (glyph < 0) {
                error = cell + " is not a glyph of the font";
                return false;
            }
            if (glyph >= 0x20 && glyph < 0x7F) {
                text += char(glyph);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", glyph);
                text += escaped;
            }
        }
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    lines = std::move(rows);
    return true;
}

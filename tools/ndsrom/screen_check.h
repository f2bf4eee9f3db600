// screen_check.h: how the emulator's screens are compared with the PC build's.
//
// Top screen: a pixel is rear plane when its colour is exactly REAR_COLOUR,
// otherwise geometry. The emulator draws polygon edges and interpolates colour
// by its own rules and has no edge anti-aliasing, so the pictures are compared
// by class (rear plane or geometry) everywhere, and by colour only inside
// polygons: pixels whose 3 x 3 neighbourhood (inside the picture) is geometry
// in both. The rear plane itself is flat and must be exact: where the PC build
// shows it with only rear plane around (3 x 3), away from any polygon edge, a
// grab pixel within NEAR_REAR steps of its colour but not equal to it is a
// fault. (Geometry of either build may be that close to the rear colour by its
// own shading, and the two builds draw edges a pixel apart, so such pixels
// elsewhere are no fault.)
//
// Scenes (generated test scenes, any rear colour): only the share of exactly
// equal pixels counts; a difference picture shows where they part.
//
// Bottom screen: the console's text, white on black in 32 x 24 cells of the
// 8 x 8 font (platform/font8x8.h, bit 7 the left pixel), read back cell by cell.
#pragma once
#include <string>
#include <vector>

#include "platform/pc/frontend/excused_png.h"
#include "tools/ndsrom/picture.h"

constexpr int SCREEN_WIDTH = 256, SCREEN_HEIGHT = 192;
constexpr u8 REAR_COLOUR[3] = {16, 16, 31};
constexpr int NEAR_REAR = 2;
constexpr int TEXT_COLUMNS = 32, TEXT_ROWS = 24;

struct TopComparison {
    u32 pixels = 0;               // pixels compared
    u32 exact = 0;                // pixels with all three channels equal
    u32 disagree = 0;             // rear plane in one picture, geometry in the other
    u32 near_rear = 0;            // open rear plane in the PC picture, near the rear colour but not it in the grab
    u32 near_rear_elsewhere = 0;  // the same closeness at geometry or its edges in the PC picture (no fault)
    u32 interior = 0;             // pixels inside polygons in both
    u32 histogram[32] = {};       // interior pixels by largest channel difference, in 5-bit steps
};

// Both pictures are one top screen (the same size); grab is the emulator's.
TopComparison compare_top(const Picture& grab, const Picture& pc);
// The smallest difference that at least this fraction of the interior pixels
// reach or stay under (0.5: the median); 0 when there are none.
int difference_percentile(const TopComparison& c, double fraction);
// The share of interior pixels within that many steps.
double share_within(const TopComparison& c, int steps);

// Pixels with all three channels equal; the pictures are the same size.
u32 exact_pixels(const Picture& a, const Picture& b);

// The pixels where the two pictures differ that a map of excused pixels (the
// PC build's, excused_png.h: where melonDS is known to draw otherwise than the
// handheld) marks, by kind; all three the same size. They are counted apart:
// neither exact nor not. False with "pixel (X, Y) ..." in error where the map
// has a colour of no kind.
struct Excuses {
    u32 by_kind[EXCUSED_KINDS] = {};
    u32 total() const;
    std::string text() const;   // "N excused: A the second column ..., B gaps ..." (the kinds met)
};
bool excused_differences(const Picture& map, const Picture& a, const Picture& b, Excuses& out, std::string& error);
// Three pictures side by side: pc, other, and pc again at a quarter of its
// brightness with the pixels that differ marked: yellow for 1 step (of 31) in
// the largest channel, red for more.
Picture difference_picture(const Picture& pc, const Picture& other);

// Reads a bottom screen's text: one string a row, trailing blanks removed, the
// blank rows after the last written one dropped, and a glyph outside printable
// ASCII written \xNN. False with "cell (COLUMN, ROW) ..." in error when a cell
// is neither blank nor exactly one glyph.
bool read_text(const Picture& screen, std::vector<std::string>& lines, std::string& error);

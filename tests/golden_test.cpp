// Whole pictures against golden PNGs kept in tests/golden/ (regenerate them
// with tools/update_goldens.sh after a reviewed change). The virtual clock
// makes the frames reproducible, so the comparison is exact.
#include <cstring>

#include "tests/support.h"

namespace {
std::string golden(const char* name) { return std::string(BLOCKWORLD_SOURCE_DIR) + "/tests/golden/" + name; }

// Pixels that differ, and where the first one is.
std::string compare(const PngPicture& got, const PngPicture& want) {
    if (got.width != want.width || got.height != want.height) return "sizes differ";
    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < want.height; y++)
        for (int x = 0; x < want.width; x++)
            if (std::memcmp(got.at(x, y), want.at(x, y), 3) != 0 && differing++ == 0) {
                first_x = x;
                first_y = y;
            }
    if (!differing) return "";
    return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first_x) + ", " + std::to_string(first_y) + ")";
}
}

TEST(Golden, FramesMatchTheirPictures) {
    struct Case { const char* name; std::vector<std::string> args; std::string keys; const char* screen; const char* file; };
    const Case cases[] = {
        {"first frame, top", {"--frames", "1"}, "", "top.png", "first-frame-top.png"},
        {"first frame, bottom", {"--frames", "1"}, "", "bottom.png", "first-frame-bottom.png"},
        {"after 120 passes holding L", {"--frames", "121"}, "0-119 L\n", "top.png", "after-120-L-top.png"},
    };
    for (const Case& c : cases) {
        const std::string dir = make_temp_dir();
        std::vector<std::string> args = {"--headless", "--no-echo", "--png", "png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (!c.keys.empty()) {
            write_file(dir + "/k.txt", c.keys);
            args.insert(args.end(), {"--keys", "k.txt"});
        }
        const RunResult r = run_blockworld(args, dir);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const PngPicture want = read_png(golden(c.file));
        ASSERT_EQ(want.width, 256) << c.file;
        EXPECT_EQ(compare(read_png(dir + "/png/" + c.screen), want), "") << c.name;
    }
}

TEST(Golden, TheFirstFrameShowsBlocksOverTheLightBlueRearPlane) {
    const PngPicture top = read_png(golden("first-frame-top.png"));
    ASSERT_EQ(top.width, 256);
    // The rear plane (16, 16, 31) widened: 132, 132, 255; the top-left corner sees only the plane.
    const u8 plane[3] = {132, 132, 255};
    EXPECT_EQ(std::memcmp(top.at(0, 0), plane, 3), 0);
    int plane_pixels = 0;
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 256; x++) plane_pixels += std::memcmp(top.at(x, y), plane, 3) == 0;
    EXPECT_GT(plane_pixels, 256 * 192 / 4);
    EXPECT_LT(plane_pixels, 256 * 192 * 7 / 8) << "the blocks cover part of the screen";
    // With the target at the origin and heading 90, world x grows to the right and
    // the grid lies right of and below the screen's centre.
    EXPECT_EQ(std::memcmp(top.at(64, 160), plane, 3), 0);
    EXPECT_NE(std::memcmp(top.at(192, 160), plane, 3), 0);
}

TEST(Golden, TargetsOffTheGridClipCleanly) {
    // Moving the target puts the grid across the near plane, behind the eye, or
    // far off to the side (where many quads also lie beyond the far plane).
    struct Case { const char* name; std::string keys; int frames; bool blocks_seen; };
    const Case cases[] = {
        {"grid across the near plane", "0-29 UP\n", 31, true},
        {"grid behind the eye", "0-79 UP\n", 81, false},
        {"grid far off to the side", "0-879 RIGHT\n", 881, false},
        {"grid far off and turned to", "0-89 R\n90-879 RIGHT\n", 881, false},
    };
    const u8 plane[3] = {132, 132, 255};
    for (const Case& c : cases) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/k.txt", c.keys);
        const RunResult r = run_blockworld({"--headless", "--no-echo", "--frames", std::to_string(c.frames), "--keys", "k.txt", "--png", "png"}, dir);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const PngPicture top = read_png(dir + "/png/top.png");
        ASSERT_EQ(top.width, 256);
        int blocks = 0;
        for (int y = 0; y < 192; y++)
            for (int x = 0; x < 256; x++) blocks += std::memcmp(top.at(x, y), plane, 3) != 0;
        EXPECT_EQ(blocks > 0, c.blocks_seen) << c.name << ": " << blocks << " pixels off the rear plane";
        // Nothing the far side of the screen from where the grid can be: no stray spans.
        if (c.blocks_seen) {
            int upper = 0;
            for (int y = 0; y < 40; y++)
                for (int x = 0; x < 256; x++) upper += std::memcmp(top.at(x, y), plane, 3) != 0;
            EXPECT_EQ(upper, 0) << c.name;
        }
    }
}

// The screen check: reading X window dumps, rear plane against geometry, the
// interior colour statistics, the bottom screen's text read back with the font,
// and the verdicts and exit statuses of the command.
#include <zlib.h>

#include <filesystem>

#include "tests/picture_support.h"
#include "tests/support.h"
#include "tests/tool_support.h"
#include "tools/ndsrom/screen_check.h"
#include "tools/ndsrom/tools.h"

namespace {
Picture scene(int shift = 0, Colour inside = GREY) {
    Picture top = filled(SCREEN_WIDTH, SCREEN_HEIGHT, REAR);
    fill(top, 40 + shift, 30, 100, 80, inside);
    return top;
}
}

TEST(ScreenCheck, ReadsXwdInEveryByteOrderAndPixelSize) {
    Picture p = make_picture(5, 3);
    for (size_t i = 0; i < p.rgb.size(); i++) p.rgb[i] = u8(i * 7 % 32);
    const std::string dir = make_temp_dir();
    for (const XwdLayout layout : {XwdLayout{32, false, true}, XwdLayout{32, true, true}, XwdLayout{24, false, true},
                                   XwdLayout{24, true, true}, XwdLayout{32, false, false}}) {
        write_file(dir + "/grab.xwd", xwd_file(p, layout));
        Picture read;
        std::string error;
        ASSERT_TRUE(read_xwd(dir + "/grab.xwd", 1, 1, read, error)) << error;
        EXPECT_EQ(read.width, 5);
        EXPECT_EQ(read.height, 3);
        EXPECT_EQ(read.rgb, p.rgb) << layout.bits_per_pixel << " bits, big-endian pixels " << layout.big_endian_pixels;
    }
    std::filesystem::remove_all(dir);
}

TEST(ScreenCheck, RefusesDamagedXwd) {
    const std::string good = xwd_file(filled(4, 4, GREY));
    const auto with_word = [&](int index, u32 v) {
        std::string f = good;
        for (int i = 0; i < 4; i++) f[size_t(index * 4 + i)] = char(v >> (8 * (3 - i)));
        return f;
    };
    struct Case {
        std::string file, error;
    };
    const std::vector<Case> cases = {
        {"P6\n4 4\n255\n", "not an XWD file (too short)"},
        {with_word(1, 6), "not an XWD file (no version 7 header)"},
        {with_word(2, 1), "unsupported XWD pixmap format 1"},
        {with_word(11, 16), "unsupported XWD pixel size of 16 bits (24 or 32 expected)"},
        {with_word(14, 0xF800), "unsupported XWD colour masks (8 bits a channel expected)"},
        {with_word(4, 0), "XWD size 0 x 4 is out of range"},
        {good.substr(0, good.size() - 1), "XWD file is truncated"},
        {with_word(19, 0x10000000), "XWD file is truncated"},
    };
    const std::string dir = make_temp_dir();
    for (const Case& c : cases) {
        write_file(dir + "/grab.xwd", c.file);
        Picture read;
        std::string error;
        EXPECT_FALSE(read_xwd(dir + "/grab.xwd", 1, 1, read, error));
        EXPECT_EQ(error, dir + "/grab.xwd: " + c.error);
    }
    std::filesystem::remove_all(dir);
}

TEST(ScreenCheck, ComparesRearPlaneAndGeometry) {
    // The emulator's square sits 2 pixels to the right and is a little lighter.
    Picture pc = scene(), grab = scene(2, {10, 12, 10});
    TopComparison c = compare_top(grab, pc);
    EXPECT_EQ(c.pixels, u32(SCREEN_WIDTH * SCREEN_HEIGHT));
    EXPECT_EQ(c.disagree, 2u * 2 * 80);       // a 2-pixel strip on each side
    EXPECT_EQ(c.interior, 96u * 78);          // the overlap of 98 x 80 less its border
    EXPECT_EQ(c.histogram[2], c.interior);
    EXPECT_EQ(c.near_rear, 0u);

    // A rear-plane pixel 1 step off is a fault; geometry of that colour in
    // both pictures is not.
    fill(grab, 200, 150, 1, 1, {16, 16, 30});
    fill(pc, 200, 20, 10, 10, {16, 16, 30});
    fill(grab, 200, 20, 10, 10, {16, 16, 30});
    c = compare_top(grab, pc);
    EXPECT_EQ(c.near_rear, 1u);
    EXPECT_EQ(c.near_rear_elsewhere, 100u);
    EXPECT_EQ(c.disagree, 2u * 2 * 80 + 1);

    // Beside a polygon's edge the builds may differ by a pixel: no fault there.
    fill(pc, 39, 50, 1, 1, REAR);
    fill(grab, 39, 50, 1, 1, {16, 16, 29});
    c = compare_top(grab, pc);
    EXPECT_EQ(c.near_rear, 1u);
    EXPECT_EQ(c.near_rear_elsewhere, 101u);
}

TEST(ScreenCheck, InteriorNeedsGeometryAroundInBoth) {
    // A square whose edge pixels differ a lot: only its inside counts.
    Picture pc = scene(), grab = scene();
    fill(grab, 40, 30, 100, 1, {31, 0, 0});
    fill(grab, 41, 31, 10, 1, {10, 10, 14});
    const TopComparison c = compare_top(grab, pc);
    EXPECT_EQ(c.interior, 98u * 78);
    EXPECT_EQ(c.histogram[0], c.interior - 10);
    EXPECT_EQ(c.histogram[4], 10u);
    EXPECT_EQ(c.histogram[21], 0u);
    EXPECT_EQ(difference_percentile(c, 0.5), 0);
    EXPECT_EQ(difference_percentile(c, 1.0), 4);
}

TEST(ScreenCheck, DifferenceStatistics) {
    TopComparison c;
    c.interior = 20;
    c.histogram[0] = 10;
    c.histogram[2] = 8;
    c.histogram[7] = 2;
    EXPECT_EQ(difference_percentile(c, 0.5), 0);
    EXPECT_EQ(difference_percentile(c, 0.9), 2);
    EXPECT_EQ(difference_percentile(c, 0.95), 7);
    EXPECT_EQ(difference_percentile(c, 1.0), 7);
    EXPECT_DOUBLE_EQ(share_within(c, 2), 0.9);
    EXPECT_DOUBLE_EQ(share_within(c, 4), 0.9);
    EXPECT_EQ(difference_percentile(TopComparison{}, 0.5), 0);
}

TEST(ScreenCheck, ReadsTheConsoleTextBack) {
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(read_text(console({"0", "57", "", "FPS 60", "\x01"}), lines, error)) << error;
    EXPECT_EQ(lines, (std::vector<std::string>{"0", "57", "", "FPS 60", "\\x01"}));
    ASSERT_TRUE(read_text(console({}), lines, error)) << error;
    EXPECT_TRUE(lines.empty());

    struct Case {
        int x, y;
        Colour colour;
        std::string error;
    };
    for (const Case& c : {Case{8 + 7, 8 + 7, {31, 31, 31}, "cell (1, 1) is not a glyph of the font"},
                          Case{31 * 8, 23 * 8, {31, 31, 31}, "cell (31, 23) is not a glyph of the font"},
                          Case{3, 17, {31, 31, 30}, "cell (0, 2): pixel (3, 17) is neither white text nor black background"}}) {
        Picture p = console({"0", "57"});
        fill(p, c.x, c.y, 1, 1, c.colour);
        EXPECT_FALSE(read_text(p, lines, error));
        EXPECT_EQ(error, c.error);
    }
}

class ScreencheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        write_png5(dir + "/top.png", scene());
        write_png5(dir + "/bottom.png", console({"0", "60", "60"}));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    ToolRun check(const Picture& top, const Picture& bottom, std::vector<std::string> extra = {}) {
        write_file(dir + "/grab.xwd", xwd_file(x_screen(top, bottom)));
        std::vector<std::string> args = {"--grab", dir + "/grab.xwd", "--top", dir + "/top.png", "--bottom", dir + "/bottom.png", "--name", "heading90"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_tool(screencheck_main, args);
    }
    std::string dir;
};

TEST_F(ScreencheckCommand, PassesMatchingScreensAndReportsFrameRates) {
    const ToolRun run = check(scene(1, {11, 10, 10}), console({"0", "57", "58"}));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_EQ(line.rfind("heading90: ", 0), 0u) << line;
    EXPECT_NE(run.out.find("heading90: top: 0.33% of pixels are rear plane in one picture and geometry in the other (160 of 49152; limit 1.00%)\n"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("median 1, 95th percentile 1, max 1 steps; 100.0% within 2, 100.0% within 4"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("heading90: bottom: the emulator shows \"0\" \"57\" \"58\"\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("heading90: frame rates on the emulated handheld: 57 58\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("heading90: bottom: the PC build shows \"0\" \"60\" \"60\"\n"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("heading90: pass\n")) << run.out;
}

TEST_F(ScreencheckCommand, FailsWithTheReason) {
    struct Case {
        const char* what;
        Picture top, bottom;
        std::vector<std::string> options;
        std::string verdict;
    };
    Picture rear_off = scene();
    fill(rear_off, 0, 150, 256, 2, {16, 16, 29});
    Picture smudged = console({"0", "57"});
    fill(smudged, 15, 15, 1, 1, {31, 31, 31});
    const Picture full = console({"0", "60", "60"});
    const std::vector<Case> cases = {
        {"moved", scene(4), full, {}, "heading90: FAIL (rear plane and geometry disagree on 640 pixels)\n"},
        {"moved, within a wider limit", scene(4), full, {"--max-disagree", "1.5"}, "heading90: pass\n"},
        {"rear plane off", rear_off, full, {"--max-disagree", "2"}, "heading90: FAIL (the rear plane is not exact on 512 pixels)\n"},
        {"wrong colours", scene(0, {25, 10, 10}), full, {}, "heading90: FAIL (colours inside polygons differ by a median of 15 steps)\n"},
        {"first line", scene(), console({"57", "60", "60"}), {}, "heading90: FAIL (the first line of the bottom screen is not \"0\")\n"},
        {"blank bottom", scene(), console({}), {}, "heading90: FAIL (the first line of the bottom screen is not \"0\")\n"},
        {"stopped early", scene(), console({"0", "60"}), {},
         "heading90: FAIL (the emulator shows 2 lines, the PC build 3: the demo stopped early)\n"},
        {"not text", scene(), smudged, {}, "heading90: FAIL (bottom screen: cell (1, 1) is not a glyph of the font)\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = check(c.top, c.bottom, c.options);
        EXPECT_EQ(run.status, c.verdict.ends_with("pass\n") ? 0 : 1) << c.what;
        EXPECT_TRUE(run.out.ends_with(c.verdict)) << c.what << "\n" << run.out;
    }
}

TEST_F(ScreencheckCommand, BadInputIsOneLineAndStatus2) {
    write_file(dir + "/small.xwd", xwd_file(filled(256, 300, BLACK)));
    write_file(dir + "/grab.xwd", xwd_file(x_screen(scene(), console({"0"}))));
    write_png5(dir + "/square.png", filled(192, 192, BLACK));
    write_file(dir + "/text.png", "not a picture");
    // A PNG that declares 16000 x 16000 pixels (768 MB once decoded) over the
    // data of a small one: refused from its header alone.
    std::string huge = read_file(dir + "/top.png");
    for (int i = 0; i < 8; i++) huge[size_t(16 + i)] = "\0\0\x3E\x80\0\0\x3E\x80"[i];
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    for (int i = 0; i < 4; i++) huge[size_t(29 + i)] = char(crc >> (24 - 8 * i));
    write_file(dir + "/huge.png", huge);
    struct Case {
        std::string grab, top, message;
    };
    const std::string top = dir + "/top.png";
    const std::vector<Case> cases = {
        {dir + "/none.xwd", top, dir + "/none.xwd: cannot read the XWD file: No such file or directory"},
        {dir + "/top.png", top, dir + "/top.png: not an XWD file (no version 7 header)"},
        {dir + "/small.xwd", top, dir + "/small.xwd: the picture is 256 x 300, expected at least 256 x 384"},
        {dir + "/grab.xwd", dir + "/square.png", dir + "/square.png: the picture is 192 x 192, expected 256 x 192"},
        {dir + "/grab.xwd", dir + "/text.png", dir + "/text.png: cannot read the PNG: "},
        {dir + "/grab.xwd", dir + "/huge.png", dir + "/huge.png: the picture is 16000 x 16000, expected 256 x 192\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(screencheck_main, {"--grab", c.grab, "--top", c.top, "--bottom", dir + "/bottom.png", "--name", "v"});
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err.rfind("screencheck: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(line_count(run.err), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const ToolRun run = run_tool(screencheck_main, {"--grab", dir + "/grab.xwd", "--top", top, "--bottom", dir + "/bottom.png"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "screencheck: --name is required (see --help)\n");
}

TEST_F(ScreencheckCommand, ComparesAGeneratedSceneExactly) {
    // melonDS's screenshot: the square a pixel to the right and a light step off, "seed 5" below.
    Picture shot = make_picture(SCREEN_WIDTH, 2 * SCREEN_HEIGHT);
    const Picture top = scene(1, {11, 10, 10}), bottom = console({"seed 4", "seed 5"});
    std::copy(top.rgb.begin(), top.rgb.end(), shot.rgb.begin());
    std::copy(bottom.rgb.begin(), bottom.rgb.end(), shot.rgb.begin() + long(top.rgb.size()));
    write_png5(dir + "/shot.png", shot);
    struct Case {
        std::vector<std::string> options;
        std::string verdict;
    };
    const std::string exact = "5: top: 83.56% of pixels exact (41072 of 49152)\n";   // all but the 101 x 80 of both squares
    // A map of excused pixels: the square's new column (80 pixels, differing)
    // as a polygon's second column, and two pixels as gaps, one differing.
    Picture map = filled(SCREEN_WIDTH, SCREEN_HEIGHT, BLACK);
    fill(map, 140, 30, 1, 80, {31, 0, 0});
    fill(map, 60, 50, 1, 1, {0, 0, 31});
    fill(map, 10, 10, 1, 1, {0, 0, 31});
    write_png5(dir + "/excused.png", map);
    const std::string excused_exact = "5: top: 83.70% of pixels exact (41072 of 49071; 81 excused: 80 the second column beside "
                                      "a polygon seen edge-on, 1 gaps in X-major edges)\n";
    const std::vector<Case> cases = {
        {{"--excused", dir + "/excused.png", "--min-exact", "83.69"}, excused_exact + "5: pass\n"},
        {{}, exact + "5: pass\n"},
        {{"--text", "seed 5", "--min-exact", "83.5"}, exact + "5: pass\n"},
        {{"--text", "seed 6"}, exact + "5: FAIL (melonDS's bottom screen ends with \"seed 5\", not \"seed 6\": the screenshot shows another scene)\n"},
        {{"--min-exact", "90"}, exact + "5: FAIL (83.56% of the top screen exact, under the floor of 90.00%)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--scene", dir + "/shot.png", "--top", dir + "/top.png", "--name", "5", "--diff", dir + "/diff.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = run_tool(screencheck_main, args);
        EXPECT_EQ(run.status, c.verdict.ends_with("pass\n") ? 0 : 1) << run.err;
        EXPECT_EQ(run.out, c.verdict);
    }
    // PC | melonDS | the PC's picture dimmed with the differences marked: the
    // square's new column red, its inside (1 step off) yellow.
    Picture diff;
    std::string error;
    ASSERT_TRUE(read_png(dir + "/diff.png", 3 * SCREEN_WIDTH, SCREEN_HEIGHT, diff, error)) << error;
    const auto at = [&](int panel, int x, int y) { return Colour{diff.at(panel * SCREEN_WIDTH + x, y)[0], diff.at(panel * SCREEN_WIDTH + x, y)[1],
                                                                 diff.at(panel * SCREEN_WIDTH + x, y)[2]}; };
    EXPECT_EQ(at(0, 140, 50), REAR);
    EXPECT_EQ(at(1, 140, 50), (Colour{11, 10, 10}));
    EXPECT_EQ(at(2, 140, 50), (Colour{31, 0, 0}));
    EXPECT_EQ(at(2, 60, 50), (Colour{31, 31, 0}));
    EXPECT_EQ(at(2, 10, 10), (Colour{REAR[0] / 4, REAR[1] / 4, REAR[2] / 4}));

    // A map with a colour of no kind is refused, not read as "none".
    fill(map, 0, 0, 1, 1, GREY);
    write_png5(dir + "/excused.png", map);
    const ToolRun run = run_tool(screencheck_main, {"--scene", dir + "/shot.png", "--top", dir + "/top.png", "--name", "5",
                                                    "--excused", dir + "/excused.png"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "screencheck: " + dir + "/excused.png: pixel (0, 0) is of no kind of excused pixel\n");
}

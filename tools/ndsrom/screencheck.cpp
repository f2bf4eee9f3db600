// screencheck.cpp: screencheck --grab GRAB.xwd --top TOP.png --bottom BOTTOM.png --name VIEW
// compares the emulator's screens, grabbed from its 256 x 384 window at the
// top left of the X screen (top screen rows 0-191, bottom rows 192-383), with
// the PC build's PNGs of the same pass. The bottom screen must read back as
// text, start with "0", and have at least the PC build's lines (fewer means
// the demo stopped early).
//
// screencheck --shot SHOT.BMP --pc-shot shot.bmp --name VIEW compares the
// screenshot the handheld saved with the PC build's: the same size, the same
// 54 header bytes, and the pixels as the top screens are compared.
//
// screencheck --melonds SHOT.png --top TOP.png --bottom BOTTOM.png --name VIEW
// --min-exact PERCENT compares melonDS's screenshot (256 x 384, the two screens
// stacked) with the PC build's PNGs: one line for the top screen (the share of
// pixels exactly equal, the rear plane / geometry split, and the colour
// difference inside polygons), which fails when the exact share is under
// PERCENT; the bottom screen is read back as for --grab.
//
// screencheck --scene SHOT.png --top TOP.png --name SEED [--text LINE]
// [--min-exact PERCENT] [--diff OUT.png] compares melonDS's screenshot of one
// generated test scene with the PC build's top screen: one line with the share
// of exactly equal pixels, which fails under PERCENT when given. With --text,
// the last line of melonDS's bottom screen must be LINE (the scene's own
// "seed N"), or the screenshot shows another scene and the check fails. --diff
// writes PC | melonDS | differences side by side (screen_check.h).
//
// With --melonds or --scene, --excused MAP.png (the PC build's map of the
// pixels where melonDS is known to draw otherwise than the handheld,
// excused_png.h) counts the differing pixels it marks apart: the exact share
// is of the other pixels, and the line names how many of each kind there were.
//
// Every line of the report starts with the view's name, quoted with shown().
//
// Exit status: 0 pass, 1 fail, 2 bad input (a file that cannot be read or has
// the wrong size, a usage error) or no verdict (e.g. out of memory, or the
// report could not be written).
#include <cstdio>
#include <optional>

#include "platform/pc/frontend/keyscript.h"
#include "platform/pc/host_io/report.h"
#include "tools/ndsrom/command_line.h"
#include "tools/ndsrom/screen_check.h"
#include "tools/ndsrom/tools.h"

namespace {
struct Limits {
    double max_disagree_percent = 1.0;
    // Measured against the PC build, most pixels inside polygons differ by
    // 2-4 steps; a median past this means the colours are plainly wrong.
    int max_interior_median = 8;
};

std::string quoted_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "\"" : " \"") + line + "\"";
    return text.empty() ? "nothing" : text;
}

void check_top(const std::string& view, const Picture& grab, const Picture& pc, const Limits& limits, std::vector<std::string>& faults) {
    const TopComparison c = compare_top(grab, pc);
    const double disagree = 100.0 * c.disagree / c.pixels;
    std::printf("%s: top: %.2f%% of pixels are rear plane in one picture and geometry in the other (%u of %u; limit %.2f%%)\n",
                view.c_str(), disagree, c.disagree, c.pixels, limits.max_disagree_percent);
    if (disagree > limits.max_disagree_percent) faults.push_back("rear plane and geometry disagree on " + std::to_string(c.disagree) + " pixels");
    std::printf("%s: top: %u pixels of the rear plane are within %d steps of its colour but not equal to it "
                "(and %u of geometry, no fault)\n", view.c_str(), c.near_rear, NEAR_REAR, c.near_rear_elsewhere);
    if (c.near_rear) faults.push_back("the rear plane is not exact on " + std::to_string(c.near_rear) + " pixels");
    if (c.interior == 0) {
        std::printf("%s: top: no pixel lies inside polygons in both pictures\n", view.c_str());
        return;
    }
    const int median = difference_percentile(c, 0.5);
    std::printf("%s: top: inside polygons (%u pixels) the largest channel difference has median %d, 95th percentile %d, "
                "max %d steps; %.1f%% within 2, %.1f%% within 4 (limit: median %d)\n",
                view.c_str(), c.interior, median, difference_percentile(c, 0.95), difference_percentile(c, 1.0),
                100 * share_within(c, 2), 100 * share_within(c, 4), limits.max_interior_median);
    if (median > limits.max_interior_median) faults.push_back("colours inside polygons differ by a median of " + std::to_string(median) + " steps");
}

// melonDS's top screen: only the share of exact pixels has a limit (a floor
// against regressions); the split and the interior are reported.
void check_melonds_top(const std::string& view, const Picture& shot, const Picture& pc, const Excuses* excuses, double min_exact,
                       std::vector<std::string>& faults) {
    const TopComparison c = compare_top(shot, pc);
    const double exact = 100.0 * c.exact / (c.pixels - (excuses ? excuses->total() : 0));
    std::printf("%s: top: %.1f%% of pixels exact (floor %.1f%%%s); %.2f%% rear plane in one and geometry in the other; "
                "inside polygons (%u pixels) largest channel difference median %d, 95th percentile %d, %.1f%% equal\n",
                view.c_str(), exact, min_exact, excuses ? ("; " + excuses->text()).c_str() : "", 100.0 * c.disagree / c.pixels,
                c.interior, difference_percentile(c, 0.5), difference_percentile(c, 0.95), 100 * share_within(c, 0));
    if (exact < min_exact) {
        char text[80];
        std::snprintf(text, sizeof text, "%.1f%% of the top screen exact, under the floor of %.1f%%", exact, min_exact);
        faults.push_back(text);
    }
}

void check_bottom(const std::string& view, const Picture& grab, const Picture& pc, const std::string& pc_path, std::vector<std::string>& faults) {
    std::vector<std::string> lines, pc_lines;
    std::string error;
    if (!read_text(grab, lines, error)) {
        std::printf("%s: bottom: the emulator's text cannot be read: %s\n", view.c_str(), error.c_str());
        faults.push_back("bottom screen: " + error);
    } else {
        std::printf("%s: bottom: the emulator shows %s\n", view.c_str(), quoted_lines(lines).c_str());
        if (lines.empty() || lines[0] != "0") {
            // Without the demo's first line the others are no frame rates.
            faults.push_back("the first line of the bottom screen is not \"0\"");
        } else {
            std::string rates;
            for (size_t i = 1; i < lines.size(); i++) rates += (rates.empty() ? "" : " ") + lines[i];
            std::printf("%s: frame rates on the emulated handheld: %s\n", view.c_str(), rates.empty() ? "none yet" : rates.c_str());
        }
    }
    if (!read_text(pc, pc_lines, error)) {
        std::printf("%s: bottom: the PC build's text cannot be read: %s\n", view.c_str(), error.c_str());
        faults.push_back(shown(pc_path) + ": " + error);
    } else {
        std::printf("%s: bottom: the PC build shows %s\n", view.c_str(), quoted_lines(pc_lines).c_str());
        if (!lines.empty() && lines.size() < pc_lines.size())
            faults.push_back("the emulator shows " + std::to_string(lines.size()) + " lines, the PC build " +
                             std::to_string(pc_lines.size()) + ": the demo stopped early");
    }
}

// The limits given as options: false after a one-line usage error.
bool read_limits(const CLI::App& app, const std::string& disagree, const std::string& median, Limits& limits) {
    if (app.count("--max-disagree") && !parse_decimal(disagree, 100.0, limits.max_disagree_percent)) {
        complain("screencheck", "--max-disagree: expected a percentage from 0 to 100, such as 1.5, not '" + shown(disagree) + "' (see --help)");
        return false;
    }
    u64 steps = 0;
    if (app.count("--max-interior-median") && !parse_whole(median, 31, steps)) {
        complain("screencheck", "--max-interior-median: expected a whole number from 0 to 31, not '" + shown(median) + "' (see --help)");
        return false;
    }
    if (app.count("--max-interior-median")) limits.max_interior_median = int(steps);
    return true;
}

int verdict(const std::string& view, const std::vector<std::string>& faults) {
    if (faults.empty()) {
        std::printf("%s: pass\n", view.c_str());
        return 0;
    }
    std::string reasons;
    for (const std::string& f : faults) reasons += (reasons.empty() ? "" : "; ") + f;
    std::printf("%s: FAIL (%s)\n", view.c_str(), reasons.c_str());
    return 1;
}

int check_shots(const std::string& view, const std::string& shot_path, const std::string& pc_path, const Limits& limits) {
    Picture shot, pc;
    std::vector<u8> shot_header, pc_header;
    std::string error;
    if (!read_bmp(shot_path, shot, shot_header, error) || !read_bmp(pc_path, pc, pc_header, error)) {
        complain("screencheck", error);
        return 2;
    }
    std::vector<std::string> faults;
    const bool same_header = shot_header == pc_header;
    std::printf("%s: shot: 147510 bytes, the 54 header bytes %s\n", view.c_str(), same_header ? "equal" : "differ");
    if (!same_header) faults.push_back("the screenshot's header differs");
    check_top(view, shot, pc, limits, faults);
    return verdict(view, faults);
}

// The differing pixels MAP_PATH excuses (none without one); false after a one-line error.
bool read_excuses(const std::string& map_path, const Picture& a, const Picture& b, std::optional<Excuses>& out) {
    if (map_path.empty()) return true;
    Picture map;
    std::string error;
    out.emplace();
    if (!read_png(map_path, SCREEN_WIDTH, SCREEN_HEIGHT, map, error)) {
        complain("screencheck", error);
        return false;
    }
    if (!excused_differences(map, a, b, *out, error)) {
        complain("screencheck", map_path + ": " + error);
        return false;
    }
    return true;
}

// One generated scene: the exact share, the scene's line on the bottom screen, the difference picture.
int check_scene(const std::string& name, const std::string& shot_path, const std::string& top_path, const std::string& text,
                const std::string& min_exact_text, const std::string& diff_path, const std::string& excused_path) {
    double min_exact = 0;
    if (!min_exact_text.empty() && !parse_decimal(min_exact_text, 100.0, min_exact)) {
        complain("screencheck", "--min-exact: expected a percentage from 0 to 100, such as 72.5, not '" + shown(min_exact_text) + "' (see --help)");
        return 2;
    }
    Picture shot, top;
    std::string error;
    if (!read_png(shot_path, SCREEN_WIDTH, 2 * SCREEN_HEIGHT, shot, error) || !read_png(top_path, SCREEN_WIDTH, SCREEN_HEIGHT, top, error)) {
        complain("screencheck", error);
        return 2;
    }
    const Picture shot_top = crop(shot, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    std::optional<Excuses> excuses;
    if (!read_excuses(excused_path, shot_top, top, excuses)) return 2;
    if (!diff_path.empty() && !write_png(diff_path, difference_picture(top, shot_top), error)) {
        complain("screencheck", error);
        return 2;
    }
    const u32 pixels = SCREEN_WIDTH * SCREEN_HEIGHT - (excuses ? excuses->total() : 0), exact = exact_pixels(shot_top, top);
    const double share = 100.0 * exact / pixels;
    std::printf("%s: top: %.2f%% of pixels exact (%u of %u%s)\n", name.c_str(), share, exact, pixels,
                excuses ? ("; " + excuses->text()).c_str() : "");
    std::vector<std::string> faults;
    if (!text.empty()) {
        std::vector<std::string> lines;
        if (!read_text(crop(shot, 0, SCREEN_HEIGHT, SCREEN_WIDTH, SCREEN_HEIGHT), lines, error))
            faults.push_back("bottom screen: " + error);
        else if (lines.empty() || lines.back() != text)
            faults.push_back("melonDS's bottom screen ends with \"" + (lines.empty() ? std::string() : lines.back()) + "\", not \"" +
                             shown(text) + "\": the screenshot shows another scene");
    }
    if (!min_exact_text.empty() && share < min_exact) {
        char line[80];
        std::snprintf(line, sizeof line, "%.2f%% of the top screen exact, under the floor of %.2f%%", share, min_exact);
        faults.push_back(line);
    }
    return verdict(name, faults);
}

int check(int argc, char** argv) {
    std::string melonds_path, min_exact_text, grab_path, top_path, bottom_path, shot_path, pc_shot_path, view;
    Limits limits;
    CLI::App app{"screencheck: compares the emulator's screens (an X window dump of its window at +0+0) with the PC build's PNGs"};
    auto* grab_option = app.add_option("--grab", grab_path, "xwd -root dump of the emulator's screen")->option_text("FILE");
    auto* top_option = app.add_option("--top", top_path, "The PC build's top.png")->option_text("FILE");
    auto* bottom_option = app.add_option("--bottom", bottom_path, "The PC build's bottom.png")->option_text("FILE");
    auto* shot_option = app.add_option("--shot", shot_path, "The screenshot the handheld saved")->option_text("FILE");
    auto* pc_shot_option = app.add_option("--pc-shot", pc_shot_path, "The PC build's shot.bmp")->option_text("FILE");
    auto* melonds_option = app.add_option("--melonds", melonds_path, "melonDS's screenshot, both screens stacked (256 x 384 PNG)")->option_text("FILE");
    auto* min_exact_option = app.add_option("--min-exact", min_exact_text,
                   "With --melonds or --scene: the smallest share of exact top-screen pixels, from 0 to 100")->option_text("PERCENT");
    std::string scene_path, text, diff_path;
    auto* scene_option = app.add_option("--scene", scene_path,
                   "melonDS's screenshot of one generated test scene (256 x 384 PNG), compared with --top exactly")->option_text("FILE");
    auto* text_option = app.add_option("--text", text,
                   "With --scene: the last line melonDS's bottom screen must show (the scene's 'seed N')")->option_text("LINE");
    auto* diff_option = app.add_option("--diff", diff_path,
                   "With --scene: also write PC | melonDS | differences (yellow 1 step, red more) as a PNG")->option_text("FILE");
    std::string excused_path;
    auto* excused_option = app.add_option("--excused", excused_path,
                   "With --melonds or --scene: the PC build's map of pixels where melonDS is known to draw otherwise "
                   "than the handheld (blockworld --excused); the differing pixels it marks are counted apart")->option_text("FILE");
    grab_option->needs(top_option, bottom_option)->excludes(shot_option, melonds_option, scene_option, excused_option);
    shot_option->excludes(excused_option);
    melonds_option->needs(top_option, bottom_option, min_exact_option)->excludes(shot_option, scene_option);
    scene_option->needs(top_option)->excludes(shot_option, bottom_option);
    text_option->needs(scene_option);
    diff_option->needs(scene_option);
    shot_option->needs(pc_shot_option);
    pc_shot_option->needs(shot_option);
    app.add_option("--name", view, "Name of the view, at the start of every output line")->required()->option_text("VIEW");
    std::string disagree_text, median_text;
    app.add_option("--max-disagree", disagree_text,
                   "Largest share of top-screen pixels that may be rear plane in one picture and geometry in the other, "
                   "from 0 to 100 (default 1)")
        ->option_text("PERCENT");
    app.add_option("--max-interior-median", median_text,
                   "Largest median colour difference inside polygons, in 5-bit steps from 0 to 31 (default 8)")
        ->option_text("STEPS");
    if (const int status = parse_command_line(app, argc, argv, "screencheck"); status >= 0) return status;
    if (!read_limits(app, disagree_text, median_text, limits)) return 2;
    const std::string name = shown(view);
    if (!shot_path.empty()) return check_shots(name, shot_path, pc_shot_path, limits);
    if (!scene_path.empty()) return check_scene(name, scene_path, top_path, text, min_exact_text, diff_path, excused_path);
    if (!min_exact_text.empty() && melonds_path.empty()) {
        complain("screencheck", "--min-exact goes with --melonds or --scene (see --help)");
        return 2;
    }
    if (!melonds_path.empty()) {
        double min_exact = 0;
        if (!parse_decimal(min_exact_text, 100.0, min_exact)) {
            complain("screencheck", "--min-exact: expected a percentage from 0 to 100, such as 72.5, not '" + shown(min_exact_text) + "' (see --help)");
            return 2;
        }
        Picture shot, top, bottom;
        std::string error;
        if (!read_png(melonds_path, SCREEN_WIDTH, 2 * SCREEN_HEIGHT, shot, error) ||
            !read_png(top_path, SCREEN_WIDTH, SCREEN_HEIGHT, top, error) || !read_png(bottom_path, SCREEN_WIDTH, SCREEN_HEIGHT, bottom, error)) {
            complain("screencheck", error);
            return 2;
        }
        const Picture shot_top = crop(shot, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        std::optional<Excuses> excuses;
        if (!read_excuses(excused_path, shot_top, top, excuses)) return 2;
        std::vector<std::string> faults;
        check_melonds_top(name, shot_top, top, excuses ? &*excuses : nullptr, min_exact, faults);
        check_bottom(name, crop(shot, 0, SCREEN_HEIGHT, SCREEN_WIDTH, SCREEN_HEIGHT), bottom, bottom_path, faults);
        return verdict(name, faults);
    }
    if (grab_path.empty()) {
        complain("screencheck", "give --grab, --top and --bottom, --melonds, --top, --bottom and --min-exact, --scene and --top, "
                                "or --shot and --pc-shot");
        return 2;
    }

    Picture grab, top, bottom;
    std::string error;
    if (!read_xwd(grab_path, SCREEN_WIDTH, 2 * SCREEN_HEIGHT, grab, error) ||
        !read_png(top_path, SCREEN_WIDTH, SCREEN_HEIGHT, top, error) || !read_png(bottom_path, SCREEN_WIDTH, SCREEN_HEIGHT, bottom, error)) {
        complain("screencheck", error);
        return 2;
    }

    std::vector<std::string> faults;
    check_top(name, crop(grab, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), top, limits, faults);
    check_bottom(name, crop(grab, 0, SCREEN_HEIGHT, SCREEN_WIDTH, SCREEN_HEIGHT), bottom, bottom_path, faults);
    return verdict(name, faults);
}
}

int screencheck_main(int argc, char** argv) { return guarded_run("screencheck", 2, check, argc, argv); }

// What the ROM tools say: every message one line, whatever the user typed
// (paths and values with line breaks, long names, CLI11's own errors), and
// every numeric option refusing anything but plain digits (nan, inf, hex
// floats, exponents, signs).
#include <filesystem>

#include "tests/picture_support.h"
#include "tests/support.h"
#include "tests/tool_support.h"
#include "tools/ndsrom/tools.h"

namespace fs = std::filesystem;

namespace {
class RomToolMessages : public RomToolFolder {
protected:
    void SetUp() override {
        RomToolFolder::SetUp();
        Picture top = filled(SCREEN_WIDTH, SCREEN_HEIGHT, REAR);
        fill(top, 40, 30, 100, 80, GREY);
        const Picture bottom = console({"0", "60"});
        write_file(dir + "/grab.xwd", xwd_file(x_screen(top, bottom)));
        write_png5(dir + "/top.png", top);
        write_png5(dir + "/bottom.png", bottom);
    }
    std::vector<std::string> check_args(const std::string& grab, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"--grab", grab, "--top", dir + "/top.png", "--bottom", dir + "/bottom.png", "--name", "v"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

struct Case {
    int (*main)(int, char**);
    std::vector<std::string> args;
    int status;
    std::string message;   // the start of the one line on standard error
};

void expect_one_line(const Case& c) {
    const ToolRun r = run_tool(c.main, c.args);
    std::string shown_args;
    for (const std::string& a : c.args) shown_args += "[" + a + "]";
    EXPECT_EQ(r.status, c.status) << shown_args << ": " << r.err;
    EXPECT_EQ(line_count(r.err), 1) << shown_args << ": " << r.err;
    EXPECT_TRUE(r.err.starts_with(c.message)) << shown_args << ":\n" << r.err << "expected:\n" << c.message;
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(), [](char ch) { return u8(ch) < 0x20 && ch != '\n'; }), 0) << r.err;
}
}

TEST_F(RomToolMessages, UserTextIsQuotedOnOneLine) {
    const std::string broken = dir + "/a\nb", long_name = dir + "/" + std::string(200, 'x');
    const std::string broken_shown = dir + "/a\\nb";
    const std::vector<Case> cases = {
        {ndspack_main, pack_args(broken, "0x02000000", dir + "/o"), 2, "ndspack: " + broken_shown + ": cannot read the ARM9 binary: "},
        {ndspack_main, pack_args(dir + "/arm9.bin", "0x02000000", broken + "/o"), 1, "ndspack: " + broken_shown + "/o: cannot write: "},
        {ndspack_main, pack_args(dir + "/arm9.bin", "0x0200\n0000", dir + "/o"), 2, "ndspack: --arm9-load 0x0200\\n0000: expected"},
        {ndspack_main, pack_args(long_name, "0x02000000", dir + "/o"), 2, "ndspack: " + (dir + "/" + std::string(200, 'x')).substr(0, 100) + "...: "},
        {ndspack_main, {"--title", "TITLE\nTOO LONG FOR IT"}, 2, "ndspack: "},
        {ndspack_main, {"--what\nnow"}, 2, "ndspack: "},
        {keytable_main, {broken, "150", dir + "/o"}, 2, "keytable: " + broken_shown + ": cannot read the key script: "},
        {keytable_main, {dir + "/keys.txt", "15\n0", dir + "/o"}, 2, "keytable: FRAMES '15\\n0' is not"},
        {keytable_main, {dir + "/keys.txt", "150", broken + "/o"}, 1, "keytable: " + broken_shown + "/o: cannot write: "},
        {keytable_main, {"a\nb"}, 2, "keytable: usage: "},
        {screencheck_main, check_args(broken), 2, "screencheck: " + broken_shown + ": cannot read the XWD file: "},
        {screencheck_main, {"--grab", dir + "/grab.xwd", "--top", dir + "/top.png", "--bottom", broken, "--name", "v"}, 2, "screencheck: " + broken_shown + ": cannot read the PNG: "},
        {screencheck_main, check_args(dir + "/grab.xwd", {"extra\nargument"}), 2, "screencheck: "},
        {screencheck_main, {"--shot", broken, "--pc-shot", broken, "--name", "v"}, 2, "screencheck: " + broken_shown + ": cannot read the screenshot: "},
    };
    for (const Case& c : cases) expect_one_line(c);
    fs::create_directory(broken);
    write_file(broken + "/keys.txt", "0-4294967296 L\n");
    expect_one_line({keytable_main, {broken + "/keys.txt", "150", dir + "/o"}, 2,
                     "keytable: " + broken_shown + "/keys.txt: pass 4294967296 does not fit 32 bits"});
    EXPECT_FALSE(fs::exists(dir + "/o"));
}

TEST_F(RomToolMessages, TheViewNameStartsEveryLineOfTheReport) {
    const ToolRun r = run_tool(screencheck_main, {"--grab", dir + "/grab.xwd", "--top", dir + "/top.png", "--bottom", dir + "/bottom.png",
                                                  "--name", "left\nright"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream lines(r.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); count++) EXPECT_TRUE(line.starts_with("left\\nright: ")) << line;
    EXPECT_GE(count, 5) << r.out;
}

TEST_F(RomToolMessages, NumbersArePlainDigits) {
    const std::vector<std::string> refused = {"nan", "-nan", "NaN", "inf", "-inf", "infinity", "0x1p3", "1e1", "-1", "+1", " 1", "1 ", "", "."};
    for (const std::string& value : refused) {
        const std::string quoted = "'" + value + "'";
        const std::vector<Case> cases = {
            {screencheck_main, check_args(dir + "/grab.xwd", {"--max-disagree", value}), 2,
             "screencheck: --max-disagree: expected a percentage from 0 to 100, such as 1.5, not " + quoted},
            {screencheck_main, check_args(dir + "/grab.xwd", {"--max-interior-median", value}), 2,
             "screencheck: --max-interior-median: expected a whole number from 0 to 31, not " + quoted},
            {screencheck_main, {"--melonds", dir + "/shot.png", "--top", dir + "/top.png", "--bottom", dir + "/bottom.png", "--name", "v",
                                "--min-exact", value}, 2,
             "screencheck: --min-exact: expected a percentage from 0 to 100, such as 72.5, not " + quoted},
            {keytable_main, {dir + "/keys.txt", value, dir + "/o"}, 2, "keytable: FRAMES " + quoted + " is not a whole number"},
            {ndspack_main, pack_args(dir + "/arm9.bin", value, dir + "/o"), 2, "ndspack: --arm9-load " + value + ": expected a 32-bit address"},
        };
        for (const Case& c : cases) expect_one_line(c);
    }
    // The bounds themselves, and past them.
    const std::vector<Case> bounds = {
        {screencheck_main, check_args(dir + "/grab.xwd", {"--max-disagree", "100.5"}), 2, "screencheck: --max-disagree: "},
        {screencheck_main, check_args(dir + "/grab.xwd", {"--max-interior-median", "32"}), 2, "screencheck: --max-interior-median: "},
    };
    for (const Case& c : bounds) expect_one_line(c);
    for (const char* value : {"100", "0", "0.5", ".5", "7."}) {
        const ToolRun r = run_tool(screencheck_main, check_args(dir + "/grab.xwd", {"--max-disagree", value, "--max-interior-median", "31"}));
        EXPECT_EQ(r.status, 0) << value << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir + "/o"));
}

// Whole runs of the program through the blockworld binary: the frame-rate
// transcript, the buttons as the frames show them, the words of a frame,
// reproducibility, and what a user gets for bad input.
#include <sys/stat.h>

#include "tests/support.h"

namespace {
constexpr u32 SWAP_BUFFERS = 0x04000540, MTX_MULT_4x3 = 0x04000464, COLOR = 0x04000480, MTX_IDENTITY = 0x04000454;

struct BlockworldRun {
    std::string dir = make_temp_dir();
    RunResult result;
    // The 24 rows of the bottom screen, without the empty ones below the text.
    std::vector<std::string> console() const {
        auto rows = read_lines(dir + "/c.txt");
        EXPECT_EQ(rows.size(), 24u);
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
};

BlockworldRun run(const std::vector<std::string>& args, const std::string& keys = "") {
    BlockworldRun r;
    std::vector<std::string> all = {"--headless", "--console", "c.txt"};
    if (!keys.empty()) {
        write_file(r.dir + "/k.txt", keys);
        all.insert(all.end(), {"--keys", "k.txt"});
    }
    all.insert(all.end(), args.begin(), args.end());
    r.result = run_blockworld(all, r.dir);
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    return r;
}

// The trace split into frames at each flush: the words from one flush to the next.
std::vector<std::vector<Write3d>> frames_of(const std::string& trace_path) {
    std::vector<std::vector<Write3d>> frames(1);
    for (const std::string& line : read_lines(trace_path)) {
        const u32 addr = u32(std::stoul(line.substr(0, 8), nullptr, 16));
        frames.back().push_back({addr, u32(std::stoul(line.substr(9), nullptr, 16))});
        if (addr == SWAP_BUFFERS) frames.emplace_back();
    }
    return frames;
}

std::vector<u32> camera_words(const std::vector<Write3d>& frame) {
    std::vector<u32> words;
    for (const Write3d& w : frame)
        if (w.addr == MTX_MULT_4x3) words.push_back(w.value);
    return words;
}
}

TEST(FrameRate, TranscriptOfTheBottomScreen) {
    struct Case { const char* name; std::vector<std::string> args; std::string keys; std::vector<std::string> lines; };
    const Case cases[] = {
        // The first wait ends at blank 2 (the start-up's flush takes blank 1): 61 - 2.
        {"full speed", {"--frames", "200"}, "", {"0", "59", "60", "60"}},
        // Samples of 0 before the first pass gets to print; the first line is still 0.
        {"start-up of 131 blanks", {"--frames", "200", "--stall", "0:130"}, "", {"0", "49", "60", "60"}},
        // The samples taken during a long pass replace one another; the last covered none of it.
        {"a pass of 131 blanks", {"--frames", "200", "--stall", "100:130"}, "", {"0", "59", "0", "9", "60"}},
        // Each screenshot holds its pass up for one blank; one per press however long START is down.
        {"START held", {"--frames", "240"}, "1-179 START\n", {"0", "58", "60", "60", "60"}},
        {"START pressed three times", {"--frames", "240"}, "1 START\n3 START\n5 START\n", {"0", "56", "60", "60", "60"}},
    };
    for (const Case& c : cases) {
        const BlockworldRun r = run(c.args, c.keys);
        EXPECT_EQ(r.console(), c.lines) << c.name;
        EXPECT_EQ(r.result.out, [&] {
            std::string s;
            for (const auto& l : c.lines) s += l + "\n";
            return s;
        }()) << c.name << ": each printed line is echoed";
    }
}

TEST(FrameRate, ColumnScrollsOnceTheScreenIsFull) {
    // 30 samples after the first line: the screen shows the 23 latest above an empty row.
    const BlockworldRun r = run({"--frames", "1860"});
    const auto lines = read_lines(r.dir + "/c.txt");
    ASSERT_EQ(lines.size(), 24u);
    for (int y = 0; y < 23; y++) EXPECT_EQ(lines[size_t(y)], "60") << y;
    EXPECT_EQ(lines[23], "");
}

TEST(Frames, EveryFrameIsTheSameSixteenThousandFiveHundredNinetySixWords) {
    const BlockworldRun r = run({"--frames", "4", "--trace", "t.txt"});
    const auto frames = frames_of(r.dir + "/t.txt");
    // Start-up ends with glInit's flush; then one frame a pass, passes 0 to 3 and
    // nothing of a fifth (the words after the last flush: none).
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_TRUE(frames[5].empty()) << frames[5].size() << " words after pass 3's flush";
    for (size_t f = 2; f < 5; f++) {
        ASSERT_EQ(frames[f].size(), 16596u) << "frame " << f;
        EXPECT_EQ(frames[f][0], (Write3d{COLOR, 0x3DEF}));
        EXPECT_EQ(frames[f][1], (Write3d{MTX_IDENTITY, 0}));
        EXPECT_EQ(frames[f].back(), (Write3d{SWAP_BUFFERS, 0}));
    }
}

TEST(Frames, ButtonsActOnTheNextFrame) {
    struct State { int32 x, z, heading; };
    struct Case { const char* name; std::string keys; int frames; std::vector<std::pair<int, State>> expect; };
    const Case cases[] = {
        {"UP then nothing", "0 UP\n", 3, {{0, {0, 0, 90}}, {1, {0, -512, 90}}, {2, {0, -512, 90}}}},
        {"UP and X move once", "0 UP+X\n", 2, {{1, {0, -512, 90}}}},
        {"DOWN, B; LEFT, Y; RIGHT, A", "0 B\n1 Y\n2 A+RIGHT\n3 DOWN\n", 5, {{1, {0, 512, 90}}, {2, {-512, 512, 90}}, {3, {0, 512, 90}}, {4, {0, 1024, 90}}}},
        {"opposites cancel", "0-1 UP+DOWN+LEFT+A\n2 X+B+Y+RIGHT\n", 4, {{3, {0, 0, 90}}}},
        {"UP and RIGHT together", "0-1 UP+RIGHT\n", 3, {{2, {1024, -1024, 90}}}},
        {"L and R cancel", "0-4 L+R+SELECT\n", 6, {{5, {0, 0, 90}}}},
        {"L turns, 360 wraps to 0", "0-271 L\n", 273, {{1, {0, 0, 91}}, {270, {0, 0, 360}}, {272, {0, 0, 1}}}},
        {"R turns, 0 wraps to 360", "0-91 R\n", 93, {{90, {0, 0, 0}}, {92, {0, 0, 359}}}},
    };
    for (const Case& c : cases) {
        const BlockworldRun r = run({"--frames", std::to_string(c.frames), "--trace", "t.txt"}, c.keys);
        const auto frames = frames_of(r.dir + "/t.txt");
        for (const auto& [frame, s] : c.expect) {
            // frames[0] is the start-up; pass k's frame is frames[k + 1].
            ASSERT_LT(size_t(frame + 1), frames.size()) << c.name;
            EXPECT_TRUE(is_view(camera_words(frames[size_t(frame + 1)]), s.x, s.z, s.heading))
                << c.name << ", frame " << frame;
        }
    }
}

TEST(Runs, AreReproducibleByteForByte) {
    const std::string keys = "0-40 L+UP\n41-60 RIGHT\n50 START\n";
    const BlockworldRun a = run({"--frames", "90", "--trace", "t.txt", "--png", "png"}, keys);
    const BlockworldRun b = run({"--frames", "90", "--trace", "t.txt", "--png", "png"}, keys);
    for (const char* file : {"/t.txt", "/c.txt", "/png/top.png", "/png/bottom.png", "/card/shot.bmp"}) {
        const std::string first = read_file(a.dir + file);
        EXPECT_FALSE(first.empty()) << file;
        EXPECT_TRUE(first == read_file(b.dir + file)) << file;
    }
}

TEST(Runs, BadInputIsOneLineAndAnExitStatus) {
    struct Case { const char* name; std::vector<std::string> args; std::string keys; int status; std::string message; };
    const Case cases[] = {
        {"unknown option", {"--frobnicate"}, "", 2, "frobnicate"},
        {"bad number", {"--headless", "--frames", "ten"}, "", 2, "--frames"},
        {"zero frames", {"--headless", "--frames", "0"}, "", 2, "--frames"},
        {"bad clock", {"--frames", "1", "--clock", "sundial"}, "", 2, "--clock"},
        {"bad stall", {"--frames", "1", "--stall", "5"}, "", 2, "--stall 5"},
        {"png-every without png", {"--frames", "1", "--png-every", "2"}, "", 2, "--png"},
        {"missing key script", {"--frames", "1", "--keys", "nope.txt"}, "", 2, "nope.txt: cannot read"},
        {"key script is a folder", {"--frames", "1", "--keys", "."}, "", 2, ".: cannot read the key script: it is a folder"},
        {"bad key script line", {"--frames", "1", "--keys", "k.txt"}, "# buttons\n0 UP\n\n4-2 A\n", 2, "k.txt:4: pass range '4-2' ends before it starts"},
        {"unknown button", {"--frames", "1", "--keys", "k.txt"}, "3 UP+JUMP\n", 2, "k.txt:1: unknown button 'JUMP'"},
        {"missing buttons", {"--frames", "1", "--keys", "k.txt"}, "3\n", 2, "k.txt:1: expected"},
        {"trace not writable", {"--frames", "1", "--trace", "no/such/dir/t.txt"}, "", 1, "trace file"},
        {"console not writable", {"--frames", "1", "--console", "no/such/c.txt"}, "", 1, "console file"},
        {"card is a file", {"--frames", "1", "--card", "k.txt"}, "x", 1, "not a folder"},
        {"window with frames", {"--window", "--frames", "5"}, "", 2, "--window"},
        // Numbers mean what they say: decimal digits within the option's range.
        {"rate not a number", {"--frames", "1", "--blank-rate", "nan"}, "", 2, "--blank-rate: expected a rate"},
        {"rate infinite", {"--frames", "1", "--blank-rate", "inf"}, "", 2, "--blank-rate"},
        {"rate zero", {"--frames", "1", "--blank-rate", "0"}, "", 2, "--blank-rate"},
        {"rate negative", {"--frames", "1", "--blank-rate", "-60"}, "", 2, "--blank-rate"},
        {"rate in hex", {"--frames", "1", "--blank-rate", "0x3C"}, "", 2, "--blank-rate"},
        {"frames in hex", {"--frames", "0x10"}, "", 2, "--frames: expected a whole number from 1 to 1099511627776, not '0x10'"},
        {"frames with a sign", {"--frames", "+5"}, "", 2, "--frames"},
        {"frames past the longest run", {"--frames", "1099511627777"}, "", 2, "--frames"},
        {"scale in hex", {"--frames", "1", "--scale", "0x2"}, "", 2, "--scale"},
        {"stall with a sign", {"--frames", "1", "--stall", "1:+2"}, "", 2, "--stall 1:+2"},
        {"stall with a space", {"--frames", "1", "--stall", " 1:2"}, "", 2, "--stall  1:2"},
        {"empty file name", {"--frames", "1", "--trace", ""}, "", 2, "--trace: expected a name"},
        // An empty "--name=" is an empty value, never the argument after it.
        {"empty name with =", {"--trace=", "--headless", "--frames", "5"}, "", 2, "--trace: expected a name, not ''"},
        {"empty number with =", {"--frames=", "--headless"}, "", 2, "--frames: expected a whole number from 1 to 1099511627776, not ''"},
        {"empty scale with =", {"--scale=", "3", "--frames", "1"}, "", 2, "argument was not expected: 3"},
        {"pass past the longest run", {"--frames", "1", "--keys", "k.txt"}, "1099511627777 A\n", 2, "k.txt:1: bad pass range '1099511627777'"},
        // Input files are read whole, within a limit, whatever the front end.
        {"endless key script", {"--frames", "1", "--keys", "/dev/zero"}, "", 2, "/dev/zero: cannot read the key script: larger than 1 MB"},
        {"endless keymap", {"--frames", "1", "--keymap", "/dev/zero"}, "", 2, "/dev/zero: cannot read the keymap: larger than 1 MB"},
        {"unreadable key script", {"--frames", "1", "--keys", "/proc/self/mem"}, "", 2, "/proc/self/mem: cannot read the key script: Input/output error"},
        {"missing keymap, headless", {"--frames", "1", "--keymap", "nope.map"}, "", 2, "nope.map: cannot read the keymap"},
        {"bad keymap, headless", {"--frames", "1", "--keymap", "k.txt"}, "NoSuchKey A\n", 2, "k.txt:1: unknown key 'NoSuchKey'"},
        {"missing key script, window", {"--window", "--keys", "nope.txt"}, "", 2, "nope.txt: cannot read the key script"},
        // Messages quote user input escaped and cut.
        {"control characters", {"--frames", "1", "--keys", "k.txt"}, "0 A+\x1b[2J\n", 2, "k.txt:1: a control character (\\x1B) in the line"},
        {"a long button name", {"--frames", "1", "--keys", "k.txt"}, "0 " + std::string(5000, 'Q') + "\n", 2, "unknown button 'QQQQ"},
        {"the tour, failing", {"--headless", "--trace", "/dev/full"}, "", 1, "/dev/full: cannot write: No space left on device"},
        {"a file name with a newline", {"--frames", "1", "--keys", "a\nb"}, "", 2, "a\\nb: cannot read the key script"},
    };
    for (const Case& c : cases) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/k.txt", c.keys);
        const RunResult r = run_blockworld(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_LT(r.err.size(), 300u) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
        struct stat st {};
        EXPECT_NE(stat((dir + "/t.txt").c_str(), &st), 0) << c.name << ": nothing half-written";
    }
}

TEST(Runs, HelpListsTheOptions) {
    const RunResult r = run_blockworld({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--headless", "--frames", "--clock", "--keys", "--trace", "--console", "--card", "--png"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(RealTime, TheHandlerArrivesOnItsOwnClock) {
    // 59.8261 blanks a second on the real-time clock; about 2.3 seconds.
    const BlockworldRun r = run({"--frames", "140", "--clock", "real", "--png", "png"});
    const auto lines = r.console();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0");
    for (const std::string& line : lines) EXPECT_LE(std::stoi(line), 60) << line;
    EXPECT_FALSE(read_file(r.dir + "/png/top.png").empty());
}

TEST(Runs, PngEveryNthFrame) {
    const BlockworldRun r = run({"--frames", "11", "--png", "png", "--png-every", "5"});
    for (const char* name : {"000000-top.png", "000005-bottom.png", "000010-top.png", "top.png", "bottom.png"})
        EXPECT_EQ(read_png(r.dir + "/png/" + name).width, 256) << name;
    EXPECT_EQ(read_png(r.dir + "/png/000004-top.png").width, 0);
    // The last numbered frame is the last frame shown.
    EXPECT_EQ(read_file(r.dir + "/png/000010-top.png"), read_file(r.dir + "/png/top.png"));
}

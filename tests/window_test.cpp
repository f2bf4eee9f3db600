// The real window under a virtual X server (Xvfb): keys pressed with
// xdotool, the window's picture grabbed with ImageMagick's import. It checks
// what a user sees (rear plane and blocks on top, the frame-rate console
// below, at scale 2 without smoothing), that the buttons reach the program
// (a held shoulder turns the camera, START writes card/shot.bmp showing what
// the window shows, a keymap replaces the default keys), F12's PNGs, and that
// Escape ends the run with status 0. Skipped when Xvfb, xdotool or import is
// missing. The gamepads' test runs the window in this process, with SDL's
// virtual pads plugged in and out while it runs.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support.h"

#if BLOCKWORLD_WINDOW
#include <SDL.h>

#include <bit>
#include <functional>

#include "platform/pc/frontend/keyscript.h"
#include "platform/pc/frontend/window.h"
#include "platform/platform.h"
#endif

extern char** environ;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool INSTRUMENTED = true;
#else
constexpr bool INSTRUMENTED = false;
#endif

namespace {
using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

constexpr int SCALE = 2;
constexpr int TOP_W = 256, TOP_H = 192;

// The full path of a program on PATH, or "" when there is none.
std::string find_tool(const std::string& tool) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t colon = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, colon - start) + "/" + tool;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return "";
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Polls until the condition holds or the time is up.
template <typename F>
bool eventually(Ms timeout, F condition) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// A child process with DISPLAY set, its output in files; killed and reaped
// when it goes out of scope, whatever path the test took.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& display, const std::string& dir, int extra_fd = -1) {
        out_path_ = dir + "/.child-out-" + std::to_string(serial_++);
        err_path_ = out_path_ + "-err";
        // Everything exec needs is made before fork: the child only calls async-signal-safe functions.
        std::vector<std::string> env_strings = {"DISPLAY=" + display};
        for (char** e = environ; *e; e++)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) env_strings.push_back(*e);
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
            if (extra_fd >= 0) fcntl(extra_fd, F_SETFD, 0);   // handed on through exec
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out);
        close(err);
    }
    ~Child() {
        if (pid_ > 0 && status_ < 0) {   // asked first (Xvfb cleans up its socket), then made to
            kill(pid_, SIGTERM);
            if (wait_exit(3s) < 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        std::remove(out_path_.c_str());
        std::remove(err_path_.c_str());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status (128 + signal when killed by one), or -1 if still running after the timeout.
    int wait_exit(Ms timeout) {
        eventually(timeout, [this] {
            int status = 0;
            if (status_ < 0 && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_ >= 0 || pid_ <= 0;
        });
        return status_;
    }
    void signal(int number) const { kill(pid_, number); }
    std::string out() const { return read_file(out_path_); }
    std::string err() const { return read_file(err_path_); }

private:
    static inline int serial_ = 0;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string out_path_, err_path_;
};

// A virtual X server on a display number it picks itself, stopped at the end.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        child_ = std::make_unique<Child>(
            std::vector<std::string>{find_tool("Xvfb"), "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x1300x24", "-nolisten", "tcp"},
            ":0", make_temp_dir(), fds[1]);
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    const std::string& display() const { return display_; }

private:
    std::string display_;
    std::unique_ptr<Child> child_;
};

struct Rgb {
    u8 r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<u8> rgb;
    Rgb at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Pixel (x, y) of a screen at scale 2, or SCALE_NOW (top screen: 0, bottom screen: 1).
    Rgb screen(int which, int x, int y, int scale_now = SCALE) const {
        return at(scale_now * x, scale_now * (y + which * TOP_H));
    }
    // Screen pixels that are not solid squares of SCALE_NOW x SCALE_NOW window pixels.
    int unscaled(int scale_now) const {
        int n = 0;
        for (int y = 0; y + scale_now <= height; y += scale_now)
            for (int x = 0; x + scale_now <= width; x += scale_now)
                for (int k = 0; k < scale_now * scale_now; k++)
                    if (!(at(x + k % scale_now, y + k / scale_now) == at(x, y))) {
                        n++;
                        break;
                    }
        return n;
    }
};

bool read_png(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

constexpr Rgb REAR_PLANE = {132, 132, 255};   // rgb (16, 16, 31) widened as v << 3 | v >> 2

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (find_tool(tool).empty()) {
                skip_reason_ = std::string(tool) + " is not installed (./test.sh installs it)";
                return;
            }
        xvfb_ = new Xvfb;
        if (xvfb_->display().empty()) skip_reason_ = "Xvfb did not start";
    }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override {
        if (skip_reason_.empty()) return;
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << skip_reason_ << " (CI=true: a missing tool is a failure)";
        GTEST_SKIP() << skip_reason_;
    }

    // Runs a tool on the display; its standard output, or "" with a failure recorded.
    std::string tool(const std::vector<std::string>& args, Ms timeout = 30s) {
        std::vector<std::string> argv = args;
        argv[0] = find_tool(argv[0]);
        Child child(argv, xvfb_->display(), dir);
        const int status = child.wait_exit(timeout);
        if (status != 0) {
            ADD_FAILURE() << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": status " << status << ": " << child.err();
            return "";
        }
        return child.out();
    }

    std::unique_ptr<Child> start_blockworld(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {BLOCKWORLD_BIN, "--window", "--card", "card", "--scale", std::to_string(SCALE)};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<Child>(argv, xvfb_->display(), dir);
    }

    // The window's id once it is mapped, focused for the keys to come.
    std::string find_window() {
        std::string id = tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "blockworld"}, 60s);
        id = id.substr(0, id.find('\n'));
        if (!id.empty()) tool({"xdotool", "windowfocus", "--sync", id}, 20s);
        return id;
    }

    Picture grab(const std::string& window) {
        const std::string path = dir + "/grab.png";
        std::remove(path.c_str());
        tool({"import", "-window", window, "PNG24:" + path});
        Picture picture;
        EXPECT_TRUE(read_png(path, picture)) << "cannot decode the grab";
        return picture;
    }

    void key(const std::string& action, const std::string& name) { tool({"xdotool", action, name}); }

    const std::string& display() const { return xvfb_->display(); }

    std::string dir = make_temp_dir();

private:
    static inline Xvfb* xvfb_ = nullptr;
    static inline std::string skip_reason_;
};

int count_top(const Picture& p, bool (*test)(Rgb)) {
    int n = 0;
    for (int y = 0; y < TOP_H; y++)
        for (int x = 0; x < TOP_W; x++) n += test(p.screen(0, x, y));
    return n;
}

int top_differences(const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = 0; y < TOP_H; y++)
        for (int x = 0; x < TOP_W; x++) n += !(a.screen(0, x, y) == b.screen(0, x, y));
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
}

TEST(WindowNoDisplay, WindowWithoutDisplayIsAUsageError) {
    const RunResult r = run_blockworld({"--window"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(WindowTest, ShowsTheScreensTakesKeysAndEnds) {
    auto blockworld = start_blockworld({});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << blockworld->err();

    // The first frames: wait for the rear plane and the coloured blocks on the
    // top screen and the frame-rate console's white text on the bottom one (a
    // slow start, as under the thread sanitizer, may show a frame or two before
    // the program has drawn them).
    auto white_text = [](const Picture& p) {
        int n = 0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < TOP_W; x++) n += p.screen(1, x, y) == Rgb{255, 255, 255};
        return n;
    };
    Picture first;
    ASSERT_TRUE(eventually(30s, [&] {
        first = grab(window);
        return first.width == 2 * TOP_W && first.height == 4 * TOP_H &&
               count_top(first, [](Rgb c) { return c == REAR_PLANE; }) > TOP_W * TOP_H / 5 &&
               count_top(first, [](Rgb c) { return !(c == REAR_PLANE) && (c.r != c.g || c.g != c.b); }) >
                   TOP_W * TOP_H / 10 &&
               white_text(first) > 10;
    })) << "picture " << first.width << "x" << first.height << " without the rear plane, coloured blocks and the console; "
        << blockworld->err();
    EXPECT_EQ(first.unscaled(2), 0) << "nearest neighbour: each screen pixel is a solid 2 x 2 square";
    int black = 0;   // the frame-rate console: white on black
    for (int y = 0; y < TOP_H; y++)
        for (int x = 0; x < TOP_W; x++) black += first.screen(1, x, y) == Rgb{0, 0, 0};
    EXPECT_GT(black, TOP_W * TOP_H * 9 / 10);

    // A shoulder held for a second turns the camera.
    key("keydown", "q");
    std::this_thread::sleep_for(1s);
    key("keyup", "q");
    std::this_thread::sleep_for(300ms);
    const Picture turned = grab(window);
    EXPECT_GT(top_differences(first, turned), TOP_W * TOP_H / 20) << "holding Q changed too little";

    // START (a tap) writes the screenshot: the window's top screen at 5-bit precision.
    key("key", "Return");
    const std::string shot_path = dir + "/card/shot.bmp";
    ASSERT_TRUE(eventually(20s, [&] { return file_exists(shot_path); })) << blockworld->err();
    const std::string bmp = read_file(shot_path);
    ASSERT_EQ(bmp.size(), 54u + TOP_W * TOP_H * 3);
    const Picture shown = grab(window);
    int mismatches = 0;
    for (int y = 0; y < TOP_H; y++)
        for (int x = 0; x < TOP_W; x++) {
            const size_t i = 54 + (size_t(TOP_H - 1 - y) * TOP_W + size_t(x)) * 3;   // bottom row first, blue green red
            const Rgb c = shown.screen(0, x, y);
            mismatches += u8(bmp[i + 2]) >> 3 != c.r >> 3 || u8(bmp[i + 1]) >> 3 != c.g >> 3 || u8(bmp[i]) >> 3 != c.b >> 3;
        }
    EXPECT_EQ(mismatches, 0) << "shot.bmp differs from the window's top screen";

    // F12: both screens as PNG beside the card folder, exactly as shown just before or just after
    // (the bottom screen's frame rate may change in between).
    const Picture before_f12 = grab(window);
    key("key", "F12");
    const std::string top_png = dir + "/blockworld-screen-001-top.png", bottom_png = dir + "/blockworld-screen-001-bottom.png";
    ASSERT_TRUE(eventually(20s, [&] { return file_exists(top_png) && file_exists(bottom_png); })) << blockworld->err();
    Picture top, bottom;
    ASSERT_TRUE(read_png(top_png, top));
    ASSERT_TRUE(read_png(bottom_png, bottom));
    const Picture after_f12 = grab(window);
    int png_mismatches = 0;
    for (int screen = 0; screen < 2; screen++) {
        const Picture& png = screen == 0 ? top : bottom;
        int least = TOP_W * TOP_H;
        for (const Picture* shown_then : {&before_f12, &after_f12}) {
            int mismatches = 0;
            for (int y = 0; y < TOP_H; y++)
                for (int x = 0; x < TOP_W; x++) mismatches += !(png.at(x, y) == shown_then->screen(screen, x, y));
            least = std::min(least, mismatches);
        }
        png_mismatches += least;
    }
    EXPECT_EQ(png_mismatches, 0) << "F12's PNGs differ from the window";

    // The frame rate on the real-time clock: 0 first, a partial second, then 60s.
    // A sanitizer's build may be too slow for full speed: there, no value above 60.
    const auto full_speed_seen = [&] {
        const std::vector<std::string> lines = lines_of(blockworld->out());
        return lines.size() >= 4 && (INSTRUMENTED || std::find(lines.begin() + 2, lines.end(), "60") != lines.end());
    };
    EXPECT_TRUE(eventually(20s, full_speed_seen)) << blockworld->out();
    const std::vector<std::string> lines = lines_of(blockworld->out());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "0");
    // Under a sanitizer the interrupt can come late enough for two blanks to make
    // one request (as on the hardware), so the first sample may reach 60 there.
    if (!INSTRUMENTED) {
        EXPECT_LT(std::atoi(lines[1].c_str()), 60) << lines[1];
    }
    for (const std::string& line : lines) EXPECT_LE(std::atoi(line.c_str()), 60) << line;

    key("key", "Escape");
    EXPECT_EQ(blockworld->wait_exit(30s), 0) << blockworld->err();
    EXPECT_NE(blockworld->err().find("blockworld: saved the screens as " + top_png), std::string::npos) << blockworld->err();
}

TEST_F(WindowTest, AResizedWindowShowsTheScreensAtItsNewScale) {
    auto blockworld = start_blockworld({});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << blockworld->err();
    ASSERT_TRUE(eventually(30s, [&] { return grab(window).width == 2 * TOP_W; })) << blockworld->err();

    // Three times the frame's size each way: every screen pixel a solid 3 x 3 square.
    tool({"xdotool", "windowmove", "--sync", window, "0", "0"});
    tool({"xdotool", "windowsize", "--sync", window, std::to_string(3 * TOP_W), std::to_string(6 * TOP_H)});
    Picture big;
    ASSERT_TRUE(eventually(30s, [&] {
        big = grab(window);
        return big.width == 3 * TOP_W && big.height == 6 * TOP_H && big.unscaled(3) == 0 &&
               big.screen(0, 0, 0, 3) == REAR_PLANE;
    })) << "picture " << big.width << "x" << big.height << ", " << big.unscaled(3) << " pixels not 3 x 3";

    int white_text = 0;   // the console's first line, on the bottom screen
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < TOP_W; x++) white_text += big.screen(1, x, y, 3) == Rgb{255, 255, 255};
    EXPECT_GT(white_text, 10);

    // F12's top PNG is what the window shows (the bottom one may have changed
    // since: the frame rate is printed anew each second).
    key("key", "F12");
    const std::string top_png = dir + "/blockworld-screen-001-top.png";
    ASSERT_TRUE(eventually(20s, [&] { return file_exists(top_png); })) << blockworld->err();
    Picture top;
    ASSERT_TRUE(read_png(top_png, top));
    const Picture now = grab(window);
    int mismatches = 0;
    for (int y = 0; y < TOP_H; y++)
        for (int x = 0; x < TOP_W; x++) mismatches += !(top.at(x, y) == now.screen(0, x, y, 3));
    EXPECT_EQ(mismatches, 0) << "F12's top PNG differs from the window at scale 3";

    key("key", "Escape");
    EXPECT_EQ(blockworld->wait_exit(30s), 0) << blockworld->err();
}

TEST_F(WindowTest, KeymapReplacesTheDefaultKeys) {
    write_file(dir + "/bad.map", "# mine\nspace START\nReturn Jump\n");
    auto bad = start_blockworld({"--keymap", "bad.map"});
    EXPECT_EQ(bad->wait_exit(30s), 2);
    EXPECT_EQ(bad->err(), "blockworld: bad.map:3: unknown button 'Jump' (buttons: A B SELECT START RIGHT LEFT UP DOWN R L X Y)\n");

    write_file(dir + "/good.map", "# mine\nspace START\n");
    auto blockworld = start_blockworld({"--keymap", "good.map"});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << blockworld->err();
    const std::string shot_path = dir + "/card/shot.bmp";
    ASSERT_TRUE(eventually(30s, [&] { return file_exists(dir + "/card"); }));
    key("key", "Return");   // START by default, nothing now
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(file_exists(shot_path));
    key("key", "space");
    EXPECT_TRUE(eventually(20s, [&] { return file_exists(shot_path); })) << blockworld->err();
    key("key", "Escape");
    EXPECT_EQ(blockworld->wait_exit(30s), 0) << blockworld->err();
}

TEST_F(WindowTest, ASessionRecordedInTheWindowReplaysHeadless) {
    // A script's buttons play in the window, held together with the keyboard's.
    write_file(dir + "/k.txt", "0-40 L\n41-60 UP+R\n70 START\n");
    auto blockworld = start_blockworld({"--keys", "k.txt", "--record-keys", "session.keys", "--no-echo"});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << blockworld->err();
    const std::string shot_path = dir + "/card/shot.bmp";
    ASSERT_TRUE(eventually(30s, [&] { return file_exists(shot_path); })) << "the script's START: " << blockworld->err();
    const std::string scripted_shot = read_file(shot_path);
    key("keydown", "Left");
    std::this_thread::sleep_for(500ms);
    key("keyup", "Left");
    key("key", "Return");
    ASSERT_TRUE(eventually(20s, [&] { return read_file(shot_path) != scripted_shot; })) << "the keyboard's START";
    key("key", "Escape");
    ASSERT_EQ(blockworld->wait_exit(30s), 0) << blockworld->err();

    const auto record = read_lines(dir + "/session.keys");
    ASSERT_GE(record.size(), 5u);
    EXPECT_EQ(record[0], "0-40 L");
    EXPECT_EQ(record[1], "41-60 UP+R");
    EXPECT_EQ(record[2], "70 START");
    EXPECT_NE(read_file(dir + "/session.keys").find(" LEFT\n"), std::string::npos);
    const std::string last = record.back();
    ASSERT_EQ(last.rfind("# ", 0), 0u) << last;
    const std::string passes = last.substr(2, last.find(' ', 2) - 2);

    // The same buttons headless, on the virtual clock: the same picture, byte for byte.
    const std::string replay = make_temp_dir();
    const RunResult r = run_blockworld({"--headless", "--keys", dir + "/session.keys", "--frames", passes, "--no-echo"}, replay);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(replay + "/card/shot.bmp") == read_file(shot_path)) << "the replayed shot.bmp differs";
}

TEST_F(WindowTest, ASignalOrAFailedOutputEndsTheRun) {
    // SIGINT or SIGTERM: the window closes and the outputs are written.
    const struct { int signal, status; } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        std::remove((dir + "/c.txt").c_str());
        auto blockworld = start_blockworld({"--console", "c.txt", "--record-keys", "r.txt"});
        ASSERT_FALSE(find_window().empty()) << blockworld->err();
        blockworld->signal(c.signal);
        EXPECT_EQ(blockworld->wait_exit(30s), c.status) << blockworld->err();
        EXPECT_EQ(blockworld->err(), "");
        EXPECT_EQ(read_lines(dir + "/c.txt").size(), 24u);
        EXPECT_EQ(read_file(dir + "/r.txt").rfind("# ", 0), 0u) << "no buttons, then the number of passes";
    }
    // A trace that cannot be written stops the program, and the window closes by itself.
    auto failing = start_blockworld({"--trace", "/dev/full"});
    EXPECT_EQ(failing->wait_exit(30s), 1);
    EXPECT_EQ(failing->err(), "blockworld: /dev/full: cannot write: No space left on device\n");
}

TEST_F(WindowTest, F12SaysWhatItDidInOneLineWhateverTheFolderIsCalled) {
    // The card's parent folder has a newline in its name; the PNGs go there.
    const std::string folder = "x\ny", escaped = dir + "/x\\ny";
    ASSERT_EQ(mkdir((dir + "/" + folder).c_str(), 0755), 0);
    // A link to nowhere where the first top PNG would go: F12 fails there first.
    const std::string link = dir + "/" + folder + "/blockworld-screen-001-top.png";
    ASSERT_EQ(symlink("missing/top.png", link.c_str()), 0);
    auto blockworld = std::make_unique<Child>(
        std::vector<std::string>{BLOCKWORLD_BIN, "--window", "--card", folder + "/card", "--no-echo"}, display(), dir);
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << blockworld->err();
    const auto lines_written = [&](size_t n) {
        return eventually(20s, [&] { return lines_of(blockworld->err()).size() >= n; });
    };

    key("key", "F12");
    ASSERT_TRUE(lines_written(1)) << blockworld->err();
    std::remove(link.c_str());
    key("key", "F12");
    ASSERT_TRUE(lines_written(2)) << blockworld->err();
    key("key", "Escape");
    EXPECT_EQ(blockworld->wait_exit(30s), 0);

    const std::vector<std::string> lines = lines_of(blockworld->err());
    ASSERT_EQ(lines.size(), 2u) << blockworld->err();
    EXPECT_EQ(lines[0].rfind("blockworld: F12: " + escaped + "/blockworld-screen-001-top.png: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "blockworld: saved the screens as " + escaped + "/blockworld-screen-001-top.png and " + escaped +
                            "/blockworld-screen-001-bottom.png");
    EXPECT_TRUE(file_exists(dir + "/" + folder + "/blockworld-screen-001-bottom.png"));
}

#if BLOCKWORLD_WINDOW
// ---- Gamepads: SDL's virtual pads, plugged into the window run in this process ----
//
// The window runs here (run_window on the test's thread) with the program's
// own main; a driver thread, started by the program as it begins (the window
// is open by then), plugs in virtual pads, holds their buttons and sticks, and
// watches the buttons the program's scans read (the machine's key registers).

int blockworld_main();

#if defined(__SANITIZE_ADDRESS__)
// SDL 2 keeps its D-Bus connection after SDL_Quit (nothing asks it to shut
// D-Bus down), so the window run in this process leaves libdbus's memory
// behind at exit; the blockworld binary ends with _Exit and never sees it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {
// A pad laid out like a common one: four face buttons, Back, Start, the
// shoulders, a d-pad and two sticks; no guide button nor stick clicks, so its
// own button numbers are not SDL's controller button numbers. SDL maps the
// pad from these masks: the description's Nth button is the mask's Nth bit.
constexpr u32 PAD_BUTTONS = 1u << SDL_CONTROLLER_BUTTON_A | 1u << SDL_CONTROLLER_BUTTON_B | 1u << SDL_CONTROLLER_BUTTON_X |
                            1u << SDL_CONTROLLER_BUTTON_Y | 1u << SDL_CONTROLLER_BUTTON_BACK | 1u << SDL_CONTROLLER_BUTTON_START |
                            1u << SDL_CONTROLLER_BUTTON_LEFTSHOULDER | 1u << SDL_CONTROLLER_BUTTON_RIGHTSHOULDER |
                            1u << SDL_CONTROLLER_BUTTON_DPAD_UP | 1u << SDL_CONTROLLER_BUTTON_DPAD_DOWN |
                            1u << SDL_CONTROLLER_BUTTON_DPAD_LEFT | 1u << SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
constexpr u32 PAD_AXES = 1u << SDL_CONTROLLER_AXIS_LEFTX | 1u << SDL_CONTROLLER_AXIS_LEFTY | 1u << SDL_CONTROLLER_AXIS_RIGHTX |
                         1u << SDL_CONTROLLER_AXIS_RIGHTY;

// The pad's own number of SDL's controller button or axis N.
int pad_number(u32 mask, int n) { return std::popcount(mask & ((1u << n) - 1)); }

// Plugs in a pad; null (SDL's error set) if it cannot be had.
SDL_Joystick* plug_pad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.nbuttons = Uint16(std::popcount(PAD_BUTTONS));
    desc.naxes = Uint16(std::popcount(PAD_AXES));
    desc.button_mask = PAD_BUTTONS;
    desc.axis_mask = PAD_AXES;
    desc.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

void unplug_pad(SDL_Joystick* pad) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(pad);
}

struct PadState {
    std::vector<SDL_GameControllerButton> buttons;
    std::vector<std::pair<SDL_GameControllerAxis, Sint16>> axes;
};

// Holds the state's buttons and sticks, or lets them go back to rest.
void hold(SDL_Joystick* pad, const PadState& state, bool down) {
    for (const SDL_GameControllerButton b : state.buttons) SDL_JoystickSetVirtualButton(pad, pad_number(PAD_BUTTONS, b), down);
    for (const auto& [axis, value] : state.axes) SDL_JoystickSetVirtualAxis(pad, pad_number(PAD_AXES, axis), down ? value : 0);
}

struct PadCase {
    const char* what;
    PadState state;
    u32 held;   // the handheld's buttons
};

// As README's table has it: positions, not labels.
const PadCase PAD_CASES[] = {
    {"east", {{SDL_CONTROLLER_BUTTON_B}, {}}, KEY_A},
    {"south", {{SDL_CONTROLLER_BUTTON_A}, {}}, KEY_B},
    {"north", {{SDL_CONTROLLER_BUTTON_Y}, {}}, KEY_X},
    {"west", {{SDL_CONTROLLER_BUTTON_X}, {}}, KEY_Y},
    {"left shoulder", {{SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, {}}, KEY_L},
    {"right shoulder", {{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, {}}, KEY_R},
    {"Start", {{SDL_CONTROLLER_BUTTON_START}, {}}, KEY_START},
    {"Back", {{SDL_CONTROLLER_BUTTON_BACK}, {}}, KEY_SELECT},
    {"d-pad up", {{SDL_CONTROLLER_BUTTON_DPAD_UP}, {}}, KEY_UP},
    {"d-pad down", {{SDL_CONTROLLER_BUTTON_DPAD_DOWN}, {}}, KEY_DOWN},
    {"d-pad left", {{SDL_CONTROLLER_BUTTON_DPAD_LEFT}, {}}, KEY_LEFT},
    {"d-pad right", {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, {}}, KEY_RIGHT},
    {"east, south and a shoulder together", {{SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, {}},
     KEY_A | KEY_B | KEY_R},
    {"left stick left", {{}, {{SDL_CONTROLLER_AXIS_LEFTX, -32768}}}, KEY_LEFT},
    {"left stick right", {{}, {{SDL_CONTROLLER_AXIS_LEFTX, 32767}}}, KEY_RIGHT},
    {"left stick up", {{}, {{SDL_CONTROLLER_AXIS_LEFTY, -32768}}}, KEY_UP},
    {"left stick down", {{}, {{SDL_CONTROLLER_AXIS_LEFTY, 32767}}}, KEY_DOWN},
    {"left stick half way down-left", {{}, {{SDL_CONTROLLER_AXIS_LEFTX, -16000}, {SDL_CONTROLLER_AXIS_LEFTY, 16000}}}, KEY_LEFT | KEY_DOWN},
    {"left stick inside its dead zone", {{}, {{SDL_CONTROLLER_AXIS_LEFTX, -10000}, {SDL_CONTROLLER_AXIS_LEFTY, 10000}}}, 0},
    {"right stick", {{}, {{SDL_CONTROLLER_AXIS_RIGHTX, -32768}, {SDL_CONTROLLER_AXIS_RIGHTY, 32767}}}, 0},
};

// What the driver thread saw; the test reads it once the run is over.
struct PadDrive {
    struct Result {
        std::string what;
        u32 expected, seen;
    };
    std::thread thread;
    std::vector<Result> results;
    std::string error;   // SDL's, when a pad could not be plugged in
    bool finished = false;
};
PadDrive* g_pad_drive = nullptr;

// Waits until the program's scans read MASK and go on reading it for a
// while; the buttons they read last.
u32 settle_on(u32 mask) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
        if (g_machine->keys.last_read() == mask) {
            std::this_thread::sleep_for(150ms);
            if (g_machine->keys.last_read() == mask) return mask;
        }
        std::this_thread::sleep_for(5ms);
    }
    return g_machine->keys.last_read();
}

// Closes the window as its close button does.
void end_run() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void drive_pads(PadDrive& d) {
    const auto expect = [&d](const std::string& what, u32 mask) { d.results.push_back({what, mask, settle_on(mask)}); };
    SDL_Joystick* first = plug_pad();
    if (!first) {
        d.error = SDL_GetError();
        return end_run();
    }
    for (const PadCase& c : PAD_CASES) {
        hold(first, c.state, true);
        expect(c.what, c.held);
        hold(first, c.state, false);
        expect(std::string(c.what) + ", let go", 0);
    }

    // Unplugged while held, plugged in again, two at once.
    const PadState east = {{SDL_CONTROLLER_BUTTON_B}, {}}, south = {{SDL_CONTROLLER_BUTTON_A}, {}},
                   shoulder = {{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, {}};
    hold(first, east, true);
    expect("east before unplugging", KEY_A);
    unplug_pad(first);
    expect("east, its pad unplugged", 0);
    SDL_Joystick* second = plug_pad();
    SDL_Joystick* third = second ? plug_pad() : nullptr;
    if (!third) {
        d.error = SDL_GetError();
        return end_run();
    }
    hold(second, south, true);
    expect("south on a pad plugged in again", KEY_B);
    hold(third, shoulder, true);
    expect("south on one pad, a shoulder on another", KEY_B | KEY_R);
    unplug_pad(second);
    expect("the shoulder, the other pad unplugged", KEY_R);

    // A pad stays plugged in: the window looks at its devices every
    // millisecond then, and sees the quit at once. SDL_Quit unplugs it.
    d.finished = true;
    end_run();
}

// A window with nothing changing on its screens and no pad attached sleeps
// until something happens: a pad plugged in then must still be seen.
void drive_a_pad_into_an_idle_window(PadDrive& d) {
    std::this_thread::sleep_for(1500ms);   // the first frames are shown; nothing changes after them
    SDL_Joystick* pad = plug_pad();
    if (!pad) {
        d.error = SDL_GetError();
        return end_run();
    }
    const PadState east = {{SDL_CONTROLLER_BUTTON_B}, {}};
    hold(pad, east, true);
    d.results.push_back({"east on a pad plugged into an idle window", KEY_A, settle_on(KEY_A)});
    d.finished = true;
    end_run();
}

void (*g_pad_driver)(PadDrive&) = drive_pads;

// The program's main with the pads' driver beside it.
int program_with_pads() {
    g_pad_drive->thread = std::thread(g_pad_driver, std::ref(*g_pad_drive));
    return blockworld_main();
}

// An environment variable set (or removed, with a null value) for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};
}

// Runs the window with the pads' DRIVER beside it at BLANK_RATE blanks a
// second. Each case is a test of its own, so each has a process of its own:
// SDL brought up a second time in one process can find X11 "not available".
static void run_with_pads(const std::string& display, const std::string& dir, void (*driver)(PadDrive&), double blank_rate) {
    PadDrive drive;
    g_pad_drive = &drive;
    g_pad_driver = driver;
    int status;
    {
        // SDL ignores a pad's presses while no window of the program has the
        // keyboard's focus, and under Xvfb with no window manager nothing gives
        // it reliably: the pads are let through in the background here.
        // X11 only: SDL would otherwise try Wayland's library first, which
        // complains and leaves an allocation behind when there is no server.
        const ScopedEnv x11("DISPLAY", display.c_str()), wayland("WAYLAND_DISPLAY", nullptr),
            video("SDL_VIDEODRIVER", "x11"), background("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
        Options options;
        options.session.card_dir = dir + "/card";
        options.session.echo = false;
        options.session.blank_rate = blank_rate;
        status = run_window(options, program_with_pads);
    }
    if (drive.thread.joinable()) drive.thread.join();
    g_pad_drive = nullptr;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(drive.error, "") << "a virtual pad could not be plugged in";
    EXPECT_TRUE(drive.finished);
    for (const PadDrive::Result& r : drive.results) EXPECT_EQ(button_names(r.seen), button_names(r.expected)) << r.what;
}

TEST_F(WindowTest, GamepadsHoldTheButtonsByPositionAndLetGoWhenUnplugged) {
    run_with_pads(display(), dir, drive_pads, BLANKS_PER_SECOND);
}

TEST_F(WindowTest, AGamepadPluggedIntoAnIdleWindowIsSeen) {
    // At two blanks a second the first frame-rate line comes after 30 seconds: until then both screens stay still.
    run_with_pads(display(), dir, drive_a_pad_into_an_idle_window, 2.0);
}
#endif

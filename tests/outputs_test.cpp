// The files a run writes: whole or untouched, devices and standard streams
// written as they are, every failure one line and status 1, and SIGINT or
// SIGTERM ending a run with its outputs written for the passes done.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support.h"

namespace {
int lines_in(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Every name in a folder and the folders below it, relative to it.
std::vector<std::string> files_under(const std::string& dir, const std::string& prefix = "") {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == ".stdout" || name == ".stderr") continue;
        names.push_back(prefix + name);
        for (const std::string& below : files_under(dir + "/" + name, prefix + name + "/")) names.push_back(below);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool is_regular(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void stdout_closed() { close(1); }
void stdout_full() {
    const int fd = open("/dev/full", O_WRONLY);
    dup2(fd, 1);
    close(fd);
}
}

TEST(Outputs, DevicesFifosAndStandardStreamsAreWrittenAsTheyAre) {
    // A FIFO read by a thread: it stays a FIFO and carries the console's 24 rows.
    const std::string dir = make_temp_dir();
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    std::string carried;
    std::thread reader([&] { carried = read_file(dir + "/fifo"); });
    const RunResult fifo = run_blockworld({"--headless", "--frames", "2", "--no-echo", "--console", "fifo"}, dir);
    reader.join();
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(lines_in(carried), 24);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // The console file on standard output (a regular file here) follows the echo.
    const RunResult out = run_blockworld({"--headless", "--frames", "2", "--console", "/dev/stdout"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out.substr(0, 4), "0\n0\n") << "the echo, then the console's rows";
    EXPECT_EQ(lines_in(out.out), 1 + 24);

    // Devices: /dev/null takes everything; /dev/full's error is one line and status 1.
    struct Case { std::vector<std::string> args; int status; const char* message; };
    const Case cases[] = {
        {{"--console", "/dev/null"}, 0, ""},
        {{"--trace", "/dev/null", "--record-keys", "/dev/null"}, 0, ""},
        {{"--console", "/dev/full"}, 1, "blockworld: /dev/full: cannot write: No space left on device\n"},
        {{"--trace", "/dev/full"}, 1, "blockworld: /dev/full: cannot write: No space left on device\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "3", "--no-echo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_blockworld(args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << ": " << r.err;
        EXPECT_EQ(r.err, c.message) << c.args[1];
        for (const char* device : {"/dev/null", "/dev/full"}) {
            ASSERT_EQ(stat(device, &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << device << " replaced";
        }
    }
}

TEST(Outputs, StandardOutput) {
    // Closed at start: nothing of the echo lands in the files opened later.
    const std::string dir = make_temp_dir();
    const RunResult closed = run_blockworld({"--headless", "--frames", "70", "--trace", "t.txt", "--console", "c.txt"}, dir, 0, stdout_closed);
    EXPECT_EQ(closed.status, 0) << closed.err;
    for (const std::string& line : read_lines(dir + "/t.txt")) ASSERT_EQ(line.size() == 13 || line.size() == 17, true) << line;
    EXPECT_EQ(read_lines(dir + "/c.txt")[1], "59");

    // A failed write ends the run with one line, and nothing is put in place.
    struct Case { const char* name; std::vector<std::string> args; };
    const Case cases[] = {
        {"the echo", {"--headless", "--frames", "5", "--console", "c.txt"}},
        {"help", {"--help"}},
    };
    for (const Case& c : cases) {
        const std::string run_dir = make_temp_dir();
        const RunResult r = run_blockworld(c.args, run_dir, 0, stdout_full);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "blockworld: standard output: cannot write: No space left on device\n") << c.name;
        EXPECT_FALSE(is_regular(run_dir + "/c.txt")) << c.name;
    }
}

TEST(Outputs, AFailedWriteStopsTheRunAndLeavesThePreviousFiles) {
    struct Case { const char* name; std::vector<std::string> args; long limit; const char* message; };
    const Case cases[] = {
        // The trace fills its 64 KB at once: the run stops there, not 20,000 passes later.
        {"trace", {"--frames", "20000", "--trace", "t.txt"}, 65536, "t.txt: cannot write: File too large"},
        // top.png is too large, bottom.png (and the console, written first) would fit.
        {"top.png", {"--frames", "5", "--png", "png"}, 4096, "top.png: cannot write: File too large"},
        {"numbered PNGs", {"--frames", "5", "--png", "png", "--png-every", "2"}, 4096, "000000-top.png: cannot write: File too large"},
    };
    for (const Case& c : cases) {
        const std::string dir = make_temp_dir();
        mkdir((dir + "/png").c_str(), 0777);
        for (const char* file : {"/t.txt", "/c.txt", "/r.txt", "/png/top.png", "/png/bottom.png"}) write_file(dir + file, "previous");
        std::vector<std::string> args = {"--headless", "--no-echo", "--console", "c.txt", "--record-keys", "r.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_blockworld(args, dir, c.limit);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(lines_in(r.err), 1) << c.name << ": " << r.err;
        for (const char* file : {"/t.txt", "/c.txt", "/r.txt", "/png/top.png", "/png/bottom.png"})
            EXPECT_EQ(read_file(dir + file), "previous") << c.name << ": " << file;
        EXPECT_EQ(files_under(dir), (std::vector<std::string>{"c.txt", "card", "png", "png/bottom.png", "png/top.png", "r.txt", "t.txt"}))
            << c.name << ": no temporary file left";
    }
}

TEST(Outputs, PathsThatCannotWorkAreRefusedBeforeTheFirstPass) {
    const std::string dir = make_temp_dir();
    mkdir((dir + "/folder").c_str(), 0777);
    mkdir((dir + "/png").c_str(), 0777);
    mkdir((dir + "/png/top.png").c_str(), 0777);
    struct Case { std::vector<std::string> args; std::string message; };
    const Case cases[] = {
        {{"--console", "folder"}, "console file " + dir + "/folder: cannot write: it is a folder"},
        {{"--record-keys", "folder"}, "key record file " + dir + "/folder: cannot write: it is a folder"},
        {{"--png", "png"}, "PNG file " + dir + "/png/top.png: cannot write: it is a folder"},
        {{"--console", "no/such/c.txt"}, "console file " + dir + "/no/such/c.txt: cannot write: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "500", "--trace", "t.txt", "--keys", "k.txt"};
        write_file(dir + "/k.txt", "0 START\n");
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_blockworld(args, dir);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.err, "blockworld: " + c.message + "\n");
        EXPECT_TRUE(r.out.empty()) << "no pass ran";
        EXPECT_FALSE(is_regular(dir + "/t.txt"));
        EXPECT_FALSE(is_regular(dir + "/card/shot.bmp"));
    }
}

TEST(Outputs, OutputsNamingOneFileAreRefusedBeforeTheFirstPass) {
    const std::string dir = make_temp_dir();
    mkdir((dir + "/png").c_str(), 0777);
    mkdir((dir + "/card").c_str(), 0777);
    write_file(dir + "/real.txt", "previous");
    ASSERT_EQ(symlink("real.txt", (dir + "/link.txt").c_str()), 0);
    ASSERT_EQ(link((dir + "/real.txt").c_str(), (dir + "/hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("png", (dir + "/pictures").c_str()), 0);
    struct Case { std::vector<std::string> args; std::string message; };
    const Case cases[] = {
        {{"--record-keys", "card/shot.bmp"}, "the card's shot.bmp and --record-keys name the same file " + dir + "/card/shot.bmp"},
        {{"--trace", "new.txt", "--console", "./card/../new.txt"}, "--trace and --console name the same file " + dir + "/new.txt"},
        {{"--trace", "real.txt", "--console", "link.txt"}, "--trace and --console name the same file " + dir + "/real.txt"},
        {{"--console", "hard.txt", "--record-keys", "real.txt"}, "--console and --record-keys name the same file " + dir + "/real.txt"},
        {{"--png", "png", "--trace", "pictures/top.png"}, "the PNG file top.png and --trace name the same file " + dir + "/png/top.png"},
        {{"--png", "png", "--excused", "pictures/top.png"}, "the PNG file top.png and --excused name the same file " + dir + "/png/top.png"},
        {{"--png", "pictures", "--png-every", "5", "--console", "png/000005-bottom.png"},
         "--console and the numbered PNG files name the same file " + dir + "/png/000005-bottom.png"},
        {{"--card", "png", "--png", "png", "--console", "c.txt"}, ""},   // shot.bmp beside top.png: different names
        {{"--trace", "/dev/null", "--console", "/dev/null"}, ""},        // written directly: nothing replaced
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "3", "--keys", "k.txt", "--no-echo"};
        write_file(dir + "/k.txt", "0 START\n");
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_blockworld(args, dir);
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << c.args[1] << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_EQ(r.err, "blockworld: " + c.message + "\n");
        EXPECT_FALSE(is_regular(dir + "/card/shot.bmp")) << c.args[1] << ": no pass ran";
        EXPECT_EQ(read_file(dir + "/real.txt"), "previous");
        EXPECT_EQ(files_under(dir + "/png"), std::vector<std::string>{}) << c.args[1];
    }
}

TEST(Outputs, NamesUpToTheLongestAFolderHolds) {
    const std::string dir = make_temp_dir();
    for (const size_t length : {size_t(248), size_t(249), size_t(255)}) {
        const std::string name(length, 'n');
        write_file(dir + "/" + name, "previous");
        const RunResult r = run_blockworld({"--headless", "--frames", "2", "--no-echo", "--console", name}, dir);
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_EQ(lines_in(read_file(dir + "/" + name)), 24) << length;
        std::remove((dir + "/" + name).c_str());
        EXPECT_EQ(files_under(dir), std::vector<std::string>{"card"}) << length << ": no temporary file left";
    }
}

TEST(Outputs, TemporaryNamesNeverTouchTheUsersFiles) {
    const std::string dir = make_temp_dir();
    mkdir((dir + "/png").c_str(), 0777);
    const char* const mine[] = {"/c.txt.tmp", "/t.txt.tmp", "/png/top.png.tmp", "/png/bottom.png.tmp", "/png/000000-top.png.tmp"};
    for (const char* file : mine) write_file(dir + file, "mine");
    const RunResult r = run_blockworld({"--headless", "--frames", "3", "--console", "c.txt", "--trace", "t.txt", "--png", "png", "--png-every", "2"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* file : mine) EXPECT_EQ(read_file(dir + file), "mine") << file;
    EXPECT_EQ(lines_in(read_file(dir + "/c.txt")), 24);
    EXPECT_EQ(read_png(dir + "/png/000002-top.png").width, 256);
}

TEST(Outputs, ReplacedFilesKeepTheirModeAndLinks) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/real.txt", "old");
    chmod((dir + "/real.txt").c_str(), 0640);
    ASSERT_EQ(symlink("real.txt", (dir + "/link.txt").c_str()), 0);
    const RunResult r = run_blockworld({"--headless", "--frames", "2", "--console", "link.txt"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir + "/real.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(lines_in(read_file(dir + "/real.txt")), 24);
}

TEST(Outputs, AStopSignalEndsTheRunAsItsFrameBudgetWould) {
    const struct { int signal, status; } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/k.txt", "0-3 L\n5 START\n6-999999 UP+L\n");
        const RunningBlockworld run = start_blockworld({"--headless", "--frames", "1000000", "--keys", "k.txt", "--trace", "t.txt",
                                                        "--console", "c.txt", "--png", "png", "--png-every", "3",
                                                        "--record-keys", "r.txt", "--no-echo"}, dir);
        // Under way once the screenshot of pass 5 is there.
        for (int i = 0; i < 3000 && !is_regular(dir + "/card/shot.bmp"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(run.pid, c.signal);
        const RunResult r = wait_blockworld(run);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, "");
        // The record names the passes done; the trace holds them, ending on a whole line.
        const auto record = read_lines(dir + "/r.txt");
        ASSERT_EQ(record.size(), 4u);
        EXPECT_EQ(record[0], "0-3 L");
        EXPECT_EQ(record[1], "5 START");
        const u64 passes = std::stoull(record[3].substr(2));
        EXPECT_EQ(record[2], "6-" + std::to_string(passes - 1) + " UP+L");
        EXPECT_EQ(record[3], "# " + std::to_string(passes) + " passes");
        const std::string trace = read_file(dir + "/t.txt");
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), '\n');
        const auto lines = read_lines(dir + "/t.txt");
        EXPECT_EQ(u64(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("04000540", 0) == 0; })), passes + 1)
            << "a flush for the start-up and one a pass";
        EXPECT_EQ(lines.back().substr(0, 8), "04000540");
        EXPECT_EQ(lines_in(read_file(dir + "/c.txt")), 24);
        EXPECT_EQ(read_png(dir + "/png/top.png").width, 256);
        const std::vector<std::string> known = {"c.txt", "card", "card/shot.bmp", "k.txt", "png", "r.txt", "t.txt"};
        for (const std::string& name : files_under(dir)) {
            const bool png = name.rfind("png/", 0) == 0 && name.size() > 8 && name.substr(name.size() - 4) == ".png";
            EXPECT_TRUE(png || std::find(known.begin(), known.end(), name) != known.end()) << name << " left behind";
        }
    }
}

TEST(Outputs, ASignalAfterTheRunHasEndedLeavesItsStatus) {
    // The console goes to a FIFO nobody reads yet: the passes are done and the run waits to write it.
    const std::string dir = make_temp_dir();
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    const RunningBlockworld run = start_blockworld({"--headless", "--frames", "5", "--no-echo", "--console", "fifo"}, dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(run.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(lines_in(read_file(dir + "/fifo")), 24);
    const RunResult r = wait_blockworld(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Machine panics end the run at once: nothing is put in place and no temporary file remains.
TEST(Outputs, AMachinePanicLeavesNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own checks need descriptors the limit below leaves none of";
#endif
    const std::string dir = make_temp_dir();
    write_file(dir + "/t.txt", "previous");
    // One descriptor to spare: the trace's temporary takes it, and the real-time clock has none for its timer.
    const RunResult r = run_blockworld({"--headless", "--frames", "10", "--clock", "real", "--trace", "t.txt", "--no-echo"}, dir, 0, [] {
        const int lowest_free = dup(0);
        close(lowest_free);
        const rlimit one_more{rlim_t(lowest_free + 1), rlim_t(lowest_free + 1)};
        setrlimit(RLIMIT_NOFILE, &one_more);
    });
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("blockworld: machine: the real-time clock has no timer"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir + "/t.txt"), "previous");
    EXPECT_EQ(files_under(dir), (std::vector<std::string>{"card", "t.txt"})) << "no temporary file left";
}

TEST(Outputs, ASecondStopSignalEndsAPassThatDoesNotEnd) {
    // Pass 3 takes half an hour of the real clock: the first signal waits for it, the second does not.
    const std::string dir = make_temp_dir();
    write_file(dir + "/t.txt", "previous");
    const RunningBlockworld run = start_blockworld({"--headless", "--frames", "10", "--clock", "real", "--stall", "3:100000",
                                                    "--trace", "t.txt", "--console", "c.txt", "--no-echo"}, dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(run.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "ended at the first signal";
    kill(run.pid, SIGTERM);
    const RunResult r = wait_blockworld(run);
    EXPECT_EQ(r.status, 130) << "the first signal's status";
    EXPECT_EQ(r.err, "blockworld: stopped at once; the outputs are not written\n");
    EXPECT_EQ(read_file(dir + "/t.txt"), "previous");
    EXPECT_EQ(files_under(dir), (std::vector<std::string>{"card", "t.txt"})) << "no temporary file left";
}

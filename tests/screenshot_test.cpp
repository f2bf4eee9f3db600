// The screenshot: the BMP it writes, the capture behind it, and what a full
// or broken card leaves behind.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/card_name.h"
#include "platform/pc/host.h"
#include "platform/platform.h"
#include "source/main.h"
#include "tests/support.h"

namespace {
const u8 HEADER[54] = {0x42, 0x4D, 0x36, 0x40, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                       0x28, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x01, 0x00,
                       0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
}

// Screenshots in process: the main engine shows a picture we place in the
// backdrop, and the capture reads it back through bank D.
class Screenshot : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        machine->attach_program_thread();
        REG_POWCNT1 = 0x820F;
        videoSetMode(0x10000);   // engine A: normal display, no background: the backdrop everywhere
        vramSetMainBanks(VRAM_A_TEXTURE, VRAM_B_LCD, VRAM_C_SUB_BG, VRAM_D_LCD);
        // The card is mounted once a process, as on the handheld: one folder for all.
        static const std::string folder = make_temp_dir();
        card = folder;
        host_set_card_dir(card.c_str());
        std::remove((card + "/shot.bmp").c_str());
    }
    void show(u16 colour) { bus_write16(0x05000000, colour); }   // engine A's backdrop
    std::string card;
};

TEST_F(Screenshot, HeaderAndColourWords) {
    struct Case { u16 word; u8 blue, green, red; };
    // Every captured word has bit 15 set, which the file ignores.
    const Case cases[] = {{0x7FFF, 0xF8, 0xF8, 0xF8}, {0xFFFF, 0xF8, 0xF8, 0xF8}, {0x001F, 0, 0, 0xF8},
                          {0x03E0, 0, 0xF8, 0}, {0x7C00, 0xF8, 0, 0}, {0x0000, 0, 0, 0}, {0x4210, 0x80, 0x80, 0x80}};
    for (const Case& c : cases) {
        show(c.word);
        screenshot("shot.bmp");
        const std::string bmp = read_file(card + "/shot.bmp");
        ASSERT_EQ(bmp.size(), 147510u);
        EXPECT_EQ(std::memcmp(bmp.data(), HEADER, 54), 0);
        for (size_t offset : {size_t(54), size_t(146742), size_t(54 + 100 * 768 + 3 * 17), bmp.size() - 3}) {
            EXPECT_EQ(u8(bmp[offset]), c.blue) << std::hex << c.word << " at " << std::dec << offset;
            EXPECT_EQ(u8(bmp[offset + 1]), c.green);
            EXPECT_EQ(u8(bmp[offset + 2]), c.red);
        }
    }
    EXPECT_EQ(files_in(card), std::vector<std::string>{"shot.bmp"}) << "no scratch file is left";
}

TEST_F(Screenshot, TwoInARowLeaveOneFileWithTheSecondPicture) {
    show(0x001F);
    screenshot("shot.bmp");
    show(0x7C00);
    screenshot("shot.bmp");
    const std::string bmp = read_file(card + "/shot.bmp");
    ASSERT_EQ(bmp.size(), 147510u);
    EXPECT_EQ(u8(bmp[54]), 0xF8);   // blue
    EXPECT_EQ(u8(bmp[56]), 0);
}

TEST_F(Screenshot, AFailedOpenKeepsThePreviousPicture) {
    show(0x001F);
    screenshot("shot.bmp");
    const std::string before = read_file(card + "/shot.bmp");
    // In a child: with no descriptor left the scratch file cannot be created.
    const pid_t pid = fork();
    if (pid == 0) {
        const int lowest_free = dup(0);
        const rlimit none{rlim_t(lowest_free), rlim_t(lowest_free)};
        close(lowest_free);
        if (setrlimit(RLIMIT_NOFILE, &none) != 0) _exit(2);
        show(0x7C00);
        screenshot("shot.bmp");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(read_file(card + "/shot.bmp") == before);
    EXPECT_EQ(files_in(card), std::vector<std::string>{"shot.bmp"}) << "no scratch file is left";
}

// What is at the card's names is the user's: the scratch file is made under a
// name of its own, never through a link nor over a file, and a link at the
// picture's name is followed and kept, with the permissions of its file.
TEST_F(Screenshot, TheUsersFilesAndLinksAreKept) {
    const std::string outside = make_temp_dir();
    write_file(outside + "/victim", "not a picture");
    write_file(card + "/mine.txt", "the user's own");
    // Names a scratch file could have had: links to files inside and outside the card, and a file.
    const char* const taken[] = {"shot.tmp", "shot.tm~", "SHOT.TMP"};
    const std::string victim = outside + "/victim";
    ASSERT_EQ(symlink(victim.c_str(), (card + "/shot.tmp").c_str()), 0);
    ASSERT_EQ(symlink("mine.txt", (card + "/shot.tm~").c_str()), 0);
    write_file(card + "/SHOT.TMP", "the user's own SHOT.TMP");

    show(0x03E0);
    screenshot("shot.bmp");
    EXPECT_EQ(read_file(card + "/shot.bmp").size(), 147510u);
    EXPECT_TRUE(read_file(victim) == "not a picture");
    EXPECT_TRUE(read_file(card + "/mine.txt") == "the user's own");
    EXPECT_TRUE(read_file(card + "/SHOT.TMP") == "the user's own SHOT.TMP");
    for (const char* name : taken) {
        struct stat st {};
        EXPECT_EQ(lstat((card + "/" + name).c_str(), &st), 0) << name;
    }

    // The picture's name a link into another folder, its file readable by its owner only.
    mkdir((card + "/pictures").c_str(), 0777);
    write_file(card + "/pictures/real.bmp", "old");
    chmod((card + "/pictures/real.bmp").c_str(), 0600);
    std::remove((card + "/shot.bmp").c_str());
    ASSERT_EQ(symlink("pictures/real.bmp", (card + "/shot.bmp").c_str()), 0);
    screenshot("shot.bmp");
    struct stat link {}, real {};
    ASSERT_EQ(lstat((card + "/shot.bmp").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link is kept";
    ASSERT_EQ(stat((card + "/pictures/real.bmp").c_str(), &real), 0);
    EXPECT_EQ(real.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(card + "/pictures/real.bmp").size(), 147510u);

    for (const char* name : taken) std::remove((card + "/" + name).c_str());
    for (const char* name : {"mine.txt", "pictures/real.bmp", "shot.bmp"})
        std::remove((card + "/" + name).c_str());
    rmdir((card + "/pictures").c_str());
    EXPECT_EQ(files_in(card), std::vector<std::string>{}) << "no scratch file is left";
}

// A file that is itself named like a scratch file: a failed save keeps it whole,
// and the handheld's 8.3 scratch name is never the file's own name, in any case.
TEST_F(Screenshot, ATargetNamedLikeAScratchFileIsKeptWholeOnAFailedSave) {
    write_file(card + "/shot.tmp", "the previous picture");
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit full{100000, 100000};   // room for less than a picture
        if (setrlimit(RLIMIT_FSIZE, &full) != 0) _exit(2);
        screenshot("shot.tmp");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(card + "/shot.tmp"), "the previous picture");
    EXPECT_EQ(files_in(card), std::vector<std::string>{"shot.tmp"}) << "no scratch file is left";
    std::remove((card + "/shot.tmp").c_str());

    struct Case { const char* file; const char* scratch; };
    const Case cases[] = {{"shot.bmp", "shot.tmp"}, {"shot.tmp", "shot.tm~"}, {"SHOT.TMP", "SHOT.tm~"},
                          {"SHOT.Tmp", "SHOT.tm~"}, {"shot.tm~", "shot.tmp"}, {"README", "README.tmp"}};
    for (const Case& c : cases) {
        char scratch[16];
        ASSERT_TRUE(card_scratch_name(c.file, scratch, sizeof scratch)) << c.file;
        EXPECT_STREQ(scratch, c.scratch);
    }
    char small[8];
    EXPECT_FALSE(card_scratch_name("shot.bmp", small, sizeof small)) << "does not fit";
}

TEST_F(Screenshot, CaptureRunsFromTheNextLineZeroToLine192) {
    show(0x1234);
    struct Case { u16 start_line; };
    for (const Case c : {Case{0}, Case{5}, Case{191}, Case{192}, Case{200}, Case{262}}) {
        while (machine->vcount() != c.start_line) (void)u16(REG_VCOUNT);   // each read is one line
        REG_DISPCAPCNT = 0x80330000;
        const u64 lines_to_zero = 263 - c.start_line;   // armed during line 0 waits for the next one
        u64 lines = 0;
        while (u32(REG_DISPCAPCNT) & 0x80000000u) lines++;   // each poll is one line
        EXPECT_EQ(machine->vcount(), 192 + 1) << "started at " << c.start_line;   // the poll that saw it clear moved on one line
        EXPECT_EQ(lines, lines_to_zero + 192) << "started at " << c.start_line;
        EXPECT_EQ(u16(VRAM_D[5 * 256 + 7]), 0x8000 | 0x1234);
    }
}

// Whole runs: the card on the disk.
TEST(ScreenshotRun, StartWritesTheFrameOnScreen) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/k.txt", "0 START\n");
    const RunResult r = run_blockworld({"--headless", "--frames", "1", "--keys", "k.txt", "--png", "png"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bmp = read_file(dir + "/card/shot.bmp");
    ASSERT_EQ(bmp.size(), 147510u);
    const PngPicture top = read_png(dir + "/png/top.png");
    ASSERT_EQ(top.width, 256);
    int differing = 0;
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 256; x++) {
            const u8* png = top.at(x, y);
            const size_t offset = 54 + size_t(191 - y) * 768 + size_t(x) * 3;
            for (int ch = 0; ch < 3; ch++)
                differing += (u8(bmp[offset + size_t(2 - ch)]) >> 3) != (png[ch] >> 3);
        }
    EXPECT_EQ(differing, 0);
}

TEST(ScreenshotRun, AFailedSaveKeepsThePreviousPictureWarnsAndTheRunGoesOn) {
    struct Case { const char* name; bool folder; long limit; const char* kept; const char* second_rate; };
    const Case cases[] = {
        // Room for the console file, not for a whole picture; the picture's writing costs a frame.
        {"full card", false, 100000, "; the previous picture is kept", "58"},
        // Refused before the capture: no frame is lost.
        {"shot.bmp a folder", true, 0, "", "59"},
    };
    for (const Case& c : cases) {
        const std::string dir = make_temp_dir();
        mkdir((dir + "/card").c_str(), 0777);
        if (c.folder)
            mkdir((dir + "/card/shot.bmp").c_str(), 0777);
        else
            write_file(dir + "/card/shot.bmp", "the previous picture");
        write_file(dir + "/k.txt", "2 START\n");
        const RunResult r = run_blockworld({"--headless", "--frames", "70", "--keys", "k.txt", "--console", "c.txt"}, dir, c.limit);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "blockworld: warning: the screenshot of pass 2 could not be saved as " + dir + "/card/shot.bmp" + c.kept + "\n")
            << c.name;
        EXPECT_EQ(c.folder || read_file(dir + "/card/shot.bmp") == "the previous picture", true) << c.name;
        EXPECT_EQ(files_in(dir + "/card"), std::vector<std::string>{"shot.bmp"}) << c.name << ": no scratch file is left";
        EXPECT_EQ(read_lines(dir + "/c.txt")[1], c.second_rate) << c.name << ": the pass went on after the failed write";
    }
    // A save that works says nothing.
    const std::string dir = make_temp_dir();
    write_file(dir + "/k.txt", "2 START\n4 START\n");
    const RunResult r = run_blockworld({"--headless", "--frames", "6", "--keys", "k.txt", "--no-echo"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// Two runs saving into one card folder: whoever looks sees no picture or a
// whole one, never one being written, and both runs' saves succeed. Both runs
// save the same picture (START alone moves nothing), which a run of its own shows.
TEST(ScreenshotRun, TwoRunsOnOneCardNeverShowAPartialPicture) {
    std::string keys;
    for (int pass = 0; pass < 400; pass += 2) keys += std::to_string(pass) + " START\n";
    const std::string alone = make_temp_dir();
    write_file(alone + "/k.txt", keys);
    ASSERT_EQ(run_blockworld({"--headless", "--frames", "1", "--keys", "k.txt", "--no-echo"}, alone).status, 0);
    const std::string picture = read_file(alone + "/card/shot.bmp");
    ASSERT_EQ(picture.size(), 147510u);

    const std::string card = make_temp_dir();
    RunningBlockworld runs[2];
    for (RunningBlockworld& run : runs) {
        run.dir = make_temp_dir();
        write_file(run.dir + "/k.txt", keys);
        run = start_blockworld({"--headless", "--frames", "400", "--keys", "k.txt", "--card", card, "--no-echo"}, run.dir);
    }
    int looks = 0, partial = 0;
    for (int running = 2; running > 0; looks++) {
        const std::string seen = read_file(card + "/shot.bmp");
        partial += !seen.empty() && seen != picture;
        running = 0;
        for (const RunningBlockworld& run : runs) {
            siginfo_t info {};
            running += waitid(P_PID, id_t(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        }
    }
    for (const RunningBlockworld& run : runs) {
        const RunResult r = wait_blockworld(run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "every save worked";
    }
    EXPECT_EQ(partial, 0) << "of " << looks << " looks";
    EXPECT_TRUE(read_file(card + "/shot.bmp") == picture);
    EXPECT_EQ(files_in(card), std::vector<std::string>{"shot.bmp"}) << "no scratch file is left";
}

TEST(ScreenshotRun, CardFolderProblemsAreReported) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/file", "x");
    struct Case { const char* card; int status; const char* message; };
    const Case cases[] = {{"missing", 0, ""}, {"file", 1, "not a folder"}, {"file/card", 1, "cannot create"}};
    for (const Case& c : cases) {
        const RunResult r = run_blockworld({"--headless", "--frames", "1", "--card", c.card}, dir);
        EXPECT_EQ(r.status, c.status) << c.card << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.card << ": " << r.err;
    }
    EXPECT_TRUE(exists(dir + "/missing")) << "a missing card folder is made";
}

TEST(ScreenshotNoCard, AMissingCardWritesNothingAnywhere) {
    // In a child process: it changes its working directory.
    const std::string dir = make_temp_dir();
    const pid_t pid = fork();
    if (pid == 0) {
        Machine machine(ClockMode::Virtual);
        g_machine = &machine;
        machine.attach_program_thread();
        vramSetMainBanks(VRAM_A_TEXTURE, VRAM_B_LCD, VRAM_C_SUB_BG, VRAM_D_LCD);
        if (chdir(dir.c_str()) != 0) _exit(2);
        host_leave_no_card_mounted();
        host_set_card_dir((dir + "/no-such-card").c_str());
        std::freopen("/dev/null", "w", stderr);
        screenshot("shot.bmp");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(exists(dir + "/shot.bmp"));
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

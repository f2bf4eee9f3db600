// The files of the ROM tools: their outputs follow the front end's rules (a
// link followed and kept, permissions kept, a FIFO written directly, the
// longest names a folder holds) and nothing else is left behind; their inputs
// are regular files of a bounded size, refused in one line otherwise, and a
// tool that runs out of memory says so in one line.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "tests/picture_support.h"
#include "tests/support.h"
#include "tests/tool_support.h"
#include "tools/ndsrom/tools.h"

namespace fs = std::filesystem;

namespace {
struct Tool {
    const char* name;
    int (*main)(int, char**);
};
const Tool TOOLS[] = {{"ndspack", ndspack_main}, {"keytable", keytable_main}};

class RomToolFiles : public RomToolFolder {
protected:
    ToolRun run(const Tool& tool, const std::string& out) {
        if (tool.main == keytable_main) return run_tool(keytable_main, {dir + "/keys.txt", "150", out});
        return run_tool(ndspack_main, pack_args(dir + "/arm9.bin", "0x02000000", out));
    }
    // What the tool writes, from a plain run to a new name.
    std::string expected(const Tool& tool) {
        const ToolRun r = run(tool, dir + "/expected.out");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string contents = read_file(dir + "/expected.out");
        fs::remove(dir + "/expected.out");
        return contents;
    }
    static mode_t mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
};
}

TEST_F(RomToolFiles, ALinkIsFollowedAndKeptAndPermissionsStay) {
    for (const Tool& tool : TOOLS) {
        const std::string contents = expected(tool);
        write_file(dir + "/real.out", "previous");
        chmod((dir + "/real.out").c_str(), 0640);
        fs::create_symlink("real.out", dir + "/link.out");
        fs::create_symlink("new.out", dir + "/dangling.out");
        write_file(dir + "/private.out", "previous");
        chmod((dir + "/private.out").c_str(), 0600);

        for (const char* out : {"link.out", "dangling.out", "private.out"}) {
            const ToolRun r = run(tool, dir + "/" + out);
            EXPECT_EQ(r.status, 0) << tool.name << " " << out << ": " << r.err;
        }
        EXPECT_TRUE(fs::is_symlink(dir + "/link.out")) << tool.name;
        EXPECT_TRUE(fs::is_symlink(dir + "/dangling.out")) << tool.name;
        EXPECT_EQ(read_file(dir + "/real.out"), contents) << tool.name;
        EXPECT_EQ(read_file(dir + "/new.out"), contents) << tool.name;
        EXPECT_EQ(read_file(dir + "/private.out"), contents) << tool.name;
        EXPECT_EQ(mode(dir + "/real.out"), 0640u) << tool.name;
        EXPECT_EQ(mode(dir + "/private.out"), 0600u) << tool.name;
        EXPECT_EQ(names(), (std::vector<std::string>{"arm7.bin", "arm9.bin", "dangling.out", "keys.txt", "link.out", "new.out",
                                                     "private.out", "real.out"}))
            << tool.name;
        for (const char* out : {"real.out", "link.out", "dangling.out", "new.out", "private.out"}) fs::remove(dir + "/" + out);
    }
}

TEST_F(RomToolFiles, AFifoIsWrittenDirectly) {
    for (const Tool& tool : TOOLS) {
        const std::string contents = expected(tool);
        const std::string fifo = dir + "/out.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Held open for reading and writing, so that the tool's open does not
        // wait for a reader; the pipe is made to hold far more than either
        // tool writes (a ROM is 128 KB at least, twice a pipe's default).
        const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_GE(fcntl(fd, F_SETPIPE_SZ, 1 << 20), int(contents.size()) + 1);
        const ToolRun r = run(tool, fifo);
        EXPECT_EQ(r.status, 0) << tool.name << ": " << r.err;
        std::string got(contents.size() + 1, '\0');
        const ssize_t size = read(fd, got.data(), got.size());
        close(fd);
        EXPECT_EQ(got.substr(0, size_t(std::max<ssize_t>(size, 0))), contents) << tool.name;
        EXPECT_TRUE(fs::is_fifo(fifo)) << tool.name;
        fs::remove(fifo);
        EXPECT_EQ(names(), (std::vector<std::string>{"arm7.bin", "arm9.bin", "keys.txt"})) << tool.name;
    }
}

TEST_F(RomToolFiles, TheLongestNameAFolderHolds) {
    for (const Tool& tool : TOOLS) {
        const std::string contents = expected(tool);
        const std::string name(255, 'n');
        const ToolRun r = run(tool, dir + "/" + name);
        EXPECT_EQ(r.status, 0) << tool.name << ": " << r.err;
        EXPECT_EQ(read_file(dir + "/" + name), contents) << tool.name;
        fs::remove(dir + "/" + name);
        EXPECT_EQ(names(), (std::vector<std::string>{"arm7.bin", "arm9.bin", "keys.txt"})) << tool.name;
    }
}

TEST_F(RomToolFiles, InputsAreRegularFilesOfBoundedSize) {
    const std::string fifo = dir + "/in.fifo", big = dir + "/big", png = dir + "/top.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);   // no writer: opening it to read may wait for one
    write_file(dir + "/grab.xwd", xwd_file(filled(SCREEN_WIDTH, 2 * SCREEN_HEIGHT, BLACK)));
    struct Case {
        int (*main)(int, char**);
        std::string tool;
        std::vector<std::string> args;   // IN stands for the input
        std::string kind;
        u64 max;
    };
    const std::string arm7 = dir + "/arm7.bin";
    const std::vector<Case> cases = {
        {ndspack_main, "ndspack", {"--title", "T", "--arm9", "IN", "--arm9-load", "0x02000000", "--arm9-entry", "0x02000000",
                                   "--arm7", arm7, "--arm7-load", "0x03800000", "--arm7-entry", "0x03800000", "-o", dir + "/o"},
         "ARM9 binary", 4 << 20},
        {keytable_main, "keytable", {"IN", "150", dir + "/o"}, "key script", 1 << 20},
        {screencheck_main, "screencheck", {"--grab", "IN", "--top", png, "--bottom", png, "--name", "v"}, "XWD file", 32 << 20},
        {screencheck_main, "screencheck", {"--grab", dir + "/grab.xwd", "--top", "IN", "--bottom", png, "--name", "v"}, "PNG", 4 << 20},
        {screencheck_main, "screencheck", {"--shot", "IN", "--pc-shot", png, "--name", "v"}, "screenshot", 1 << 20},
    };
    for (const Case& c : cases) {
        const struct {
            std::string path, why;
        } inputs[] = {{fifo, "not a regular file"}, {"/dev/zero", "not a regular file"}, {dir, "it is a folder"},
                      {big, "larger than " + std::to_string(c.max >> 20) + " MB"}};
        for (const auto& input : inputs) {
            write_file(big, "");
            fs::resize_file(big, c.max + 1);
            std::vector<std::string> args = c.args;
            std::replace(args.begin(), args.end(), std::string("IN"), input.path);
            auto run = std::async(std::launch::async, [&] { return run_tool(c.main, args); });
            if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << c.tool << " waits on " << input.path;
                close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));   // lets it go on
            }
            const ToolRun r = run.get();
            EXPECT_EQ(r.status, 2) << c.tool << " " << input.path;
            EXPECT_EQ(r.err, c.tool + ": " + input.path + ": cannot read the " + c.kind + ": " + input.why + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(fs::exists(dir + "/o"));
        }
    }
}

// The ROM packer with the largest ARM9 binary holds it three times over (read,
// packed, written), about 12 MB; its process, limited to 10 MB of address
// space, says in one line that it ran out of memory.
TEST_F(RomToolFiles, OutOfMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    fs::resize_file(dir + "/arm9.bin", 0x3BFE00);
    const std::string packer = fs::path(BLOCKWORLD_BIN).parent_path() / "ndspack", out = dir + "/out.nds";
    const std::string arm9 = dir + "/arm9.bin", arm7 = dir + "/arm7.bin";
    const char* const args[] = {"ndspack", "--title", "T", "--arm9", arm9.c_str(), "--arm9-load", "0x02000000", "--arm9-entry",
                                "0x02000000", "--arm7", arm7.c_str(), "--arm7-load", "0x03800000", "--arm7-entry", "0x03800000",
                                "-o", out.c_str(), nullptr};
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(err[1], 2);
        const rlimit limit{10 << 20, 10 << 20};
        setrlimit(RLIMIT_AS, &limit);
        execv(packer.c_str(), const_cast<char* const*>(args));
        _exit(127);
    }
    close(err[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << ": " << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_EQ(text, "ndspack: out of memory\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"arm7.bin", "arm9.bin", "keys.txt"}));
#endif
}

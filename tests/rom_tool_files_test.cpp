// The files of the ROM tools (ndspack, keytable): their outputs follow the
// front end's rules (a link followed and kept, permissions kept, a FIFO written
// directly, the longest names a folder holds), and nothing else is left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

class RomToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        write_file(dir + "/arm9.bin", std::string(1000, '\x11'));
        write_file(dir + "/arm7.bin", std::string(120, '\x22'));
        write_file(dir + "/keys.txt", "0-59 L\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun run(const Tool& tool, const std::string& out) {
        if (tool.main == keytable_main) return run_tool(keytable_main, {dir + "/keys.txt", "150", out});
        return run_tool(ndspack_main, {"--title", "BLOCKWORLD", "--arm9", dir + "/arm9.bin", "--arm9-load", "0x02000000",
                                       "--arm9-entry", "0x02000000", "--arm7", dir + "/arm7.bin", "--arm7-load", "0x03800000",
                                       "--arm7-entry", "0x03800000", "-o", out});
    }
    // What the tool writes, from a plain run to a new name.
    std::string expected(const Tool& tool) {
        const ToolRun r = run(tool, dir + "/expected.out");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string contents = read_file(dir + "/expected.out");
        fs::remove(dir + "/expected.out");
        return contents;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
    static mode_t mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    std::string dir;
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
        // wait for a reader; the pipe holds far more than either tool writes.
        const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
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

// Fuzzed input for the ROM tools, from a fixed seed: valid binaries, key
// scripts, X window dumps and PNGs with bytes flipped, header words set to
// extremes, pieces cut, repeated or inserted, and option values drawn from a
// pool of good and bad ones. Whatever comes in, the tool ends with a status
// of its documented set, a failure says exactly one line, and the output is
// either the previous file untouched or a whole new one (no temporary left).
#include <filesystem>
#include <random>

#include "tests/picture_support.h"
#include "tests/support.h"
#include "tests/tool_support.h"
#include "tools/ndsrom/key_table.h"
#include "tools/ndsrom/rom.h"
#include "tools/ndsrom/tools.h"

namespace fs = std::filesystem;

namespace {
class Mutator {
public:
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    template <typename T> const T& pick(const std::vector<T>& pool) { return pool[below(pool.size())]; }

    // One to four changes, most of them near the start, where the headers are.
    std::string mutate(std::string bytes) {
        for (size_t n = 1 + below(4); n > 0; n--) {
            const size_t at = bytes.empty() ? 0 : below(below(4) ? std::min<size_t>(bytes.size(), 128) : bytes.size());
            switch (below(6)) {
            case 0:
                if (!bytes.empty()) bytes[at] = char(bytes[at] ^ (1 << below(8)));
                break;
            case 1:
                if (!bytes.empty()) bytes[at] = pick<char>({'\0', '\xFF', '\n', '-', '9', char(below(256))});
                break;
            case 2: {   // a 32-bit word set to an extreme
                const u32 v = pick<u32>({0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 256, 384, u32(random_())});
                for (size_t i = 0; i < 4 && at + i < bytes.size(); i++) bytes[at + i] = char(v >> (8 * (3 - i)));
                break;
            }
            case 3: bytes.resize(below(bytes.size() + 1)); break;
            case 4: bytes.insert(at, bytes.substr(at, below(64))); break;
            default: bytes.insert(at, std::string(1 + below(8), char(below(256)))); break;
            }
        }
        return bytes;
    }

private:
    std::mt19937 random_{20240611};
};

class RomToolsFuzz : public RomToolFolder {
protected:
    // Runs a tool whose output (if any) is dir/out, which holds "previous"
    // before; checks the status, the one line of a failure and the folder.
    ToolRun run(int (*tool)(int, char**), const char* name, const std::vector<std::string>& args, std::vector<int> statuses,
                const std::string& input) {
        write_file(dir + "/out", "previous");
        const auto before = names();
        const ToolRun r = run_tool(tool, args);
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), r.status), statuses.end()) << name << " " << r.status << ": " << r.err;
        if (r.status != 0 && !(tool == screencheck_main && r.status == 1)) {
            EXPECT_EQ(line_count(r.err), 1) << name << ": " << r.err << shown_input(input);
            EXPECT_TRUE(r.err.starts_with(std::string(name) + ": ")) << r.err;
            EXPECT_EQ(read_file(dir + "/out"), "previous") << name << ": " << r.err;
        }
        EXPECT_EQ(names(), before) << name << ": " << r.err;
        return r;
    }
    static std::string shown_input(const std::string& input) { return "\ninput of " + std::to_string(input.size()) + " bytes"; }
    Mutator mutator;
};
}

TEST_F(RomToolsFuzz, Ndspack) {
    const std::string arm9(1000, '\x11'), arm7(120, '\x22');
    const std::vector<std::string> addresses = {"0x02000000", "0x02000000", "0x037F8000", "0x03800000", "0x023BFC00", "0x0",
                                                "0xFFFFFFFF", "33554432", "nan", "0x", "", "0x1p3", "-1"};
    const std::vector<std::string> titles = {"BLOCKWORLD", "", "ABCDEFGHIJKLM", "lower", "A\nB"};
    for (int i = 0; i < 150; i++) {
        const std::string a9 = mutator.mutate(arm9), a7 = mutator.mutate(arm7);
        write_file(dir + "/arm9.bin", a9);
        write_file(dir + "/arm7.bin", a7);
        std::vector<std::string> args = pack_args(dir + "/arm9.bin", mutator.pick(addresses), dir + "/out");
        args[1] = mutator.pick(titles);
        args[7] = mutator.pick(addresses);
        if (mutator.below(2)) args[11] = mutator.pick(addresses);
        const ToolRun r = run(ndspack_main, "ndspack", args, {0, 1, 2}, a9 + a7);
        if (r.status == 0) {
            const std::string rom = read_file(dir + "/out");
            std::string error;
            EXPECT_TRUE(check_rom(std::vector<u8>(rom.begin(), rom.end()), error)) << error;
        }
    }
}

TEST_F(RomToolsFuzz, Keytable) {
    const std::string script = "# views\n0-59 L\n60-149 R+A\n200 START\n4294967295 X\n";
    for (int i = 0; i < 400; i++) {
        const std::string text = mutator.mutate(script);
        write_file(dir + "/keys.txt", text);
        const std::string frames = mutator.pick<std::string>({"150", "1", "4294967295", "0", "nan", "1e3"});
        const ToolRun r = run(keytable_main, "keytable", {dir + "/keys.txt", frames, dir + "/out"}, {0, 2}, text);
        if (r.status == 0) {
            KeyScript parsed;
            std::string error, source;
            ASSERT_TRUE(parse_key_script(text, dir + "/keys.txt", parsed, error)) << error;
            ASSERT_TRUE(key_table_source(parsed, dir + "/keys.txt", u32(std::stoul(frames)), source, error)) << error;
            EXPECT_EQ(read_file(dir + "/out"), source);
        }
    }
}

TEST_F(RomToolsFuzz, Screencheck) {
    Picture top = filled(SCREEN_WIDTH, SCREEN_HEIGHT, REAR);
    fill(top, 40, 30, 100, 80, GREY);
    const Picture bottom = console({"0", "60"});
    const std::string grab = xwd_file(x_screen(top, bottom));
    write_png5(dir + "/top.png", top);
    write_png5(dir + "/bottom.png", bottom);
    const std::string png = read_file(dir + "/top.png");
    for (int i = 0; i < 120; i++) {
        const bool damage_grab = mutator.below(2);
        const std::string input = mutator.mutate(damage_grab ? grab : png);
        write_file(dir + "/grab.xwd", damage_grab ? input : grab);
        write_file(dir + "/damaged.png", damage_grab ? png : input);
        std::vector<std::string> args = {"--grab", dir + "/grab.xwd", "--top", dir + "/damaged.png", "--bottom", dir + "/bottom.png", "--name", "v"};
        if (mutator.below(4) == 0) args.insert(args.end(), {"--max-disagree", mutator.pick<std::string>({"0", "100", "nan", "1.5", "-1"})});
        const ToolRun r = run(screencheck_main, "screencheck", args, {0, 1, 2}, input);
        if (r.status != 2) {
            EXPECT_EQ(r.err, "");
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("v: ")) << line;
        }
    }
}

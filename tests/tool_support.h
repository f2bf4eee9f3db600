// tool_support.h: runs one of the ROM build's host tools in-process, its
// standard output and error captured; a folder with the inputs of a small ROM
// and key table.
#pragma once
#include <gtest/gtest.h>

#include "tests/support.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline ToolRun run_tool(int (*tool_main)(int, char**), std::vector<std::string> args) {
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ToolRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = tool_main(int(args.size()), argv.data());
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// The number of lines in a text.
inline long line_count(const std::string& text) { return long(std::count(text.begin(), text.end(), '\n')); }

// arm9.bin (1000 bytes), arm7.bin (120 bytes) and keys.txt ("0-59 L") in a fresh folder.
class RomToolFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        write_file(dir + "/arm9.bin", std::string(1000, '\x11'));
        write_file(dir + "/arm7.bin", std::string(120, '\x22'));
        write_file(dir + "/keys.txt", "0-59 L\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // ndspack's arguments for those binaries, the ARM9's at that load address.
    std::vector<std::string> pack_args(const std::string& arm9, const std::string& load, const std::string& out) const {
        return {"--title", "BLOCKWORLD", "--arm9", arm9, "--arm9-load", load, "--arm9-entry", "0x02000000", "--arm7",
                dir + "/arm7.bin", "--arm7-load", "0x03800000", "--arm7-entry", "0x03800000", "-o", out};
    }
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string dir;
};

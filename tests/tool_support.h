// tool_support.h: runs one of the ROM build's host tools in-process, its
// standard output and error captured.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>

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

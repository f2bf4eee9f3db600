// support.h: what the tests share: a fresh machine for in-process tests, a
// recorder of the 3D register writes, the camera's view matrix worked out
// independently, and a way to run the blockworld binary.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <sys/types.h>
#include <string>
#include <vector>

#include "platform/pc/machine/machine.h"

struct Write3d {
    u32 addr;
    u32 value;
    bool operator==(const Write3d&) const = default;
};

// A virtual-clock machine the bus routes to for the length of a test, with
// the 3D writes recorded.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<Write3d> take_writes();   // the writes since the last call
    std::vector<u32> take_words(u32 port); // just the values written to one port

    std::unique_ptr<Machine> machine;

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* stream_ = nullptr;
    size_t consumed_ = 0;
};

// The demo's view matrix for a camera orbiting the target (x, z) (12 fraction
// bits) at HEADING degrees, 4 units out and 10 up, worked out in double
// precision: the twelve words of its MTX_MULT_4x3 in units of 1/4096, unrounded.
std::vector<double> exact_view(int32 x, int32 z, int heading);
// Whether WORDS, as the program sent them, are that matrix within the
// rounding of its fixed-point arithmetic (see support.cpp).
::testing::AssertionResult is_view(const std::vector<u32>& words, int32 x, int32 z, int heading);

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs build/blockworld with the arguments (in a fresh temporary folder as
// its working directory when dir is empty), capturing its output.
// file_size_limit, when not 0, is the child's RLIMIT_FSIZE in bytes (a full disk).
// child_setup, when given, runs in the child just before exec (after the
// output is redirected), e.g. to close a standard stream.
RunResult run_blockworld(const std::vector<std::string>& args, const std::string& dir = "", long file_size_limit = 0,
                         void (*child_setup)() = nullptr);

// The same in two steps, for a test that acts on the running process.
struct RunningBlockworld {
    pid_t pid = -1;
    std::string dir;
};
RunningBlockworld start_blockworld(const std::vector<std::string>& args, const std::string& dir = "", long file_size_limit = 0,
                                   void (*child_setup)() = nullptr);
RunResult wait_blockworld(const RunningBlockworld& run);

// An 8-bit RGB picture decoded from a PNG file (empty when it cannot be read).
struct PngPicture {
    int width = 0, height = 0;
    std::vector<u8> rgb;
    const u8* at(int x, int y) const { return &rgb[size_t(y * width + x) * 3]; }
};
PngPicture read_png(const std::string& path);
std::string make_temp_dir();
std::string read_file(const std::string& path);
std::vector<std::string> read_lines(const std::string& path);
void write_file(const std::string& path, const std::string& text);

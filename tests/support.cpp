#include "tests/support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

void MachineTest::SetUp() {
    machine = std::make_unique<Machine>(ClockMode::Virtual);
    g_machine = machine.get();
    stream_ = open_memstream(&buffer_, &size_);
    machine->trace.open_stream(stream_);
}

void MachineTest::TearDown() {
    machine->trace.close();
    std::free(buffer_);
    buffer_ = nullptr;
    g_machine = nullptr;
    machine.reset();
}

std::vector<Write3d> MachineTest::take_writes() {
    // Closing the trace flushes it into the memory stream; reopen to go on recording.
    machine->trace.close();
    std::vector<Write3d> writes;
    std::istringstream in(std::string(buffer_ + consumed_, size_ - consumed_));
    consumed_ = size_;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        writes.push_back({u32(std::stoul(line.substr(0, space), nullptr, 16)), u32(std::stoul(line.substr(space + 1), nullptr, 16))});
    }
    std::free(buffer_);
    buffer_ = nullptr;
    size_ = consumed_ = 0;
    stream_ = open_memstream(&buffer_, &size_);
    machine->trace.open_stream(stream_);
    return writes;
}

std::vector<u32> MachineTest::take_words(u32 port) {
    std::vector<u32> words;
    for (const Write3d& w : take_writes())
        if (w.addr == port) words.push_back(w.value);
    return words;
}

std::vector<double> exact_view(int32 x, int32 z, int heading) {
    const double r = heading * M_PI / 180, tx = x / 4096.0, tz = z / 4096.0;
    const double eye[3] = {tx + 4 * std::cos(r), 10, tz + 4 * std::sin(r)};
    // forward = eye - target, normalised; side = up x forward, normalised; up = forward x side.
    double f[3] = {eye[0] - tx, eye[1], eye[2] - tz};
    const double fl = std::hypot(f[0], f[1], f[2]);
    for (double& v : f) v /= fl;
    const double sl = std::hypot(f[2], f[0]);
    const double side[3] = {f[2] / sl, 0, -f[0] / sl};
    const double up[3] = {f[1] * side[2] - f[2] * side[1], f[2] * side[0] - f[0] * side[2], f[0] * side[1] - f[1] * side[0]};
    auto dot = [&eye](const double* v) { return eye[0] * v[0] + eye[1] * v[1] + eye[2] * v[2]; };
    const double* const axes[3] = {side, up, f};   // rows 0-2 of the rotation, column by column
    std::vector<double> words;
    for (int i = 0; i < 3; i++)
        for (const double* v : axes) words.push_back(v[i] * 4096);
    for (const double* v : axes) words.push_back(-dot(v) * 4096);
    return words;
}

// The program's fixed point rounds at every step, so its words come out near
// the exact ones, not on them; the allowances below are in units of 1/4096.
// The nine words of the rotation: the side axis is normalised from the
// horizontal part of forward, only 0.37 long (1521 units): the floored squares
// may lose 2 of its 564 squared units and the floored root one more unit, so
// its length may come out up to 0.25 % short and the axis 0.25 % long (about
// 10 units), plus a unit from each truncated division. 12 units; every whole
// heading stays under 7.5.
constexpr double AXIS_ROUNDING = 12;
// The translation, minus the eye's dot product with each axis: each axis's
// error times the eye's size (|x| + |y| + |z|, in world units), plus the eye's
// own: c and s are truncated to 1/4096 and taken 4 times, so eye x and z may be
// 4 units off (5.7 along an axis), and the dot product's three floored
// products lose up to 3 more. 9 units besides the axes' share.
constexpr double TRANSLATION_ROUNDING = 9;

::testing::AssertionResult is_view(const std::vector<u32>& words, int32 x, int32 z, int heading) {
    const std::vector<double> exact = exact_view(x, z, heading);
    if (words.size() != exact.size()) return ::testing::AssertionFailure() << words.size() << " words, not 12";
    const double r = heading * M_PI / 180;
    const double eye_size = std::abs(x / 4096.0 + 4 * std::cos(r)) + 10 + std::abs(z / 4096.0 + 4 * std::sin(r));
    for (size_t i = 0; i < 12; i++) {
        const double allowed = i < 9 ? AXIS_ROUNDING : AXIS_ROUNDING * eye_size + TRANSLATION_ROUNDING;
        if (std::abs(s32(words[i]) - exact[i]) > allowed)
            return ::testing::AssertionFailure() << "word " << i << " is " << s32(words[i]) << ", not " << exact[i]
                                                 << " within " << allowed;
    }
    return ::testing::AssertionSuccess();
}

namespace {
// Gives back what a test took away (folders made read-only or unreadable), so
// the folder can be removed.
void make_removable(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.is_directory(error) && !entry.is_symlink(error)) make_removable(entry.path());
}

// The folders this process made, removed as it exits (a test that crashes leaves its own).
struct TempDirs {
    std::vector<std::string> dirs;
    ~TempDirs() {
        for (const std::string& dir : dirs) {
            make_removable(dir);
            std::error_code error;
            std::filesystem::remove_all(dir, error);
        }
    }
} temp_dirs;
}

std::string make_temp_dir() {
    char pattern[] = "/tmp/blockworld-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    temp_dirs.dirs.push_back(dir);
    return dir;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

RunningBlockworld start_blockworld(const std::vector<std::string>& args, const std::string& dir, long file_size_limit,
                                   void (*child_setup)()) {
    RunningBlockworld run;
    run.dir = dir.empty() ? make_temp_dir() : dir;
    const std::string out_path = run.dir + "/.stdout", err_path = run.dir + "/.stderr";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(BLOCKWORLD_BIN));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    run.pid = fork();
    if (run.pid == 0) {
        if (chdir(run.dir.c_str()) != 0) _exit(127);
        if (file_size_limit) {
            const rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!freopen(out_path.c_str(), "w", stdout) || !freopen(err_path.c_str(), "w", stderr)) _exit(127);
        if (child_setup) child_setup();
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(BLOCKWORLD_BIN, argv.data());
        _exit(127);
    }
    return run;
}

RunResult wait_blockworld(const RunningBlockworld& run) {
    const std::string out_path = run.dir + "/.stdout", err_path = run.dir + "/.stderr";
    RunResult result;
    int status = 0;
    waitpid(run.pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return result;
}

RunResult run_blockworld(const std::vector<std::string>& args, const std::string& dir, long file_size_limit,
                         void (*child_setup)()) {
    return wait_blockworld(start_blockworld(args, dir, file_size_limit, child_setup));
}

PngPicture read_png(const std::string& path) {
    PngPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb = std::move(rgb);
    return picture;
}

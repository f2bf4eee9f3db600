// Fuzzed input, from a fixed seed: key scripts, keymaps and command lines made
// of plausible pieces and stray bytes. Whatever comes in, the answer is a
// parse or one line of error (no crash, nothing for the sanitizers), and a
// whole run ends with status 0, 1 or 2.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/pc/frontend/keymap.h"
#include "platform/pc/frontend/keyscript.h"
#include "platform/pc/frontend/options.h"
#include "tests/support.h"

namespace {
class Soup {
public:
    explicit Soup(const std::vector<std::string>& words) : words_(words) {}
    std::mt19937& random() { return random_; }
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    std::string word() {
        switch (below(12)) {
        case 0: return std::to_string(random_() % 2000);
        case 1: return std::to_string(u64(random_()) << 12 | random_());   // past the longest run, often
        case 2: return std::string(1, char(below(256)));                   // any byte: NUL, controls, UTF-8 halves
        case 3: return std::string(below(300), char('A' + below(26)));
        default: return words_[below(words_.size())];
        }
    }
    std::string line() {
        std::string text;
        for (size_t n = below(5); n > 0; n--) text += word() + (below(4) ? " " : (below(2) ? "\t" : ""));
        return text;
    }
    std::string file() {
        std::string text;
        for (size_t n = below(8); n > 0; n--) text += line() + (below(8) ? "\n" : "\r\n");
        return text;
    }

private:
    std::vector<std::string> words_;
    std::mt19937 random_{9};
};

const std::vector<std::string> BUTTON_WORDS = {"A", "B", "SELECT", "START", "RIGHT", "LEFT", "UP", "DOWN", "R", "L", "X", "Y",
                                               "+", "-", "#", "0-", "-5", "UP+", "+A", "a", "Space", "Right Shift", "Escape", " "};

void expect_one_line(const std::string& message, const std::string& input) {
    EXPECT_EQ(message.find('\n'), std::string::npos) << input;
    EXPECT_LT(message.size(), 300u) << input;
}

s32 any_name_but_escape(const char* name) { return std::strcmp(name, "Escape") == 0 ? -1 : s32(std::strlen(name)) + 1; }

// What parse_options writes on standard error, one call at a time.
std::string options_error(const std::vector<std::string>& args, int& status) {
    std::vector<char*> argv = {const_cast<char*>("blockworld")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    char path[] = "/tmp/blockworld-fuzz-XXXXXX";
    const int capture = mkstemp(path);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(capture, 2);
    Options options;
    status = parse_options(int(argv.size()), argv.data(), options);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    const std::string text = read_file(path);
    unlink(path);
    return text;
}
}

TEST(Fuzz, KeyScriptsAndKeymaps) {
    Soup soup(BUTTON_WORDS);
    for (int i = 0; i < 3000; i++) {
        const std::string text = soup.file();
        std::string error;
        KeyScript script;
        if (!parse_key_script(text, "k.txt", script, error)) expect_one_line(error, text);
        for (const KeyRange& r : script.ranges) EXPECT_TRUE(r.first <= r.last && r.last <= MAX_PASSES && r.mask) << text;
        Keymap map;
        error.clear();
        if (!parse_keymap(text, "k.map", any_name_but_escape, map, error)) expect_one_line(error, text);
    }
}

TEST(Fuzz, CommandLines) {
    Soup soup({"--headless", "--window", "--frames", "--clock", "virtual", "real", "--blank-rate", "--keys", "--trace",
               "--console", "--card", "--png", "--png-every", "--scale", "--keymap", "--stall", "--no-echo", "--record-keys",
               "nan", "inf", "-1", "0", "1", "8", "9", "59.8261", "1e3", "0x10", "3:4", ":", "5:", "--", "-", "", "x.txt"});
    for (int i = 0; i < 1500; i++) {
        std::vector<std::string> args;
        for (size_t n = soup.below(6); n > 0; n--) args.push_back(soup.word());
        if (std::find(args.begin(), args.end(), "--help") != args.end()) continue;
        int status = 0;
        const std::string error = options_error(args, status);
        std::string shown_args;
        for (const std::string& a : args) shown_args += "[" + a + "]";
        EXPECT_TRUE(status == -1 || status == 2) << shown_args;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), status == 2 ? 1 : 0) << shown_args << ": " << error;
        EXPECT_LT(error.size(), 400u) << shown_args;
    }
}

TEST(Fuzz, WholeRuns) {
    Soup soup(BUTTON_WORDS);
    for (int i = 0; i < 30; i++) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/k.txt", soup.below(2) ? soup.file() : std::to_string(soup.below(20)) + " START\n");
        std::vector<std::string> args = {"--headless", "--frames", std::to_string(1 + soup.below(30)), "--keys", "k.txt", "--no-echo"};
        const std::vector<std::vector<std::string>> extras = {
            {"--trace", "t.txt"}, {"--console", "c.txt"}, {"--png", "png"}, {"--stall", "3:" + std::to_string(soup.below(90))},
            {"--record-keys", "r.txt"}, {"--console", "/dev/full"}, {"--card", "k.txt"}, {"--png-every", soup.word()}};
        for (size_t n = soup.below(4); n > 0; n--) {
            const auto& extra = extras[soup.below(extras.size())];
            args.insert(args.end(), extra.begin(), extra.end());
        }
        const RunResult r = run_blockworld(args, dir);
        EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status << ": " << r.err;
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

#include "platform/pc/frontend/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace {
// "PASS:BLANKS", both whole numbers.
bool parse_stall(const std::string& text, u64& pass, u32& blanks) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    try {
        size_t used = 0;
        pass = std::stoull(text.substr(0, colon), &used);
        if (used != colon) return false;
        const std::string rest = text.substr(colon + 1);
        const unsigned long b = std::stoul(rest, &used);
        if (used != rest.size() || b > 1000000) return false;
        blanks = u32(b);
        return text[0] != '-' && rest[0] != '-';
    } catch (const std::exception&) {
        return false;
    }
}
}

int parse_options(int argc, char** argv, Options& options) {
    SessionConfig& s = options.session;
    std::string clock = "virtual";
    std::vector<std::string> stalls;

    CLI::App app{"blockworld: a 20 x 20 block world seen by a camera orbiting a target, on a model of the handheld.\n"
                 "With no options it opens a window when there is a display, and otherwise runs a short headless tour."};
    app.add_flag("--headless", options.headless, "Run without a window (with --frames N: N passes; without: the tour)");
    app.add_flag("--window", options.window, "Open the window (an error when there is no display)");
    app.add_option("--frames", s.frames, "Passes of the frame loop to run, then stop")->option_text("N")->check(CLI::Range(u64(1), u64(1) << 40));
    app.add_option("--clock", clock, "virtual: reproducible time that moves only when the program waits; real: 59.8261 blanks a second")
        ->option_text("virtual|real")
        ->check(CLI::IsMember({"virtual", "real"}));
    app.add_option("--blank-rate", s.blank_rate, "Blanks per second of the real-time clock")->option_text("HZ")->check(CLI::Range(1.0, 100000.0));
    app.add_option("--keys", options.keys_path, "Key script: lines 'FIRST[-LAST] BUTTON[+BUTTON...]'")->option_text("FILE");
    app.add_option("--trace", s.trace_path, "Write every 3D register write to FILE")->option_text("FILE");
    app.add_option("--console", s.console_path, "Write the bottom screen's text to FILE at the end")->option_text("FILE");
    app.add_option("--card", s.card_dir, "Folder that stands for the memory card (default ./card)")->option_text("DIR");
    app.add_option("--png", s.png_dir, "Write top.png and bottom.png of the last frame into DIR")->option_text("DIR");
    app.add_option("--png-every", s.png_every, "Also write every Nth frame as NNNNNN-top.png and NNNNNN-bottom.png")->option_text("N")
        ->check(CLI::Range(u64(1), u64(1) << 40));
    app.add_option("--stall", stalls, "Make that pass take that many extra blank periods (a testing aid)")->option_text("PASS:BLANKS");
    app.add_option("--scale", options.scale, "Window scale, a whole number from 1 to 8")->option_text("N")->check(CLI::Range(1, 8));
    app.add_option("--keymap", options.keymap_path, "Keyboard map for the window: lines 'KEY BUTTON' (an SDL key name such as X, Left, Return or Right Shift, "
                   "then A B SELECT START RIGHT LEFT UP DOWN R L X Y); it replaces the whole default map "
                   "(arrows d-pad, X A, Z B, S X, A Y, Q L, W R, Enter START, Right Shift or Backspace SELECT). "
                   "Escape closes the window, F12 saves both screens beside the card folder")
        ->option_text("FILE");
    bool no_echo = false;
    app.add_flag("--no-echo", no_echo, "Do not echo the console's lines on standard output");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "blockworld: %s (see --help)\n", e.what());
        return 2;
    }

    options.frames_given = s.frames != 0;
    s.echo = !no_echo;
    s.clock = clock == "real" ? ClockMode::Real : ClockMode::Virtual;
    for (const std::string& text : stalls) {
        u64 pass;
        u32 blanks;
        if (!parse_stall(text, pass, blanks)) {
            std::fprintf(stderr, "blockworld: --stall %s: expected PASS:BLANKS, two whole numbers (see --help)\n", text.c_str());
            return 2;
        }
        s.stalls[pass] += blanks;
    }
    if (s.png_every && s.png_dir.empty()) {
        std::fprintf(stderr, "blockworld: --png-every needs --png DIR (see --help)\n");
        return 2;
    }
    if (options.window && (options.headless || options.frames_given)) {
        std::fprintf(stderr, "blockworld: --window runs until it is closed; --headless and --frames are for runs without it (see --help)\n");
        return 2;
    }
    return -1;
}

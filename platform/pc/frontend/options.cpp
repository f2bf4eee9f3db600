#include "platform/pc/frontend/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/host_io/arguments.h"
#include "platform/pc/host_io/report.h"

namespace {
// "PASS:BLANKS", both whole numbers.
bool parse_stall(const std::string& text, u64& pass, u32& blanks) {
    const size_t colon = text.find(':');
    u64 b = 0;
    if (colon == std::string::npos || !parse_whole(text.substr(0, colon), MAX_PASSES, pass) ||
        !parse_whole(text.substr(colon + 1), 1000000, b))
        return false;
    blanks = u32(b);
    return true;
}

// A rate such as 60 or 59.8261: digits with at most one point, no sign, no exponent.
bool parse_rate(const std::string& text, double& out) {
    const size_t point = text.find('.');
    const std::string digits = point == std::string::npos ? text : text.substr(0, point) + text.substr(point + 1);
    if (digits.empty() || digits.size() > 30 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::strtod(text.c_str(), nullptr);
    return out >= 1.0 && out <= 100000.0;
}

bool usage_error(const std::string& message) {
    report(message + " (see --help)");
    return false;
}

bool whole_option(const CLI::App& app, const char* name, const std::string& text, u64 min, u64 max, u64& out) {
    if (app.count(name) == 0) return true;
    if (parse_whole(text, max, out) && out >= min) return true;
    return usage_error(std::string(name) + ": expected a whole number from " + std::to_string(min) + " to " +
                       std::to_string(max) + ", not '" + shown(text) + "'");
}

// Options naming a file or folder must name one.
bool named(const CLI::App& app, const char* name, const std::string& value) {
    return app.count(name) == 0 || !value.empty() || usage_error(std::string(name) + ": expected a name, not ''");
}

// Everything CLI11 leaves as text: false after a one-line usage error.
bool convert(const CLI::App& app, Options& options, const std::string& frames, const std::string& png_every,
             const std::string& scale, const std::string& rate, const std::vector<std::string>& stalls) {
    SessionConfig& s = options.session;
    u64 value = 0;
    if (!whole_option(app, "--frames", frames, 1, MAX_PASSES, s.frames)) return false;
    if (!whole_option(app, "--png-every", png_every, 1, MAX_PASSES, s.png_every)) return false;
    if (!whole_option(app, "--scale", scale, 1, 8, value)) return false;
    if (app.count("--scale")) options.scale = int(value);
    if (app.count("--blank-rate") && !parse_rate(rate, s.blank_rate))
        return usage_error("--blank-rate: expected a rate from 1 to 100000 blanks a second, such as 59.8261, not '" + shown(rate) + "'");
    for (const std::string& text : stalls) {
        u64 pass;
        u32 blanks;
        if (!parse_stall(text, pass, blanks))
            return usage_error("--stall " + shown(text) + ": expected PASS:BLANKS, two whole numbers (BLANKS at most 1000000)");
        s.stalls[pass] += blanks;
    }
    const struct { const char* name; const std::string& value; } files[] = {
        {"--keys", options.keys_path}, {"--keymap", options.keymap_path}, {"--trace", s.trace_path},
        {"--console", s.console_path}, {"--card", s.card_dir}, {"--png", s.png_dir}, {"--record-keys", s.record_keys_path},
        {"--excused", s.excused_path},
    };
    for (const auto& f : files)
        if (!named(app, f.name, f.value)) return false;
    return true;
}
}

int parse_options(int argc, char** argv, Options& options) {
    SessionConfig& s = options.session;
    std::string clock = "virtual", frames, png_every, scale, rate;
    std::vector<std::string> stalls;

    CLI::App app{"blockworld: a 20 x 20 block world seen by a camera orbiting a target, on a model of the handheld.\n"
                 "With no options it opens a window when there is a display, and otherwise runs a short headless tour."};
    app.add_flag("--headless", options.headless, "Run without a window (with --frames N: N passes; without: the tour)");
    app.add_flag("--window", options.window, "Open the window (an error when there is no display)");
    app.add_option("--frames", frames, "Passes of the frame loop to run, then stop (1 to 1099511627776)")->option_text("N");
    app.add_option("--clock", clock, "virtual: reproducible time that moves only when the program waits; real: 59.8261 blanks a second")
        ->option_text("virtual|real")
        ->check(CLI::IsMember({"virtual", "real"}));
    app.add_option("--blank-rate", rate, "Blanks per second of the real-time clock (1 to 100000)")->option_text("HZ");
    app.add_option("--keys", options.keys_path, "Key script: lines 'FIRST[-LAST] BUTTON[+BUTTON...]'; in the window "
                   "its buttons are held together with the keyboard's")->option_text("FILE");
    app.add_option("--record-keys", s.record_keys_path, "Write the buttons the program read in each pass as a key script "
                   "(replay it with --headless --keys FILE --frames N)")->option_text("FILE");
    app.add_option("--trace", s.trace_path, "Write every 3D register write to FILE")->option_text("FILE");
    app.add_option("--console", s.console_path, "Write the bottom screen's text to FILE at the end")->option_text("FILE");
    app.add_option("--card", s.card_dir, "Folder that stands for the memory card (default ./card)")->option_text("DIR");
    app.add_option("--png", s.png_dir, "Write top.png and bottom.png of the last frame into DIR")->option_text("DIR");
    app.add_option("--png-every", png_every, "Also write every Nth frame as NNNNNN-top.png and NNNNNN-bottom.png")->option_text("N");
    app.add_option("--excused", s.excused_path, "Write a PNG map of the last 3D picture's pixels where the emulator melonDS 0.9.3 "
                   "is known to draw otherwise than the handheld (red: a second column beside a polygon seen edge-on, "
                   "blue: gaps in X-major edges), for the checks against it")->option_text("FILE");
    app.add_option("--stall", stalls, "Make that pass take that many extra blank periods (a testing aid)")->option_text("PASS:BLANKS");
    app.add_option("--scale", scale, "Window scale, a whole number from 1 to 8")->option_text("N");
    app.add_option("--keymap", options.keymap_path, "Keyboard map for the window: lines 'KEY BUTTON' (an SDL key name such as X, Left, Return or Right Shift, "
                   "then A B SELECT START RIGHT LEFT UP DOWN R L X Y); it replaces the whole default map "
                   "(arrows d-pad, X A, Z B, S X, A Y, Q L, W R, Enter START, Right Shift or Backspace SELECT). "
                   "Escape closes the window, F12 saves both screens beside the card folder")
        ->option_text("FILE");
    bool no_echo = false;
    app.add_flag("--no-echo", no_echo, "Do not echo the console's lines on standard output");

    std::string error;
    if (const int status = parse_arguments(app, argc, argv, error); status >= 0) {
        if (status == 2) usage_error(error);
        return status;
    }
    if (!convert(app, options, frames, png_every, scale, rate, stalls)) return 2;

    options.frames_given = s.frames != 0;
    s.echo = !no_echo;
    s.clock = clock == "real" ? ClockMode::Real : ClockMode::Virtual;
    if (s.png_every && s.png_dir.empty()) {
        usage_error("--png-every needs --png DIR");
        return 2;
    }
    if (options.window && (options.headless || options.frames_given)) {
        usage_error("--window runs until it is closed; --headless and --frames are for runs without it");
        return 2;
    }
    return -1;
}

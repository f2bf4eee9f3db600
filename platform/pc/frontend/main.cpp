// main.cpp: the process's entry point. It parses the command line, chooses
// the front end, and runs the program's own main (blockworld_main) on the
// machine.
//   --headless --frames N   N passes, headless
//   --window                the window (an error without a display)
//   nothing                 the window when there is a display, else the tour
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/pc/frontend/keymap.h"
#include "platform/pc/frontend/options.h"
#include "platform/pc/host_io/output_file.h"
#include "platform/pc/host_io/report.h"
#include "platform/pc/machine/panic.h"
#include "platform/pc/frontend/stop_signals.h"
#include "platform/pc/frontend/tour.h"
#include "platform/pc/frontend/window.h"
#include "platform/pc/host.h"

int blockworld_main();

#if BLOCKWORLD_PGO_GENERATE
extern "C" void __gcov_dump();
#endif

namespace {
// Standard descriptors closed at start are opened on /dev/null, so that no
// file opened later takes their place (and receives what is meant for them).
bool open_closed_standard_streams() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
    }
    return true;
}

// The key lookup a keymap is checked with.
#if BLOCKWORLD_WINDOW
const KeyLookup KEY_LOOKUP = window_key_code;
#else
s32 any_key(const char*) { return 1; }   // no window: the names cannot be checked
const KeyLookup KEY_LOOKUP = any_key;
#endif

// The files named on the command line are read and checked whichever front end runs.
int load_inputs(Options& options) {
    std::string error;
    Keymap keymap;
    if ((!options.keys_path.empty() && !load_key_script(options.keys_path, options.session.keys, error)) ||
        (!options.keymap_path.empty() && !load_keymap(options.keymap_path, KEY_LOOKUP, keymap, error))) {
        report(error);
        return 2;
    }
    return 0;
}

int run_headless(Options& options) {
    // A one-line indicator for people watching, unless the console's echo already
    // writes to the same terminal (the two would tangle).
    options.session.progress = isatty(STDERR_FILENO) && !(options.session.echo && isatty(STDOUT_FILENO));
    if (!options.frames_given) return run_tour(options.session, blockworld_main);
    return run_session(options.session, blockworld_main);
}

int choose_and_run(Options& options) {
    if (const int status = load_inputs(options); status != 0) return status;
    if (options.headless || options.frames_given) return run_headless(options);
#if BLOCKWORLD_WINDOW
    if (options.window || display_available()) return run_window(options, blockworld_main);
#else
    if (options.window) {
        report("this build has no window front end");
        return 2;
    }
#endif
    return run_headless(options);
}
}

int main(int argc, char** argv) {
    if (!open_closed_standard_streams()) return 1;
    std::signal(SIGPIPE, SIG_IGN);   // a closed pipe is a write error, reported like any other
    watch_stop_signals();
    on_hw_panic(remove_temporaries);
    Options options;
    int status = parse_options(argc, argv, options);
    if (status < 0) status = choose_and_run(options);
    if (status == 0 && stop_signal()) status = 128 + stop_signal();
    errno = 0;
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written && (status == 0 || status > 128)) {
        const int error = host_console_echo_error() ? host_console_echo_error() : errno;
        report(std::string("standard output: cannot write: ") + std::strerror(error ? error : EIO));
        status = 1;
    }
    // The program's thread never returns: end the process without waiting for it.
    std::fflush(nullptr);
#if BLOCKWORLD_PGO_GENERATE
    __gcov_dump();   // a build recording a profile writes it out, as _Exit runs no exit handlers
#endif
    std::_Exit(status);
}

// main.cpp: the process's entry point. It parses the command line, chooses
// the front end, and runs the program's own main (blockworld_main) on the
// machine.
//   --headless --frames N   N passes, headless
//   --window                the window (an error without a display)
//   nothing                 the window when there is a display, else the tour
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/pc/frontend/options.h"
#include "platform/pc/frontend/tour.h"
#include "platform/pc/frontend/window.h"

int blockworld_main();

static int run_headless(Options& options) {
    std::string error;
    if (!options.keys_path.empty() && !load_key_script(options.keys_path, options.session.keys, error)) {
        std::fprintf(stderr, "blockworld: %s\n", error.c_str());
        return 2;
    }
    // A one-line indicator for people watching, unless the console's echo already
    // writes to the same terminal (the two would tangle).
    options.session.progress = isatty(STDERR_FILENO) && !(options.session.echo && isatty(STDOUT_FILENO));
    if (!options.frames_given) return run_tour(options.session, blockworld_main);
    return run_session(options.session, blockworld_main);
}

static int choose_and_run(Options& options) {
    if (options.headless || options.frames_given) return run_headless(options);
#if BLOCKWORLD_WINDOW
    if (options.window || display_available()) return run_window(options, blockworld_main);
#else
    if (options.window) {
        std::fprintf(stderr, "blockworld: this build has no window front end\n");
        return 2;
    }
#endif
    return run_headless(options);
}

int main(int argc, char** argv) {
    Options options;
    int status = parse_options(argc, argv, options);
    if (status < 0) status = choose_and_run(options);
    // The program's thread never returns: end the process without waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
}

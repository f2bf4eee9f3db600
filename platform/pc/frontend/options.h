// options.h: the command line of blockworld.
#pragma once
#include <string>

#include "platform/pc/frontend/session.h"

struct Options {
    bool headless = false;
    bool window = false;
    bool frames_given = false;
    std::string keys_path;
    std::string keymap_path;
    int scale = 2;
    SessionConfig session;
};

// Parses argv into options. Returns -1 to go on, or the exit status to end
// with at once (0 after --help, 2 after a usage error, already reported).
int parse_options(int argc, char** argv, Options& options);

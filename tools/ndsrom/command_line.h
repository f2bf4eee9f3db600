// command_line.h: how the tools parse their options.
#pragma once
#include <CLI/CLI.hpp>
#include <cstdio>

#include "platform/pc/host_io/arguments.h"

// -1 when the tool goes on; 0 after printing the help; 2 after printing a
// usage error as one line "TOOL: what (see --help)".
inline int parse_command_line(CLI::App& app, int argc, char** argv, const char* tool) {
    try {
        Arguments arguments(argc, argv);
        app.parse(arguments.count(), arguments.values());
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "%s: %s (see --help)\n", tool, e.what());
        return 2;
    }
    return -1;
}

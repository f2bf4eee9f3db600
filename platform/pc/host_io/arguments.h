// arguments.h: a command line as the option parser is given it.
//
// "--name=" (an empty value) is passed on as "--name" followed by an empty
// argument, so that the parser sees an empty value, which each option then
// refuses or takes, and never takes the argument after it as the value.
// Everything after "--" is passed on as it is.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

class Arguments {
public:
    Arguments(int argc, char** argv);
    int count() const { return int(pointers_.size()) - 1; }
    char** values() { return pointers_.data(); }   // null-terminated, as argv

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

// Parses the command line (as Arguments passes it on) into app: -1 to go on,
// 0 after printing the help on standard output, 2 with CLI11's error, quoted
// with shown(), in error.
int parse_arguments(CLI::App& app, int argc, char** argv, std::string& error);

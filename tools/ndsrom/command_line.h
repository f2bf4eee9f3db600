// command_line.h: how the ROM tools take their arguments and speak to the user.
//
// Every message is one line, "TOOL: what", on standard error; user text in it
// (paths, option values, CLI11's errors, which quote arguments) is quoted with
// shown(), control characters escaped and cut after 100 characters. A tool's
// run is guarded: nothing it throws (out of memory included) ends the process
// any other way than with one line and the tool's failure status.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

#include "platform/types.h"

// "TOOL: MESSAGE" on standard error.
void complain(const char* tool, const std::string& message);

// -1 when the tool goes on; 0 after printing the help; 2 after printing a
// usage error as one line "TOOL: what (see --help)".
int parse_command_line(CLI::App& app, int argc, char** argv, const char* tool);

// Runs a tool's body and returns its exit status. An exception out of it ends
// the run with one line and failure_status, and so does a report on standard
// output that could not be written (the body's status is kept when it had
// already failed).
int guarded_run(const char* tool, int failure_status, int (*body)(int, char**), int argc, char** argv);

// A 32-bit number written in decimal or, with a 0x prefix, in hexadecimal;
// nothing else (no sign, no spaces, no octal).
bool parse_u32(const std::string& text, u32& value);
// A number from 0 to max written as digits with at most one decimal point
// ("1", "1.5", ".5"); nothing else (no sign, exponent, "nan", "inf" or hex).
bool parse_decimal(const std::string& text, double max, double& value);

// report.h: what the front ends tell the user on standard error, one line each.
#pragma once
#include <string>

// User input as a message quotes it: control characters escaped (\n, \t, \xNN)
// and anything past 100 characters cut to "...".
std::string shown(const std::string& text);

// "blockworld: MESSAGE" on one line (control characters escaped).
void report(const std::string& message);

// echo.cpp: what the program prints, echoed on the process's standard output.
// The first failed write turns the echo off and is kept for the front end to report.
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/console.h"
#include "platform/pc/host.h"

namespace {
std::atomic<bool> echo{true};
std::atomic<int> echo_error{0};
}

void host_set_console_echo(bool on) { echo = on; }

int host_console_echo_error() { return echo_error.load(); }

void console_host_echo(const char* text, int length) {
    if (!echo || echo_error.load()) return;
    errno = 0;
    if (std::fwrite(text, 1, size_t(length), stdout) != size_t(length) || std::fflush(stdout) != 0)
        echo_error.store(errno ? errno : EIO);
}

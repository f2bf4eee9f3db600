#include <atomic>
#include <cstdio>

#include "platform/console.h"
#include "platform/pc/host.h"

namespace {
std::atomic<bool> echo{true};
}

void host_set_console_echo(bool on) { echo = on; }

void console_host_echo(const char* text, int length) {
    if (!echo) return;
    std::fwrite(text, 1, size_t(length), stdout);
    std::fflush(stdout);
}

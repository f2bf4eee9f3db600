#include "platform/pc/machine/panic.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<void (*)()> cleanup_on_panic{nullptr};
}

void on_hw_panic(void (*cleanup)()) { cleanup_on_panic.store(cleanup); }

void hw_panic(const char* what, u32 value) {
    std::fprintf(stderr, "blockworld: machine: %s 0x%08X\n", what, unsigned(value));
    if (void (*cleanup)() = cleanup_on_panic.load()) cleanup();
    std::fflush(nullptr);
    std::_Exit(3);
}

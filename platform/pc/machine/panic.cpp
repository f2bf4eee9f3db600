#include "platform/pc/machine/panic.h"

#include <cstdio>
#include <cstdlib>

void hw_panic(const char* what, u32 value) {
    std::fprintf(stderr, "blockworld: machine: %s 0x%08X\n", what, unsigned(value));
    std::fflush(nullptr);
    std::_Exit(3);
}

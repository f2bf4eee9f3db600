// panic.h: how the machine model stops on something it does not model.
#pragma once
#include "platform/types.h"

// Prints "blockworld: machine: <what> 0x<value>" on stderr, runs the cleanup
// set by on_hw_panic, and ends the process with status 3.
[[noreturn]] void hw_panic(const char* what, u32 value);

// What a panic does before the process ends (the front end removes its
// temporary files); null for nothing.
void on_hw_panic(void (*cleanup)());

// panic.h: how the machine model stops on something it does not model.
#pragma once
#include "platform/types.h"

// Prints "blockworld: machine: <what> 0x<value>" on stderr and ends the process with status 3.
[[noreturn]] void hw_panic(const char* what, u32 value);

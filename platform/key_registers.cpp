// key_registers.cpp: the buttons as the hardware reports them: A to L from
// KEYINPUT (bits 0-9) and X, Y from the second processor's relay in IPCSYNC
// (bits 10-11). Both registers are active low.
#include "platform/platform.h"

u32 keys_read() { return (~u32(REG_KEYINPUT) & 0x3FF) | (~u32(REG_IPCSYNC) & 3) << 10; }

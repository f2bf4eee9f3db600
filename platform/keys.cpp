// keys.cpp: the button scan. The mask has A to L from KEYINPUT (bits 0-9)
// and X, Y from the second processor's relay in IPCSYNC (bits 10-11); both
// registers are active low, the mask has 1 for a pressed button.
#include "platform/platform.h"

namespace {
u32 keys_now = 0, keys_before = 0;
}

void scanKeys() {
    keys_before = keys_now;
    keys_now = (~u32(REG_KEYINPUT) & 0x3FF) | (~u32(REG_IPCSYNC) & 3) << 10;
}

u32 keysHeld() { return keys_now; }
u32 keysDown() { return keys_now & ~keys_before; }

// keys.cpp: the button scan. Each scan keeps the previous mask and reads the
// new one from keys_read (1 for a pressed button).
#include "platform/platform.h"

namespace {
u32 keys_now = 0, keys_before = 0;
}

void scanKeys() {
    keys_before = keys_now;
    keys_now = keys_read();
}

u32 keysHeld() { return keys_now; }
u32 keysDown() { return keys_now & ~keys_before; }

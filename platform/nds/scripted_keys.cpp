// scripted_keys.cpp: the buttons of a test ROM. Each read is one pass of the
// frame loop's scan; the mask is the script's for that pass. At the last
// pass's scan the loop is stopped for good: only the blank interrupt goes on,
// so the screens keep the last frame and its console, and a grab of them is
// deterministic.
#include "platform/nds/scripted_keys.h"
#include "platform/platform.h"

namespace {
u32 pass = 0;
}

u32 keys_read() {
    if (pass + 1 >= scripted_passes)
        for (;;) swiWaitForVBlank();
    u32 mask = 0;
    for (u32 i = 0; i < scripted_keys_count; i++)
        if (scripted_keys[i].first <= pass && pass <= scripted_keys[i].last) mask |= scripted_keys[i].mask;
    pass++;
    return mask;
}

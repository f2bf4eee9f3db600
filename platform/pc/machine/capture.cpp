#include "platform/pc/machine/capture.h"

u32 Capture::width() const { return ((cnt >> 20) & 3) == 0 ? 128 : 256; }

u32 Capture::height() const {
    static const u32 heights[4] = {128, 64, 128, 192};
    return heights[(cnt >> 20) & 3];
}

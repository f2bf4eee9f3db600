// window_snapshot.h: F12, both screens as they are shown, saved as PNG.
#pragma once
#include <string>

#include "platform/pc/machine/machine.h"

// Saves TOP and BOTTOM in DIR as blockworld-screen-NNN-top.png and
// -bottom.png under the first number free for both, and says so (or why not)
// in one line on standard error.
void save_screens(const std::string& dir, const Screen& top, const Screen& bottom);

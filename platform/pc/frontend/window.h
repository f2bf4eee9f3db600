// window.h: the SDL2 window front end (built when SDL2 is there).
#pragma once
#include "platform/pc/frontend/options.h"

bool display_available();
// A key's code for the keymap by its SDL name: > 0 a key, 0 an unknown name,
// -1 a key the window keeps (Escape, F12). Needs no display.
s32 window_key_code(const char* name);
int run_window(Options& options, int (*program_main)());

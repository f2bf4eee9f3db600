// window.h: the SDL2 window front end (built when SDL2 is there).
#pragma once
#include "platform/pc/frontend/options.h"

bool display_available();
int run_window(Options& options, int (*program_main)());

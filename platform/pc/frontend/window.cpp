// window.cpp: the SDL2 window front end.
#include "platform/pc/frontend/window.h"

#include <cstdio>
#include <cstdlib>

bool display_available() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

int run_window(Options&, int (*)()) {
    std::fprintf(stderr, "blockworld: the window is not built yet\n");
    return 2;
}

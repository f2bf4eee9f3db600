// window_x11.h: what the window needs of X11 itself, kept apart because Xlib's
// names (Screen among them) clash with the machine's.
#pragma once
#include <SDL.h>

// The file descriptor of the X connection the window lives on, or -1 when
// SDL drives it through something other than X11.
int window_x11_connection(SDL_Window* window);

// window_x11.h: what the window needs of X11 itself, kept apart because Xlib's
// names (Screen among them) clash with the machine's.
#pragma once
#include <SDL.h>

// The file descriptor of the X connection the window lives on, or -1 when
// SDL drives it through something other than X11.
int window_x11_connection(SDL_Window* window);

// The events Xlib has already read from the connection and not yet handed to
// SDL (found without a system call), or 0 when SDL drives the window through
// something other than X11.
int window_x11_queued(SDL_Window* window);

#include "platform/pc/frontend/window_x11.h"

#include <SDL_syswm.h>

int window_x11_connection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

int window_x11_queued(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && BLOCKWORLD_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return XEventsQueued(info.info.x11.display, QueuedAlready);
#else
    (void)window;
#endif
    return 0;
}

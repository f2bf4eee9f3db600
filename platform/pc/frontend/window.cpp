// window.cpp: the SDL2 window front end's event loop. The program runs on the
// real-time clock; the window thread (the process's main thread) owns
// everything SDL: it sleeps until there is something to do (a frame from the
// blank's thread, an event, the display), takes the newest frame, handles the
// events, and redraws the part of each screen that changed.
//
// The window's own keys: Escape (or closing the window) ends the run; F12
// saves both screens as PNG in the card folder's parent folder. A stop signal
// or a failed output closes the window too.
//
// Left out, each in a file of its own: the frames' hand-over and the wake-up
// (window_frames.cpp), drawing (window_presenter.cpp), the keys and gamepads
// (window_input.cpp), F12's files (window_snapshot.cpp), X11 itself
// (window_x11.cpp).
#include "platform/pc/frontend/window.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <unistd.h>

#include "platform/pc/frontend/stop_signals.h"
#include "platform/pc/frontend/window_frames.h"
#include "platform/pc/frontend/window_input.h"
#include "platform/pc/frontend/window_presenter.h"
#include "platform/pc/frontend/window_snapshot.h"
#include "platform/pc/frontend/window_state.h"
#include "platform/pc/frontend/window_x11.h"
#include "platform/pc/host_io/report.h"

namespace {
using Clock = WindowClock;

// A frame was announced: the screens it changed join SCREENS.
void frame_announced(Window& w, u32& screens, bool& probe_ready) {
    screens |= take_frame(w);
    probe_ready = true;
    if (!w.keys_released.empty()) settle_releases(w);
}

// Handles one event; false when the run is to end.
bool handle(Window& w, const SDL_Event& e, u32& screens, bool& probe_ready, bool& redraw) {
    if (e.type == w.frame_event) {
        frame_announced(w, screens, probe_ready);
        return true;
    }
    switch (e.type) {
    case SDL_QUIT:
        return false;
    case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_ESCAPE) return false;
        if (e.key.repeat) return true;
        if (e.key.keysym.sym == SDLK_F12) {
            save_screens(w.screens_dir, *w.screens[0].front, *w.screens[1].front);
            return true;
        }
        if (key_down(w, e.key.keysym.sym)) probe_press(w);
        return true;
    case SDL_KEYUP:
        key_up(w, e.key.keysym.sym);
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) all_keys_up(w);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) redraw = true;
        return true;
    case SDL_CONTROLLERDEVICEADDED:
        pad_added(w, e.cdevice.which);
        update_held(w);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        pad_removed(w, e.cdevice.which);
        update_held(w);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERAXISMOTION:
        if (update_held(w)) probe_press(w);
        return true;
    case SDL_CONTROLLERBUTTONUP:
        update_held(w);
        return true;
    default:
        return true;
    }
}

// How often a window still has SDL look at the devices (gamepads plugged in
// or out), which it does as it pumps events: when frames wake it, or, with
// nothing on screen changing and no gamepad attached, on a timer of its own.
constexpr auto DEVICE_LOOK_PERIOD = std::chrono::milliseconds(250);

// Sleeps until there is something to do: an event queued, a frame announced
// (a user event or, with wake_fd, frame_event_queued), or the display's
// connection readable. PUMP tells whether SDL must then read the display and
// the devices: with wake_fd only when the display has something for it (or
// Xlib has queued events with the last present's replies), gamepads are
// attached, or it last looked a while ago, as each pump costs a dozen system
// calls; without it SDL_WaitEvent has pumped already. False if waiting failed.
bool wait_for_work(Window& w, bool& pump) {
    pump = false;
    if (w.wake_fd < 0) return SDL_WaitEvent(nullptr) == 1;
    if (window_x11_queued(w.window) > 0) {
        pump = true;
        return true;
    }
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 || w.frame_event_queued.load()) return true;
    // Joysticks are read by pumping: with one attached, look every millisecond as SDL's own wait does;
    // without, often enough to see one plugged in.
    const bool pads = SDL_NumJoysticks() > 0;
    const int look_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(DEVICE_LOOK_PERIOD).count());
    pollfd fds[2] = {{w.wake_fd, POLLIN, 0}, {w.display_fd, POLLIN, 0}};
    while (poll(fds, 2, pads ? 1 : look_ms) < 0)
        if (errno != EINTR) {
            SDL_SetError("poll: %s", std::strerror(errno));
            return false;
        }
    pump = pads || fds[1].revents != 0 || Clock::now() - w.last_pump >= DEVICE_LOOK_PERIOD;
    return true;
}

// With wake_fd: takes a frame the blank's thread announced. The eventfd is emptied
// before frame_event_queued is cleared, so a frame announced meanwhile either
// finds the flag still set (and is taken now) or writes the eventfd again.
void take_announced_frame(Window& w, u32& screens, bool& probe_ready) {
    if (w.wake_fd < 0) return;
    u64 count;
    [[maybe_unused]] const ssize_t n = read(w.wake_fd, &count, sizeof count);
    if (w.frame_event_queued.load()) frame_announced(w, screens, probe_ready);
}

void close_window(Window& w) {
    close_wake_fd(w);
    close_pads(w);
    close_presenter(w);
    if (w.probe.log) std::fclose(w.probe.log);
    SDL_Quit();
}

bool has_display_variable() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

std::string parent_folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Everything the run needs before the window opens: 0 to go on, or the exit status after a one-line message.
int set_up(Window& w, Options& options) {
    SessionConfig& config = options.session;
    std::string error;
    const bool mapped = options.keymap_path.empty() ? parse_keymap(DEFAULT_KEYMAP, "default keymap", window_key_code, w.keymap, error)
                                                    : load_keymap(options.keymap_path, window_key_code, w.keymap, error);
    if (!mapped) {
        report(error);
        return 2;
    }
    if (const int status = ready_outputs(config, error)) {
        report(error);
        return status;
    }
    w.screens_dir = parent_folder(config.card_dir);
    w.blank_rate = config.blank_rate;
    if (const char* log = std::getenv("BLOCKWORLD_LATENCY_LOG"); log && *log) {
        w.probe.log = std::fopen(log, "w");
        if (!w.probe.log) {
            report(std::string("BLOCKWORLD_LATENCY_LOG ") + shown(log) + ": cannot write: " + std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
}

bool display_available() {
    if (!has_display_variable()) return false;
    const bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    SDL_Quit();
    return ok;
}

int run_window(Options& options, int (*program_main)()) {
    if (!has_display_variable()) {
        std::fprintf(stderr, "blockworld: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set\n");
        return 2;
    }
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");   // face buttons by position
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");   // SIGINT and SIGTERM end the run through stop_signals
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "blockworld: cannot open the display: %s\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "blockworld: no gamepads: %s\n", SDL_GetError());

    auto w = std::make_unique<Window>();
    options.session.clock = ClockMode::Real;
    if (const int status = set_up(*w, options); status != 0) {
        close_window(*w);
        return status;
    }
    if (!open_window(*w, options.scale)) {
        std::fprintf(stderr, "blockworld: cannot open the window: %s\n", SDL_GetError());
        close_window(*w);
        return 1;
    }
    if (!present(*w, true, 0)) {
        std::fprintf(stderr, "blockworld: cannot draw the window: %s\n", SDL_GetError());
        close_window(*w);
        return 1;
    }
    open_wake_fd(*w);
    on_stop_signal(push_quit);   // a stop signal closes the window
    if (stop_signal()) push_quit();

    Session* session = start_session(options.session, program_main, MachineHooks{w.get(), window_on_wait, window_on_frame});
    w->machine = &session_machine(session);   // the hooks skip what comes before this
    w->session = session;
    bool running = !session_failed(session), window_failed = false;
    while (running) {
        bool pump = false;
        if (!wait_for_work(*w, pump)) {
            std::fprintf(stderr, "blockworld: the window's events failed: %s\n", SDL_GetError());
            window_failed = true;
            break;
        }
        u32 screens = 0;   // the screens a new frame changed
        bool probe_ready = false, redraw = false;
        take_announced_frame(*w, screens, probe_ready);
        if (pump) {
            SDL_PumpEvents();
            w->last_pump = Clock::now();
        }
        SDL_Event event;
        while (running && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            running = handle(*w, event, screens, probe_ready, redraw);
        if (screens && !w->direct) upload(*w);
        if ((screens || redraw) && !present(*w, redraw, screens)) {
            std::fprintf(stderr, "blockworld: cannot draw the window: %s\n", SDL_GetError());
            window_failed = true;
            break;
        }
        w->to_draw[0] = w->to_draw[1] = {};
        if (probe_ready) probe_presented(*w);
    }
    SDL_HideWindow(w->window);
    stop_session(session);
    const int status = finish_session(session);
    close_window(*w);
    return status != 0 ? status : window_failed ? 1 : 0;
}

// window_state.h: the state the window's files share: the frames handed from
// the blank's thread to the window thread, the latency probe, SDL's objects,
// and the keys and gamepads held. Which thread owns which field is said beside
// it; the functions that act on them live in window.cpp (the event loop),
// window_frames.cpp (the hand-over), window_presenter.cpp (drawing),
// window_input.cpp (keys and gamepads) and window_snapshot.cpp (F12).
//
// Left out: anything SDL does not need to know about the machine beyond its
// two screens and its buttons.
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/pc/frontend/keymap.h"
#include "platform/pc/frontend/screen_rect.h"
#include "platform/pc/frontend/session.h"

using WindowClock = std::chrono::steady_clock;

constexpr int FRAME_W = SCREEN_W, FRAME_H = 2 * SCREEN_H;   // the two screens stacked

// The steps one measured key press goes through; each is taken by the thread that sees it.
enum ProbeStep : int { PROBE_IDLE, PROBE_WAIT_FRAME, PROBE_WAIT_PRESENT };

struct LatencyProbe {
    std::FILE* log = nullptr;                 // null: not measuring
    std::atomic<int> step{PROBE_IDLE};
    std::atomic<u64> press_blank{0};          // blanks so far when the key came
    std::atomic<u64> target_frame{0};         // the first composed frame showing the press
    WindowClock::time_point press_time;       // window thread only
};

// A screen's frames on their way to the window, in three buffers that change
// hands: the blank's thread composes into `back` and hands a frame over by
// swapping it with `middle`; the window thread takes it by swapping `middle`
// with `front`, the one it shows. Each thread writes only its own buffer.
struct ScreenHandOver {
    Screen buffers[3]{};
    Screen* back = &buffers[0];               // the blank's thread's own
    const Screen* newest = &buffers[1];       // the last frame handed over (middle or front), compared with back
    Screen* middle = &buffers[1];             // under the lock
    ScreenRect dirty;                         // under the lock: where middle differs from front
    bool fresh = false;                       // under the lock: middle holds a frame not yet taken
    Screen* front = &buffers[2];              // the window thread's own: the screen shown
};

struct Window {
    std::atomic<Machine*> machine{nullptr};   // set once the session has made it
    std::atomic<Session*> session{nullptr};
    std::atomic<bool> quit_pushed{false};
    double blank_rate = BLANKS_PER_SECOND;
    WindowClock::time_point start = WindowClock::now();

    // SDL, window thread only
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Uint32 frame_event = 0;                   // how a frame is announced without the two below
    int wake_fd = -1;                         // an eventfd the blank's thread writes for a frame, or -1
    int display_fd = -1;                      // the X11 connection, polled together with wake_fd
    WindowClock::time_point last_pump;        // with wake_fd: when SDL last read the display and devices
    bool keeps_picture = false;               // the software renderer draws into the window's own pixels
    // Without a graphics card the frame is written straight into the window's own
    // pixels, already scaled, and only the screens that changed are sent to the
    // display; no renderer and no texture then.
    bool direct = false;

    // The top screen, then the bottom one, from the blank's thread to the window thread.
    ScreenHandOver screens[2];
    std::mutex mailbox_lock;                  // guards the hand-over's middle buffers, dirty and fresh
    u64 mailbox_number = 0;                   // frames composed so far
    std::atomic<bool> frame_event_queued{false};
    // Blanks so far when the program last began a blank wait: it has scanned
    // the buttons and drawn since the blank before.
    std::atomic<u64> last_wait_blank{0};
    // Blank waits the program has begun. It scans the buttons between the end of
    // one wait and the start of the next, so by the time wait n + 2 begins, a key
    // down before wait n + 1 began has been seen by a scan.
    std::atomic<u64> waits_begun{0};
    std::atomic<bool> releases_pending{false};   // keys let go but still held: wake the window at each blank

    // Window thread only
    u64 shown_number = 0;                     // the newest frame composed (and shown, when it differed)
    ScreenRect to_draw[2];                    // the parts of the screens taken but not yet drawn
    Keymap keymap;
    std::map<s32, u64> keys_down;             // key -> waits begun when it went down
    std::map<s32, u64> keys_released;         // let go, but not yet seen by a scan
    std::map<SDL_JoystickID, SDL_GameController*> pads;
    u32 held = 0;
    std::string screens_dir;                  // where F12 saves
    LatencyProbe probe;
};

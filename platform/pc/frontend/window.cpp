// window.cpp: the SDL2 window front end. Both screens stacked, the top screen
// above, at a whole-number scale (letterboxed when the window is resized); the
// keyboard and any gamepads hold the buttons; the program runs on the
// real-time clock.
//
// Threads: at each vertical blank the blank's thread (the one that runs it:
// the program's while it waits for the blank, else the machine's clock thread,
// never both at once) composes both screens, hands those that changed to the
// window thread (three buffers a screen that change hands, nothing copied) and
// wakes it; the window thread (the process's main thread) owns everything SDL,
// redraws the part of each screen that changed and presents it. A frame the
// same as the one before wakes nobody. Nothing here ever blocks the program's
// thread. On X11 the window thread sleeps in poll() on the display's
// connection and an eventfd the blank's thread writes, so a frame wakes it
// directly; elsewhere the frame comes as an SDL user event (which SDL's X11
// driver would send round through the X server).
//
// Rendering: SDL's accelerated renderer, unless it turns out to be OpenGL
// drawn in software (a virtual X server, a machine without a GPU): then SDL's
// software renderer, which costs a fraction of it.
//
// The window's own keys: Escape (or closing the window) ends the run; F12
// saves both screens as PNG in the card folder's parent folder.
//
// Gamepads (hot-plugged) by position, as on the handheld: east A, south B,
// north X, west Y, shoulders L and R, d-pad or left stick (dead zone a third
// of the way) the d-pad, Start START, Back SELECT.
//
// A key let go before the program has scanned the buttons since it went down
// stays held until it has: a tap shorter than a frame still reaches the program.
//
// BLOCKWORLD_LATENCY_LOG=FILE, a measuring aid: for each key press that
// changes the buttons, one line "PRESS PRESENT BLANKS": the seconds since the
// start at which the window received the key, at which it presented the first
// frame drawn after the program's next scan of the buttons, and the difference
// in blank periods. It assumes the program keeps up with the blanks; a press
// that comes before the last one was seen through is not measured.
#include "platform/pc/frontend/window.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc/frontend/keymap.h"
#include "platform/pc/frontend/keyscript.h"
#include "platform/pc/frontend/png_out.h"
#include "platform/pc/host_io/report.h"
#include "platform/pc/frontend/screen_rect.h"
#include "platform/pc/frontend/session.h"
#include "platform/pc/frontend/stop_signals.h"
#include "platform/pc/frontend/window_x11.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int FRAME_W = SCREEN_W, FRAME_H = 2 * SCREEN_H;   // the two screens stacked
constexpr int STICK_DEAD_ZONE = 32767 / 3;

// The steps one measured key press goes through; each is taken by the thread that sees it.
enum ProbeStep : int { PROBE_IDLE, PROBE_WAIT_FRAME, PROBE_WAIT_PRESENT };

struct LatencyProbe {
    std::FILE* log = nullptr;                 // null: not measuring
    std::atomic<int> step{PROBE_IDLE};
    std::atomic<u64> press_blank{0};          // blanks so far when the key came
    std::atomic<u64> target_frame{0};         // the first composed frame showing the press
    Clock::time_point press_time;             // window thread only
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
    Clock::time_point start = Clock::now();

    // SDL, window thread only
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Uint32 frame_event = 0;                   // how a frame is announced without the two below
    int wake_fd = -1;                         // an eventfd the blank's thread writes for a frame, or -1
    int display_fd = -1;                      // the X11 connection, polled together with wake_fd
    Clock::time_point last_pump;              // with wake_fd: when SDL last read the display and devices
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

// ---- the blank's thread and the program's thread -------------------------------------------

// The window thread's eventfd while it polls one (see Window::wake_fd), for
// push_quit, which a stop signal's thread calls with no window at hand. The
// lock keeps the descriptor open while that thread writes it: closed under its
// feet, the number could already name another file.
std::mutex g_wake_lock;
int g_wake_fd = -1;

void wake_window_thread(int fd) {
    const u64 one = 1;
    // Only a full counter fails, and then the thread has a wake-up coming anyway.
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

// Closes the window as its close button does.
void push_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    const std::lock_guard lock(g_wake_lock);
    if (g_wake_fd >= 0) wake_window_thread(g_wake_fd);
}

void on_frame(void* ctx) {
    Window& w = *static_cast<Window*>(ctx);
    Machine* machine = w.machine.load();
    if (!machine) return;
    // An output that failed has stopped the program: the run is over.
    if (Session* session = w.session.load(); session && session_failed(session) && !w.quit_pushed.exchange(true)) push_quit();
    const u32 written = machine->compose_changed_screens(*w.screens[0].back, *w.screens[1].back);
    // Only the window thread writes front and only this one the others, so
    // newest (never back) may be read without the lock.
    ScreenRect changed[2];
    bool any = false;
    for (int i = 0; i < 2; i++)
        if (written >> i & 1) {
            changed[i] = changed_rect(*w.screens[i].back, *w.screens[i].newest);
            any |= !changed[i].empty();
        }
    u64 number;
    {
        std::lock_guard guard(w.mailbox_lock);
        number = ++w.mailbox_number;
        for (int i = 0; i < 2; i++) {
            ScreenHandOver& h = w.screens[i];
            if (changed[i].empty()) continue;
            std::swap(h.back, h.middle);
            h.newest = h.middle;
            if (!h.fresh) h.dirty = {};   // the last frame was taken: the window shows what this one was compared with
            h.dirty.add(changed[i]);
            h.fresh = true;
        }
    }
    LatencyProbe& p = w.probe;
    const u64 drawn = w.last_wait_blank.load();
    if (p.step.load() == PROBE_WAIT_FRAME && drawn > p.press_blank.load() && machine->blanks() > drawn) {
        p.target_frame.store(number);   // this blank swapped in the frame drawn after the scan
        p.step.store(PROBE_WAIT_PRESENT);
    }
    // One wake-up at a time: a window thread that falls behind skips to the newest frame.
    const bool wake = any || p.step.load() == PROBE_WAIT_PRESENT || w.releases_pending.load();
    if (wake && !w.frame_event_queued.exchange(true)) {
        if (w.wake_fd >= 0) return wake_window_thread(w.wake_fd);
        SDL_Event event{};
        event.type = w.frame_event;
        if (SDL_PushEvent(&event) != 1) w.frame_event_queued = false;
    }
}

// The program begins a blank wait (on its own thread: one atomic store, nothing more).
void on_wait(void* ctx, u64 n) {
    Window& w = *static_cast<Window*>(ctx);
    if (Machine* machine = w.machine.load()) w.last_wait_blank.store(machine->blanks());
    w.waits_begun.store(n);
}

// ---- the window thread ----------------------------------------------------------------

// Where screen i (0 the top one) lies in the texture and in the window's logical size.
SDL_Rect screen_rect(int i) { return {0, i * SCREEN_H, FRAME_W, SCREEN_H}; }

// Part R of screen I where the frame is drawn at SCALE with its top-left corner at (LEFT, TOP).
SDL_Rect frame_rect(const ScreenRect& r, int i, int left, int top, int scale) {
    return {left + r.x0 * scale, top + (i * SCREEN_H + r.y0) * scale, (r.x1 - r.x0 + 1) * scale, (r.y1 - r.y0 + 1) * scale};
}

double seconds_since(const Window& w, Clock::time_point t) { return std::chrono::duration<double>(t - w.start).count(); }

void probe_press(Window& w) {
    LatencyProbe& p = w.probe;
    if (!p.log || p.step.load() != PROBE_IDLE) return;
    p.press_time = Clock::now();
    p.press_blank.store(w.machine.load()->blanks());
    p.step.store(PROBE_WAIT_FRAME);
}

void probe_presented(Window& w) {
    LatencyProbe& p = w.probe;
    if (!p.log || p.step.load() != PROBE_WAIT_PRESENT || w.shown_number < p.target_frame.load()) return;
    const Clock::time_point now = Clock::now();
    const double blanks = std::chrono::duration<double>(now - p.press_time).count() * w.blank_rate;
    std::fprintf(p.log, "%.4f %.4f %.3f\n", seconds_since(w, p.press_time), seconds_since(w, now), blanks);
    std::fflush(p.log);
    p.step.store(PROBE_IDLE);
}

// A screen pixel as 32 bits, 8 a channel, blue lowest. 5 bits to 8: the top bits
// repeated below, worked out rather than looked up so the compiler converts
// several pixels at a time.
inline u32 widen_pixel(u32 c) {
    constexpr auto widen = [](u32 v) { return v << 3 | v >> 2; };
    return 0xFF000000u | widen(c & 31) << 16 | widen((c >> 5) & 31) << 8 | widen((c >> 10) & 31);
}

// WIDTH pixels of a screen's row, each S times across (S from 1 to 3 known to
// the compiler, so it writes whole vectors), into OUT; SCALE is S or, with S 0, any.
template <int S> void widen_row(const u16* in, int width, u32* out, int scale) {
    const int s = S ? S : scale;
    for (int x = 0; x < width; x++)
        for (int k = 0; k < s; k++) out[x * s + k] = widen_pixel(in[x]);
}

// The part R of screen I into PIXELS (R's first pixel there, rows PITCH bytes
// apart), each pixel a SCALE x SCALE square.
void widen_screen(const Window& w, int i, const ScreenRect& r, u8* pixels, int pitch, int scale) {
    const Screen& screen = *w.screens[i].front;
    const int width = r.x1 - r.x0 + 1;
    for (int y = r.y0; y <= r.y1; y++) {
        u8* first = pixels + ptrdiff_t(y - r.y0) * scale * pitch;
        u32* out = reinterpret_cast<u32*>(first);
        const u16* in = &screen[y][r.x0];
        switch (scale) {
        case 1: widen_row<1>(in, width, out, 1); break;
        case 2: widen_row<2>(in, width, out, 2); break;
        case 3: widen_row<3>(in, width, out, 3); break;
        default: widen_row<0>(in, width, out, scale); break;
        }
        for (int k = 1; k < scale; k++) std::memcpy(first + ptrdiff_t(k) * pitch, first, size_t(width) * scale * 4);
    }
}

// The parts of the screens still to draw into the texture.
void upload(Window& w) {
    for (int i = 0; i < 2; i++) {
        const ScreenRect& r = w.to_draw[i];
        if (r.empty()) continue;
        const SDL_Rect rect = frame_rect(r, i, 0, 0, 1);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(w.texture, &rect, &pixels, &pitch) != 0) return;
        widen_screen(w, i, r, static_cast<u8*>(pixels), pitch, 1);
        SDL_UnlockTexture(w.texture);
    }
}

// Draws the parts of the screens still to draw, or everything with black
// margins, straight into the window's pixels at the largest whole scale that
// fits, centred, and sends the display just what was drawn. False if the
// window's pixels are not to be had.
bool draw_direct(Window& w, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);   // made anew after a resize
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    const int scale = std::max(1, std::min(surface->w / FRAME_W, surface->h / FRAME_H));
    const int left = std::max(0, (surface->w - FRAME_W * scale) / 2), top = std::max(0, (surface->h - FRAME_H * scale) / 2);
    if (whole) {
        if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) return false;
        w.to_draw[0] = w.to_draw[1] = ScreenRect::whole();
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    SDL_Rect drawn[2];
    int count = 0;
    for (int i = 0; i < 2; i++) {
        const ScreenRect& r = w.to_draw[i];
        if (r.empty()) continue;
        // A window held smaller than the frame (by a window manager) gets only the screens that fit.
        if (left + FRAME_W * scale > surface->w || top + (i + 1) * SCREEN_H * scale > surface->h) continue;
        drawn[count] = frame_rect(r, i, left, top, scale);
        u8* pixels = static_cast<u8*>(surface->pixels) + ptrdiff_t(drawn[count].y) * surface->pitch +
                     ptrdiff_t(drawn[count].x) * 4;
        widen_screen(w, i, r, pixels, surface->pitch, scale);
        count++;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) return SDL_UpdateWindowSurface(w.window) == 0;
    return count == 0 || SDL_UpdateWindowSurfaceRects(w.window, drawn, count) == 0;
}

// Shows the frame: the screens in SCREENS, or everything, the margins cleared,
// when the window was exposed or resized or the renderer does not keep its picture.
// False if the window's own pixels could not be drawn.
bool present(Window& w, bool whole, u32 screens) {
    if (w.direct) return draw_direct(w, whole);
    if (whole || !w.keeps_picture) {
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    } else {
        for (int i = 0; i < 2; i++) {
            const SDL_Rect rect = screen_rect(i);
            if (screens >> i & 1) SDL_RenderCopy(w.renderer, w.texture, &rect, &rect);
        }
    }
    SDL_RenderPresent(w.renderer);
    return true;
}

// Takes the newest frame handed over; the screens that differ from those on
// screen (bit 0 the top one, bit 1 the bottom one), their changed parts added
// to to_draw.
u32 take_frame(Window& w) {
    w.frame_event_queued = false;
    std::lock_guard guard(w.mailbox_lock);
    w.shown_number = w.mailbox_number;
    u32 screens = 0;
    for (int i = 0; i < 2; i++) {
        ScreenHandOver& h = w.screens[i];
        if (!h.fresh) continue;
        std::swap(h.front, h.middle);
        w.to_draw[i].add(h.dirty);
        h.fresh = false;
        screens |= 1u << i;
    }
    return screens;
}

u32 pad_buttons(SDL_GameController* pad) {
    static const struct {
        SDL_GameControllerButton button;
        const char* name;
    } BUTTONS[] = {
        {SDL_CONTROLLER_BUTTON_B, "A"},   // positions, not labels: east
        {SDL_CONTROLLER_BUTTON_A, "B"},   // south
        {SDL_CONTROLLER_BUTTON_Y, "X"},   // north
        {SDL_CONTROLLER_BUTTON_X, "Y"},   // west
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "L"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "R"},
        {SDL_CONTROLLER_BUTTON_START, "START"},
        {SDL_CONTROLLER_BUTTON_BACK, "SELECT"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "UP"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "DOWN"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "LEFT"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "RIGHT"},
    };
    u32 mask = 0;
    for (const auto& b : BUTTONS)
        if (SDL_GameControllerGetButton(pad, b.button)) mask |= button_bit(b.name);
    const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    if (x < -STICK_DEAD_ZONE) mask |= button_bit("LEFT");
    if (x > STICK_DEAD_ZONE) mask |= button_bit("RIGHT");
    if (y < -STICK_DEAD_ZONE) mask |= button_bit("UP");
    if (y > STICK_DEAD_ZONE) mask |= button_bit("DOWN");
    return mask;
}

// Hands the buttons now held (keyboard or pads) to the machine; true when they changed.
bool update_held(Window& w) {
    u32 mask = 0;
    for (const auto& [key, blank] : w.keys_down) mask |= w.keymap.held(key);
    for (const auto& [key, blank] : w.keys_released) mask |= w.keymap.held(key);
    for (const auto& [id, pad] : w.pads) mask |= pad_buttons(pad);
    if (mask == w.held) return false;
    const bool pressed = (mask & ~w.held) != 0;
    w.held = mask;
    w.machine.load()->keys.set_held(mask);
    return pressed;
}

// Lets go of the released keys the program has seen down.
void settle_releases(Window& w) {
    const u64 waits = w.waits_begun.load();
    std::erase_if(w.keys_released, [waits](const auto& key) { return waits >= key.second + 2; });
    w.releases_pending.store(!w.keys_released.empty());
    update_held(w);
}

const char* pad_name(SDL_GameController* pad) {
    const char* name = SDL_GameControllerName(pad);
    return name ? name : "(no name)";
}

void pad_added(Window& w, int device_index) {
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (!pad) {
        std::fprintf(stderr, "blockworld: cannot open a gamepad: %s\n", SDL_GetError());
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (!w.pads.emplace(id, pad).second) {
        SDL_GameControllerClose(pad);   // already open: drop the second reference
        return;
    }
    report("gamepad '" + shown(pad_name(pad)) + "' connected");
}

void pad_removed(Window& w, SDL_JoystickID id) {
    const auto found = w.pads.find(id);
    if (found == w.pads.end()) return;
    report("gamepad '" + shown(pad_name(found->second)) + "' disconnected");
    SDL_GameControllerClose(found->second);
    w.pads.erase(found);
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// F12: the frame on screen as two PNGs under the first free number.
void save_screens(Window& w) {
    for (int n = 1; n < 100000; n++) {
        char name[48];
        std::snprintf(name, sizeof name, "/blockworld-screen-%03d", n);
        const std::string top = w.screens_dir + name + "-top.png", bottom = w.screens_dir + name + "-bottom.png";
        if (file_exists(top) || file_exists(bottom)) continue;
        std::string error;
        if (!write_png_pair(top, *w.screens[0].front, bottom, *w.screens[1].front, error))
            report("F12: " + error);
        else
            std::fprintf(stderr, "blockworld: saved the screens as %s and %s\n", top.c_str(), bottom.c_str());
        return;
    }
    std::fprintf(stderr, "blockworld: F12: no free name left in %s\n", w.screens_dir.c_str());
}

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
            save_screens(w);
            return true;
        }
        w.keys_released.erase(e.key.keysym.sym);
        w.keys_down[e.key.keysym.sym] = w.waits_begun.load();
        if (update_held(w)) probe_press(w);
        return true;
    case SDL_KEYUP:
        if (const auto found = w.keys_down.find(e.key.keysym.sym); found != w.keys_down.end()) {
            w.keys_released.insert(*found);
            w.keys_down.erase(found);
            settle_releases(w);
        }
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {   // keys released elsewhere never come back up
            for (const auto& key : w.keys_down) w.keys_released.insert(key);
            w.keys_down.clear();
            settle_releases(w);
        }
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

// Whether the renderer is OpenGL drawn by the CPU (Mesa's llvmpipe, softpipe or swrast).
bool software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned GL_RENDERER_NAME = 0x1F01;   // GL_RENDERER
    const char* name = get_string ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME)) : nullptr;
    if (!name) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, software)) return true;
    return false;
}

bool open_window(Window& w, int scale) {
    w.window = SDL_CreateWindow("blockworld", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, FRAME_W * scale,
                                FRAME_H * scale, SDL_WINDOW_RESIZABLE);
    if (!w.window) return false;
    SDL_SetWindowMinimumSize(w.window, FRAME_W, FRAME_H);
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    SDL_RendererInfo chosen{};
    const bool software = !w.renderer || software_gl(w.renderer) ||
                          (SDL_GetRendererInfo(w.renderer, &chosen) == 0 && (chosen.flags & SDL_RENDERER_SOFTWARE));
    if (software) {
        if (w.renderer) SDL_DestroyRenderer(w.renderer);
        w.renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");   // nor for the window's own pixels
        // The window's own pixels, where they are 32-bit with blue lowest.
        const Uint32 format = SDL_GetWindowPixelFormat(w.window);
        if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && SDL_GetWindowSurface(w.window)) {
            w.direct = true;
            return (w.frame_event = SDL_RegisterEvents(1)) != Uint32(-1);
        }
    }
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) return false;
    SDL_RendererInfo info{};
    w.keeps_picture = SDL_GetRendererInfo(w.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (SDL_RenderSetLogicalSize(w.renderer, FRAME_W, FRAME_H) != 0) return false;
    if (SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE) != 0) return false;
    // The frame is opaque: no blending, and the window's own format where it is
    // the same 32-bit layout, so presenting is a plain scaled copy.
    const Uint32 format = SDL_GetWindowPixelFormat(w.window) == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    w.texture = SDL_CreateTexture(w.renderer, format, SDL_TEXTUREACCESS_STREAMING, FRAME_W, FRAME_H);
    if (!w.texture || SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE) != 0) return false;
    w.frame_event = SDL_RegisterEvents(1);
    return w.frame_event != Uint32(-1);
}

// On X11, where SDL's own wake-up of a waiting thread goes round through the X
// server: the connection to poll, and an eventfd for the blank's thread to write.
void open_wake_fd(Window& w) {
    w.display_fd = window_x11_connection(w.window);
    if (w.display_fd < 0) return;
    w.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const std::lock_guard lock(g_wake_lock);
    g_wake_fd = w.wake_fd;
}

// How often a window woken only by frames still has SDL look at the devices
// (gamepads plugged in or out), which it does as it pumps events.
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
    // Joysticks are read by pumping: with one attached, look every millisecond as SDL's own wait does.
    const bool pads = SDL_NumJoysticks() > 0;
    pollfd fds[2] = {{w.wake_fd, POLLIN, 0}, {w.display_fd, POLLIN, 0}};
    while (poll(fds, 2, pads ? 1 : -1) < 0)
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
    if (w.wake_fd >= 0) {
        const std::lock_guard lock(g_wake_lock);
        g_wake_fd = -1;
        close(w.wake_fd);
    }
    for (const auto& [id, pad] : w.pads) SDL_GameControllerClose(pad);
    w.pads.clear();
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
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
            std::fprintf(stderr, "blockworld: BLOCKWORLD_LATENCY_LOG %s: cannot write: %s\n", log, std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
}

s32 window_key_code(const char* name) {
    const SDL_Keycode key = SDL_GetKeyFromName(name);
    if (key == SDLK_ESCAPE || key == SDLK_F12) return -1;
    return key == SDLK_UNKNOWN ? 0 : s32(key);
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

    Session* session = start_session(options.session, program_main, MachineHooks{w.get(), on_wait, on_frame});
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

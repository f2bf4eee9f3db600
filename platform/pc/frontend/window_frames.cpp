// window_frames.cpp: the frames on their way from the blank's thread to the
// window thread, and how that thread is woken.
//
// At each vertical blank the blank's thread (the one that runs it: the
// program's while it waits for the blank, else the machine's clock thread,
// never both at once) composes both screens, hands those that changed to the
// window thread (three buffers a screen that change hands, nothing copied,
// see ScreenHandOver) and wakes it. A frame the same as the one before wakes
// nobody. Nothing here ever blocks the program's thread. On X11 the window
// thread sleeps in poll() on the display's connection and an eventfd the
// blank's thread writes, so a frame wakes it directly; elsewhere the frame
// comes as an SDL user event (which SDL's X11 driver would send round through
// the X server).
//
// BLOCKWORLD_LATENCY_LOG=FILE, a measuring aid: for each key press that
// changes the buttons, one line "PRESS PRESENT BLANKS": the seconds since the
// start at which the window received the key, at which it presented the first
// frame drawn after the program's next scan of the buttons, and the difference
// in blank periods. It assumes the program keeps up with the blanks; a press
// that comes before the last one was seen through is not measured.
//
// Left out: drawing (window_presenter.cpp) and the event loop (window.cpp).
#include "platform/pc/frontend/window_frames.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/pc/frontend/window_x11.h"

namespace {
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
}

// Closes the window as its close button does.
void push_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    const std::lock_guard lock(g_wake_lock);
    if (g_wake_fd >= 0) wake_window_thread(g_wake_fd);
}

void window_on_frame(void* ctx) {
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
void window_on_wait(void* ctx, u64 n) {
    Window& w = *static_cast<Window*>(ctx);
    if (Machine* machine = w.machine.load()) w.last_wait_blank.store(machine->blanks());
    w.waits_begun.store(n);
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

namespace {
double seconds_since(const Window& w, WindowClock::time_point t) { return std::chrono::duration<double>(t - w.start).count(); }
}

void probe_press(Window& w) {
    LatencyProbe& p = w.probe;
    if (!p.log || p.step.load() != PROBE_IDLE) return;
    p.press_time = WindowClock::now();
    p.press_blank.store(w.machine.load()->blanks());
    p.step.store(PROBE_WAIT_FRAME);
}

void probe_presented(Window& w) {
    LatencyProbe& p = w.probe;
    if (!p.log || p.step.load() != PROBE_WAIT_PRESENT || w.shown_number < p.target_frame.load()) return;
    const WindowClock::time_point now = WindowClock::now();
    const double blanks = std::chrono::duration<double>(now - p.press_time).count() * w.blank_rate;
    std::fprintf(p.log, "%.4f %.4f %.3f\n", seconds_since(w, p.press_time), seconds_since(w, now), blanks);
    std::fflush(p.log);
    p.step.store(PROBE_IDLE);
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

void close_wake_fd(Window& w) {
    if (w.wake_fd < 0) return;
    const std::lock_guard lock(g_wake_lock);
    g_wake_fd = -1;
    close(w.wake_fd);
}

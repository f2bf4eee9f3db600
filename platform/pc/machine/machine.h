// machine.h: the handheld as far as the program touches it, wired from its
// devices, with the clock that drives them.
//
// The frame, line by line (263 lines, 192 shown, 59.8261 frames a second):
//   line 0        an armed capture starts
//   lines 0-191   the capture copies one row a line
//   line 192      the capture ends; a pending 3D swap takes effect; the second
//                 processor relays X and Y; the front end sees the frame; the
//                 vertical-blank request is raised and, interrupts allowing,
//                 the BIOS calls the interrupt routine
//
// Clocks: with the virtual clock, time moves only while the program waits for
// a blank, polls a register in a loop, or is told to stall; every run with the
// same input is the same, byte for byte. With the real-time clock time moves
// at the blank rate: while the program waits for a blank its own thread keeps
// the clock, sleeping until each blank and taking the interrupt itself; while it
// runs, a clock thread woken by a timer does, and interrupts the program's
// thread. One thread wakes at a blank, not two.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/pc/machine/capture.h"
#include "platform/pc/machine/cpu_irq.h"
#include "platform/pc/machine/divider.h"
#include "platform/pc/machine/geometry/geometry.h"
#include "platform/pc/machine/held_registers.h"
#include "platform/pc/machine/keys.h"
#include "platform/pc/machine/render/render.h"
#include "platform/pc/machine/trace.h"
#include "platform/pc/machine/video.h"
#include "platform/pc/machine/vram.h"

constexpr int LINES_PER_FRAME = 263;
constexpr int VBLANK_LINE = 192;
constexpr double BLANKS_PER_SECOND = 59.8261;

// Lines from `line` (since power-on) to the start of the next blank line.
inline u64 lines_to_next_blank(u64 line) {
    const u64 v = line % LINES_PER_FRAME;
    return v < VBLANK_LINE ? VBLANK_LINE - v : LINES_PER_FRAME - v + VBLANK_LINE;
}

enum class ClockMode { Virtual, Real };

// What a front end hears from the machine. Each may be null.
struct MachineHooks {
    void* ctx = nullptr;
    // The program's thread enters the BIOS's blank wait for the nth time (1-based).
    void (*on_wait)(void* ctx, u64 n) = nullptr;
    // A frame has just been latched for display (line 192), before its interrupt.
    void (*on_frame)(void* ctx) = nullptr;
};

using Screen = u16[SCREEN_H][SCREEN_W];   // 15-bit colour, red in bits 0-4

class Machine {
public:
    explicit Machine(ClockMode mode = ClockMode::Virtual, double blanks_per_second = BLANKS_PER_SECOND);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    ClockMode mode() const { return mode_; }
    MachineHooks hooks;

    // Devices
    Video video;
    Vram vram;
    Geometry gx;
    Capture capture;
    CpuIrq irq;
    Keys keys;
    Divider divider;
    Trace trace;
    HeldRegisters held;

    // ---- the program's thread ----
    void attach_program_thread();     // call first on the thread that runs the program
    void wait_vblank();               // the BIOS's VBlankIntrWait
    void poll_tick();                 // a register read inside a busy loop
    void stall(u32 blanks);           // the program is busy for this many blank periods
    void before_gx_command();         // a command while a swap is pending waits for the blank
    u16 vcount() const;

    // ---- the clock ----
    void start_real_time_clock();
    void stop_real_time_clock();
    u64 blanks() const { return blanks_.load(); }

    // ---- the pictures, for front ends; call from a frame hook or once the run has stopped ----
    // A frame whose polygon list and rendering registers equal those of the last
    // rendered one shows the last picture again. Benchmarks that time the
    // rasterizer turn this off.
    bool reuse_3d_picture = true;
    const Pixel3D (&picture_3d())[SCREEN_H][SCREEN_W];
    // The pixels of that picture where melonDS is known to draw otherwise than
    // the handheld (render.h), for the checks against it; draws the picture again.
    void excused_3d(Excused (&map)[SCREEN_H][SCREEN_W]);
    void compose_screens(Screen& top, Screen& bottom);
    // For a caller that keeps its own two screens: composes into them only the
    // screens whose inputs (power and swap, the engine's display control, the
    // writes that reach VRAM, palettes and engine B's registers, the 3D picture)
    // changed since the last call, all of them at the first call, and returns a
    // bit for each screen written (bit 0 the top one). Pass the same two screens
    // every time.
    u32 compose_changed_screens(Screen& top, Screen& bottom);
    void compose_engine_a(Screen& out);
    void compose_engine_b(Screen& out);

private:
    void advance_lines(u64 lines);
    void next_line();
    void vblank();
    void clock_thread_main();
    void wait_vblank_real_time();
    bool run_due_blank();              // under clock_lock_: the blank whose time has come, if any
    void arm_clock_timer(bool on);     // under clock_lock_: wake the clock thread at next_blank_, or not
    void compose_engine_b_anew(Screen& out);

    ClockMode mode_;
    double blanks_per_second_;
    std::atomic<u64> line_{0};         // lines since power-on
    std::atomic<u64> blanks_{0};
    u64 waits_ = 0;
    bool same_as_rendered(const GxList& list) const;
    void keep_as_rendered(const GxList& list);

    u64 rendered_blank_ = ~0ull;       // the frame picture_3d_ holds
    u64 renders_ = 0;                  // times picture_3d_ was drawn anew
    Pixel3D picture_3d_[SCREEN_H][SCREEN_W];
    GxList rendered_list_;             // what picture_3d_ was drawn from
    u64 rendered_lists_shown_ = ~0ull; // and gx.lists_shown() then: the same list while that stays
    u16 rendered_disp3dcnt_ = 0;
    u32 rendered_clear_color_ = 0;
    u16 rendered_clear_depth_ = 0;
    Screen capture_source_;
    Screen engine_b_;                  // engine B's last picture and the changes count it shows
    u64 engine_b_changes_ = ~0ull;
    struct ScreenInputs {              // what one screen's picture depends on
        u16 powcnt1 = 0;
        u32 dispcnt = 0;
        u64 vram_changes = 0;
        u64 renders = 0;
        bool operator==(const ScreenInputs&) const = default;
    };
    ScreenInputs composed_inputs_[2];  // what compose_changed_screens last composed from
    bool composed_once_ = false;

    // The real-time clock. Blanks run under clock_lock_ on whichever thread keeps
    // the clock: the program's while it waits for a blank (program_clock_), else
    // the clock thread, which sleeps on a timer the program arms as it leaves
    // its wait.
    std::thread clock_thread_;
    std::mutex clock_lock_;
    std::condition_variable clock_cv_;   // the program's sleep until the next blank; a stop ends it
    bool clock_stop_ = false;
    bool program_clock_ = false;
    int clock_timer_ = -1;               // a timerfd on the monotonic clock
    std::chrono::steady_clock::time_point next_blank_;
    std::chrono::steady_clock::duration blank_period_{};
};

// The machine the bus routes to.
extern Machine* g_machine;

#include "platform/pc/machine/machine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/pc/machine/panic.h"

Machine* g_machine = nullptr;

namespace {
using clock = std::chrono::steady_clock;
// A wait for a blank that never comes (the interrupt is off) would hang the
// handheld; with the virtual clock it ends the run after an hour of blanks.
constexpr u64 MAX_BLANKS_IN_ONE_WAIT = 60 * 60 * 60;
}

Machine::Machine(ClockMode mode, double blanks_per_second) : mode_(mode), blanks_per_second_(blanks_per_second) {
    gx.reset();
    gx.repeat_frames = true;
    irq.reset();
    trace.on_change = [this](bool active) { gx.set_traced(active); };
}

Machine::~Machine() {
    stop_real_time_clock();
    if (g_machine == this) g_machine = nullptr;
}

void Machine::attach_program_thread() { irq.attach_program_thread(mode_ == ClockMode::Real); }

u16 Machine::vcount() const { return u16(line_ % LINES_PER_FRAME); }

// ---- the frame sequence ----------------------------------------------------------

void Machine::next_line() {
    const u32 line = u32(line_ % LINES_PER_FRAME);
    if (capture.running && line < capture.height()) {
        const u32 cnt = capture.cnt;
        if (line == 0) compose_engine_a(capture_source_);   // source A: engine A's picture for this frame
        std::lock_guard guard(vram.lock);
        u16* bank = vram.lcdc(int((cnt >> 16) & 3));
        if (bank) {
            const u32 offset = ((cnt >> 18) & 3) * 0x4000 + line * capture.width();
            for (u32 x = 0; x < capture.width(); x++)
                bank[(offset + x) % VRAM_BANK_WORDS] = u16(capture_source_[line][x] | 0x8000);
        }
    }
    line_++;
    const u32 next = u32(line_ % LINES_PER_FRAME);
    if (next == VBLANK_LINE) vblank();
    if (next == 0 && (capture.cnt & 0x80000000u)) capture.running = true;
}

void Machine::vblank() {
    if (capture.running) {
        capture.running = false;
        capture.cnt.fetch_and(~0x80000000u);
    }
    gx.vblank();
    keys.vblank();
    blanks_++;
    if (hooks.on_frame) hooks.on_frame(hooks.ctx);
    if (video.dispstat & 0x8) irq.raise(1);
}

// Only the blank line, line 0 (a capture may start) and the lines of a running
// capture have work; the lines between them pass at once.
void Machine::advance_lines(u64 lines) {
    while (lines > 0) {
        if (!capture.running) {
            const u64 line = line_ % LINES_PER_FRAME;
            const u64 blank = VBLANK_LINE, frame = LINES_PER_FRAME;
            const u64 to_work = line < blank ? blank - line : frame - line;
            const u64 quiet = std::min(lines, to_work) - 1;
            line_ += quiet;
            lines -= quiet;
        }
        next_line();
        lines--;
    }
}

static u64 lines_to_next_blank(u64 line) {
    const u64 v = line % LINES_PER_FRAME;
    return v < VBLANK_LINE ? VBLANK_LINE - v : LINES_PER_FRAME - v + VBLANK_LINE;
}

// ---- the program's thread ------------------------------------------------------------

void Machine::wait_vblank() {
    waits_++;
    if (hooks.on_wait) hooks.on_wait(hooks.ctx, waits_);
    irq.bios_clear(1);
    irq.set_ime(true);
    if (mode_ == ClockMode::Real) {
        wait_vblank_real_time();
    } else {
        for (u64 n = 0; !(irq.bios_flags() & 1); n++) {
            if (n == MAX_BLANKS_IN_ONE_WAIT) hw_panic("the blank wait never ends: vertical-blank interrupt off, IE", irq.read32(0x04000210));
            advance_lines(lines_to_next_blank(line_));
        }
    }
    irq.bios_clear(1);
}

void Machine::poll_tick() {
    if (mode_ == ClockMode::Virtual)
        advance_lines(1);
    else
        std::this_thread::yield();
}

void Machine::stall(u32 blanks) {
    if (mode_ == ClockMode::Virtual)
        advance_lines(u64(blanks) * LINES_PER_FRAME);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(blanks / blanks_per_second_));
}

void Machine::before_gx_command() {
    if (!gx.swap_pending()) return;
    if (mode_ == ClockMode::Virtual) {
        advance_lines(lines_to_next_blank(line_));
    } else {
        while (gx.swap_pending()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// ---- pictures ---------------------------------------------------------------------------

bool Machine::same_as_rendered(const GxList& list) const {
    if (list.poly_count != rendered_list_.poly_count || list.vert_count != rendered_list_.vert_count) return false;
    if (u16(gx.regs.disp3dcnt) != rendered_disp3dcnt_ || u32(gx.regs.clear_color) != rendered_clear_color_ ||
        u16(gx.regs.clear_depth) != rendered_clear_depth_)
        return false;
    if (gx.lists_shown() == rendered_lists_shown_) return true;   // still the very list it was drawn from
    const u32 polys = std::min(list.poly_count, u32(GX_MAX_POLYGONS));
    const u32 verts = std::min(list.vert_count, u32(GX_MAX_VERTICES));
    return std::equal(list.polys, list.polys + polys, rendered_list_.polys) &&
           std::equal(list.verts, list.verts + verts, rendered_list_.verts);
}

void Machine::keep_as_rendered(const GxList& list) {
    rendered_list_.poly_count = list.poly_count;
    rendered_list_.vert_count = list.vert_count;
    const u32 polys = std::min(list.poly_count, u32(GX_MAX_POLYGONS));
    const u32 verts = std::min(list.vert_count, u32(GX_MAX_VERTICES));
    std::copy(list.polys, list.polys + polys, rendered_list_.polys);
    std::copy(list.verts, list.verts + verts, rendered_list_.verts);
    rendered_lists_shown_ = gx.lists_shown();
    rendered_disp3dcnt_ = gx.regs.disp3dcnt;
    rendered_clear_color_ = gx.regs.clear_color;
    rendered_clear_depth_ = gx.regs.clear_depth;
}

// The program draws every frame, mostly the same one: a list equal to the last
// rendered one is not rendered again.
const Pixel3D (&Machine::picture_3d())[SCREEN_H][SCREEN_W] {
    const u64 frame = blanks_;
    if (rendered_blank_ == frame) return picture_3d_;
    const GxList& list = gx.displayed();
    if (!(reuse_3d_picture && renders_ > 0 && same_as_rendered(list))) {
        render_frame(list, gx.regs, picture_3d_);
        keep_as_rendered(list);
        renders_++;
    }
    rendered_blank_ = frame;
    return picture_3d_;
}

// ---- the real-time clock ------------------------------------------------------------------

void Machine::start_real_time_clock() {
    if (mode_ != ClockMode::Real || clock_thread_.joinable()) return;
    clock_timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (clock_timer_ < 0) hw_panic("the real-time clock has no timer, errno", u32(errno));
    blank_period_ = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / blanks_per_second_));
    {
        std::lock_guard guard(clock_lock_);
        clock_stop_ = false;
        next_blank_ = clock::now() + blank_period_;
        arm_clock_timer(!program_clock_);
    }
    clock_thread_ = std::thread([this] { clock_thread_main(); });
}

void Machine::stop_real_time_clock() {
    if (!clock_thread_.joinable()) return;
    {
        std::lock_guard guard(clock_lock_);
        clock_stop_ = true;
        const itimerspec at_once{{0, 0}, {0, 1}};   // long past: the clock thread wakes now
        timerfd_settime(clock_timer_, TFD_TIMER_ABSTIME, &at_once, nullptr);
    }
    clock_cv_.notify_all();
    clock_thread_.join();
    close(clock_timer_);
    clock_timer_ = -1;
}

void Machine::arm_clock_timer(bool on) {
    itimerspec when{};
    if (on) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next_blank_.time_since_epoch()).count();
        when.it_value = {time_t(ns / 1000000000), long(ns % 1000000000)};
    }
    // Only a bad descriptor or time fails, neither of which can be here.
    timerfd_settime(clock_timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

// The blank whose time has come, if any; false if none has. A host too slow
// for the rate drops blanks, never bunches them.
bool Machine::run_due_blank() {
    const auto now = clock::now();
    if (now < next_blank_) return false;
    advance_lines(lines_to_next_blank(line_));
    next_blank_ += blank_period_;
    if (next_blank_ < now) next_blank_ = now;
    return true;
}

// The clock thread runs blanks only while the program is busy, when the timer
// the program armed on leaving its wait goes off.
void Machine::clock_thread_main() {
    for (;;) {
        u64 expirations;
        if (read(clock_timer_, &expirations, sizeof expirations) < 0 && errno != EINTR)
            hw_panic("the real-time clock's timer failed, errno", u32(errno));
        std::lock_guard guard(clock_lock_);
        if (clock_stop_) return;
        if (program_clock_) continue;   // the program took the clock back meanwhile
        run_due_blank();
        arm_clock_timer(true);
    }
}

// The program's thread waits for the blank keeping the clock: it sleeps until
// each blank, runs it and takes the interrupt it raises. A blank the clock
// thread ran just before raised IF under the same lock, so take_pending sees it.
void Machine::wait_vblank_real_time() {
    std::unique_lock guard(clock_lock_);
    program_clock_ = true;
    irq.set_program_waiting(true);
    arm_clock_timer(false);
    for (;;) {
        guard.unlock();
        irq.take_pending();
        guard.lock();
        if (irq.bios_flags() & 1) break;
        if (clock_stop_) {
            clock_cv_.wait(guard);   // time has stopped: the run is ending
            continue;
        }
        if (run_due_blank()) continue;   // then take its interrupt
        clock_cv_.wait_until(guard, next_blank_);
    }
    irq.set_program_waiting(false);
    program_clock_ = false;
    if (!clock_stop_) arm_clock_timer(true);
}

// real_time_clock.cpp: the machine's real-time clock on Linux: blanks at the
// blank rate, kept by the program's thread while it waits for a blank and by
// a clock thread sleeping on a timerfd while it runs (see machine.h). The
// browser build keeps time in the page instead and leaves this file out.
#include "platform/pc/machine/machine.h"

#include <cerrno>
#include <chrono>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/pc/machine/panic.h"

namespace {
using clock = std::chrono::steady_clock;
}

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

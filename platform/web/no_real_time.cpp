// no_real_time.cpp: the machine's real-time clock and interrupt signal in the
// browser build, where there are none: the page keeps the time, and the
// machine runs on its virtual clock, taking each interrupt on the program's
// own thread. Asking for real time there is a fault of the build.
#include "platform/pc/machine/machine.h"
#include "platform/pc/machine/panic.h"

void Machine::start_real_time_clock() {
    if (mode_ == ClockMode::Real) hw_panic("no real-time clock in this build, mode", u32(mode_));
}
void Machine::stop_real_time_clock() {}
void Machine::wait_vblank_real_time() { hw_panic("no real-time clock in this build, mode", u32(mode_)); }

void CpuIrq::take_signals() { hw_panic("no interrupt signal in this build", 0); }
void CpuIrq::signal_program() { hw_panic("no interrupt signal in this build", 0); }

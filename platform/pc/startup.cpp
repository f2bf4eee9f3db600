// startup.cpp: what the handheld's start-up code does before main.
//   globals zero (the process's own static initialisation);
//   power control 0x8203: both screens, both 2D engines, engine A on top;
//   the video reset (initSystem): whatever a menu may have left undone.
#include <csignal>
#include <cstdlib>

#include "platform/pc/host.h"
#include "platform/pc/machine/machine.h"
#include "platform/platform.h"

namespace {
void (*before_start_up)() = nullptr;
}

void host_set_before_start_up(void (*hook)()) { before_start_up = hook; }

void host_run_program(int (*program_main)()) {
    // A full disk (or a file-size limit) must fail the write, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    host_leave_no_card_mounted();
    g_machine->attach_program_thread();
    g_machine->start_real_time_clock();

    if (before_start_up) before_start_up();
    initSystem();

    program_main();
    std::abort();   // the program's main never returns
}

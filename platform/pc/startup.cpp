// startup.cpp: what the handheld's start-up code does before main.
//   globals zero (the process's own static initialisation);
//   power control 0x8203: both screens, both 2D engines, engine A on top;
//   the video reset: display controls zero, VRAM banks off, sub palette black.
#include <csignal>
#include <cstdlib>

#include "platform/pc/host.h"
#include "platform/pc/machine/machine.h"
#include "platform/platform.h"

void host_run_program(int (*program_main)()) {
    // A full disk (or a file-size limit) must fail the write, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    host_leave_no_card_mounted();
    g_machine->attach_program_thread();
    g_machine->start_real_time_clock();

    REG_POWCNT1 = POWER_LCD | POWER_2D_A | POWER_2D_B | POWER_SWAP_LCDS;
    REG_DISPCNT = 0;
    REG_DISPCNT_SUB = 0;
    REG_VRAMCNT_A = 0;
    REG_VRAMCNT_B = 0;
    REG_VRAMCNT_C = 0;
    REG_VRAMCNT_D = 0;
    for (u32 i = 0; i < 256; i++) BG_PALETTE_SUB[i] = 0;

    program_main();
    std::abort();   // the program's main never returns
}

// host.h: how the PC front ends set up and start the program on the machine.
#pragma once

// The folder that stands for the memory card; fatInitDefault makes it the
// current directory on its first call.
void host_set_card_dir(const char* absolute_path);
// Unmounts the card (start-up state): bare file names cannot be created until fatInitDefault.
void host_leave_no_card_mounted();
// Whether what the program prints is also echoed on the process's standard output.
void host_set_console_echo(bool on);
// The errno of the first echo that could not be written, or 0.
int host_console_echo_error();

// A test's stand-in for what ran before the program (a flash card's menu):
// called on the program's thread before the start-up's reset. Null: none.
void host_set_before_start_up(void (*hook)());

// On the calling thread (which becomes the main processor): the start-up
// state the handheld's boot code leaves, then the program's main, which never
// returns.
[[noreturn]] void host_run_program(int (*program_main)());

// window_frames.h: how frames travel from the blank's thread to the window
// thread, how the window thread is woken, and the latency probe.
#pragma once
#include "platform/pc/frontend/window_state.h"

// The machine's hooks (MachineHooks::on_frame and on_wait), CTX the Window.
void window_on_frame(void* ctx);
void window_on_wait(void* ctx, u64 n);

// Takes the newest frame handed over; the screens that differ from those on
// screen (bit 0 the top one, bit 1 the bottom one), their changed parts added
// to to_draw.
u32 take_frame(Window& w);

// Closes the window as its close button does; safe on any thread.
void push_quit();

// On X11: the connection to poll and an eventfd for the blank's thread to write.
void open_wake_fd(Window& w);
void close_wake_fd(Window& w);

// BLOCKWORLD_LATENCY_LOG: a key press that changed the buttons, and a frame presented.
void probe_press(Window& w);
void probe_presented(Window& w);

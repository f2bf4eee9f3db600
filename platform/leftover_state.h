// leftover_state.h: the state a flash card's menu may leave behind when it
// starts the program, for tests of the start-up's reset (a menu's state is
// not a power-on state; emulators start from power-on).
#pragma once

// Both screens faded to black by master brightness, VRAM banks H and I mapped
// to engine B's backgrounds over bank C, BG0 of both engines scrolled,
// blending on for both engines, 1-dot polygons all hidden, and both slots
// handed to the second processor. Only registers: what banks H and I hold is
// the caller's (the handheld's test entry fills them first).
void leave_menu_state();

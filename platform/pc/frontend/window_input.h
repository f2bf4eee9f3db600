// window_input.h: the buttons the window holds for the program, from the
// keyboard (through the keymap) and from gamepads.
#pragma once
#include "platform/pc/frontend/window_state.h"

// Hands the buttons now held (keyboard or pads) to the machine; true when one
// went down that was up.
bool update_held(Window& w);

// A key went down or came up (repeats and the window's own keys already
// left out); key_down's result as update_held's.
bool key_down(Window& w, s32 key);
void key_up(Window& w, s32 key);
// The window lost the keyboard: every key down is let go.
void all_keys_up(Window& w);
// Lets go of the released keys the program has seen down.
void settle_releases(Window& w);

// A gamepad plugged in (by device index) or out (by instance id).
void pad_added(Window& w, int device_index);
void pad_removed(Window& w, SDL_JoystickID id);
void close_pads(Window& w);

// window_presenter.h: the window's picture: opening the window with the
// cheapest way to draw it, and drawing the screens' changed parts.
#pragma once
#include "platform/pc/frontend/window_state.h"

// Opens the window at SCALE with its renderer and texture (or none, to draw
// straight into its pixels); false with SDL's error set.
bool open_window(Window& w, int scale);

// The parts of the screens still to draw into the texture.
void upload(Window& w);

// Shows the frame: the screens in SCREENS, or everything, the margins cleared,
// when the window was exposed or resized or the renderer does not keep its picture.
// False if the window's own pixels could not be drawn.
bool present(Window& w, bool whole, u32 screens);

// Destroys the texture, the renderer and the window.
void close_presenter(Window& w);

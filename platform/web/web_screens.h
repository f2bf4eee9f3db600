// web_screens.h: both screens on the page's canvas.
#pragma once
#include "platform/pc/machine/machine.h"

// Composes the screens whose inputs changed since the last call and hands
// them to the page, the top screen above the bottom one.
void present_screens(Machine& machine);

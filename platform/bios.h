// bios.h: the two words the BIOS keeps for interrupts, reached differently
// on the handheld (at the end of data TCM) and on the PC (the machine model).
#pragma once
#include "platform/types.h"

// The routine the BIOS calls when an interrupt is taken.
void bios_set_irq_vector(void (*routine)());
// Marks interrupts as having happened, for the BIOS's wait functions.
void bios_flag_irqs(u32 bits);

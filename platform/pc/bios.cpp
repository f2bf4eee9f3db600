// bios.cpp: the BIOS calls and words, and the data cache, on the machine model.
#include "platform/bios.h"

#include "platform/pc/machine/machine.h"
#include "platform/platform.h"

void bios_set_irq_vector(void (*routine)()) { g_machine->irq.set_vector(routine); }
void bios_flag_irqs(u32 bits) { g_machine->irq.bios_flag(bits); }

void swiWaitForVBlank() { g_machine->wait_vblank(); }

// The model has no data cache: memory is always what the processor wrote.
void DC_FlushAll() {}

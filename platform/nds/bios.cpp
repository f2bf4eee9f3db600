// bios.cpp: the BIOS's interrupt words, its blank wait, and the data cache, on
// the handheld's main processor.
#include "platform/bios.h"

#include "platform/nds/memory.h"
#include "platform/platform.h"

void bios_set_irq_vector(void (*routine)()) {
    *reinterpret_cast<void (*volatile*)()>(BIOS_IRQ_VECTOR) = routine;
}

void bios_flag_irqs(u32 bits) {
    volatile u32& flags = *reinterpret_cast<volatile u32*>(BIOS_IRQ_FLAGS);
    flags = flags | bits;
}

// VBlankIntrWait: halts until the interrupt routine has flagged a new blank.
// From ARM code the call number goes in bits 16-23 of the comment field.
void swiWaitForVBlank() {
    asm volatile("swi 0x050000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "cc", "memory");
}

// Cleans and invalidates every line of the 4 KB data cache by set and index:
// 4 segments (bits 30-31) of 32 lines (bits 5-9), then drains the write buffer.
void DC_FlushAll() {
    for (u32 segment = 0; segment < 4; segment++)
        for (u32 line = 0; line < 32; line++)
            asm volatile("mcr p15, 0, %0, c7, c14, 2" ::"r"(segment << 30 | line << 5) : "memory");
    asm volatile("mcr p15, 0, %0, c7, c10, 4" ::"r"(0) : "memory");
}

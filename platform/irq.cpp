// irq.cpp: interrupt set-up and the dispatcher the BIOS calls.
#include "platform/bios.h"
#include "platform/platform.h"

namespace {
struct IrqSlot {
    u32 mask;
    IntFn handler;
};
constexpr int IRQ_SLOTS = 25;
IrqSlot irq_table[IRQ_SLOTS];
}

// Interrupts off; pending enabled sources go to the BIOS flags (which ends a
// blank wait); the first slot whose mask meets them is acknowledged and its
// handler called (with none, all are acknowledged); interrupts on again.
void irqDispatch() {
    REG_IME = IME_DISABLE;
    const u32 pending = REG_IE & REG_IF;
    bios_flag_irqs(pending);
    bool handled = false;
    for (const IrqSlot& slot : irq_table) {
        if (slot.mask & pending) {
            REG_IF = slot.mask & pending;
            if (slot.handler) slot.handler();
            handled = true;
            break;
        }
    }
    if (!handled) REG_IF = pending;
    REG_IME = IME_ENABLE;
}

void irqInit() {
    REG_IME = IME_DISABLE;
    for (IrqSlot& slot : irq_table) slot = IrqSlot{0, nullptr};
    REG_IE = 0;
    REG_IF = ~0u;
    bios_set_irq_vector(irqDispatch);
    REG_IME = IME_ENABLE;
}

static void enable_sources(u32 irq) {
    if (irq & IRQ_VBLANK) REG_DISPSTAT |= DISP_VBLANK_IRQ;
    REG_IE |= irq;
}

void irqEnable(u32 irq) {
    enable_sources(irq);
    REG_IME = IME_ENABLE;
}

void irqSet(u32 mask, IntFn handler) {
    for (IrqSlot& slot : irq_table) {
        if (slot.mask == 0 || slot.mask == mask) {
            slot = IrqSlot{mask, handler};
            break;
        }
    }
    enable_sources(mask);
}

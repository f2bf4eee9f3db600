#include "platform/pc/machine/cpu_irq.h"

#include "platform/pc/machine/panic.h"

void CpuIrq::reset() {
    ime_ = false;
    ie_ = 0;
    if_ = 0;
    bios_flags_ = 0;
    vector_ = nullptr;
    in_irq_ = false;
}

void CpuIrq::attach_program_thread(bool real_time) {
    real_time_ = real_time;
    if (real_time) take_signals();
    attached_ = true;
}

u32 CpuIrq::read32(u32 addr) const {
    switch (addr) {
    case 0x04000208: return ime_ ? 1 : 0;
    case 0x04000210: return ie_;
    case 0x04000214: return if_;
    }
    hw_panic("unmodelled 32-bit read", addr);
}

// IME = 0 holds requests in IF: a signal that comes meanwhile finds IME off
// and leaves them there until IME is set again.
void CpuIrq::set_ime(bool on) {
    ime_ = on;
    if (on && !in_irq_) take_pending();   // the routine's own IME writes wait for its return
}

void CpuIrq::write32(u32 addr, u32 value) {
    switch (addr) {
    case 0x04000208: set_ime(value & 1); return;
    case 0x04000210:
        ie_ = value;
        if (!in_irq_) take_pending();
        return;
    case 0x04000214: if_.fetch_and(~value); return;
    }
    hw_panic("unmodelled 32-bit write", addr);
}

void CpuIrq::write16(u32 addr, u16 value) {
    if (addr == 0x04000208) return set_ime(value & 1);
    hw_panic("unmodelled 16-bit write", addr);
}

void CpuIrq::raise(u32 bits) {
    if_.fetch_or(bits);
    if (!(ie_ & bits)) return;
    if (!real_time_) return take_pending();
    if (!waiting_) signal_program();
}

// On the program's thread, where the signal handler may also call it: whoever
// sets in_irq_ runs the routine, and checks again that a request is still
// pending, since the other may have taken it in between.
void CpuIrq::take_pending() {
    if (!attached_) return;
    while (ime_ && (ie_ & if_)) {
        bool idle = false;
        if (!in_irq_.compare_exchange_strong(idle, true)) return;
        if (ime_ && (ie_ & if_)) {
            IrqVector vector = vector_;
            if (!vector) hw_panic("interrupt taken with no BIOS interrupt routine set, IF", if_);
            vector();
        }
        in_irq_ = false;
    }
}

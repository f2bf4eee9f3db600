#include "platform/pc/machine/cpu_irq.h"

#include <csignal>

#include "platform/pc/machine/machine.h"
#include "platform/pc/machine/panic.h"

int cpu_irq_signal() { return SIGUSR1; }

static void irq_signal_handler(int) {
    if (g_machine) g_machine->irq.take_pending();
}

static void block_irq_signal(bool block) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, cpu_irq_signal());
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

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
    program_thread_ = pthread_self();
    if (real_time) {
        struct sigaction action {};
        action.sa_handler = irq_signal_handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(cpu_irq_signal(), &action, nullptr);
        block_irq_signal(!ime_);
    }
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

void CpuIrq::set_ime(bool on) {
    if (!on) {
        ime_ = false;
        if (real_time_ && !in_irq_) block_irq_signal(true);
        return;
    }
    ime_ = true;
    if (in_irq_) return;   // the routine's own IME writes wait for its return
    if (real_time_) block_irq_signal(false);
    take_pending();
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
    if (real_time_)
        pthread_kill(program_thread_, cpu_irq_signal());
    else
        take_pending();
}

void CpuIrq::take_pending() {
    if (!attached_ || in_irq_) return;
    while (ime_ && (ie_ & if_)) {
        IrqVector vector = vector_;
        if (!vector) hw_panic("interrupt taken with no BIOS interrupt routine set, IF", if_);
        in_irq_ = true;
        vector();
        in_irq_ = false;
    }
}

void CpuIrq::wait_real_time(u32 mask) {
    sigset_t old_set, wait_set;
    sigemptyset(&wait_set);
    sigaddset(&wait_set, cpu_irq_signal());
    pthread_sigmask(SIG_BLOCK, &wait_set, &old_set);
    sigset_t during = old_set;
    sigdelset(&during, cpu_irq_signal());
    while (!(bios_flags_ & mask)) sigsuspend(&during);
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
}

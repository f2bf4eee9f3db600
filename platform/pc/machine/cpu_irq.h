// cpu_irq.h: the main processor's interrupt side: IME (0x04000208), IE
// (0x04000210), IF (0x04000214), the BIOS's interrupt check flags and the
// routine the BIOS calls on an interrupt.
//
// An interrupt is taken between two steps of the program's thread, with
// further interrupts held off (the processor's IRQ mode) until the routine
// returns. With the virtual clock the machine takes it synchronously, on the
// program's thread, where the clock moves. With the real-time clock the clock
// clock raises IF and, while the program runs, sends its thread a signal whose
// handler is the processor's IRQ entry; with IME = 0 the handler leaves the
// request in IF, as on the hardware, until IME is set again. While the program
// waits for the blank in the BIOS (nearly always) it keeps the clock itself and
// takes the interrupt on its own thread, with no signal (see machine.cpp). No
// signal mask changes: IME is a plain flag.
//
// IE/IF bit 0 is the vertical blank; writing 1 to an IF bit clears it.
#pragma once
#include <atomic>
#include <pthread.h>

#include "platform/types.h"

using IrqVector = void (*)();

class CpuIrq {
public:
    void reset();
    // Called on the program's thread before it runs: signals go to it from then on.
    void attach_program_thread(bool real_time);

    bool owns(u32 addr) const { return addr == 0x04000208 || addr == 0x04000210 || addr == 0x04000214; }
    u32 read32(u32 addr) const;
    void write32(u32 addr, u32 value);
    void write16(u32 addr, u16 value);

    void set_vector(IrqVector v) { vector_.store(v); }
    void raise(u32 bits);                  // from the clock: sets IF bits and interrupts if enabled
    void take_pending();                   // on the program's thread: run the routine while requests are pending
    u32 bios_flags() const { return bios_flags_.load(); }
    void bios_flag(u32 bits) { bios_flags_.fetch_or(bits); }
    void bios_clear(u32 bits) { bios_flags_.fetch_and(~bits); }
    bool ime() const { return ime_.load(); }
    void set_ime(bool on);

    // Real time: while set, a raise sends no signal, as the program's thread is
    // waiting and calls take_pending itself. Changed only under the machine's
    // clock lock, which every raise happens under.
    void set_program_waiting(bool on) { waiting_ = on; }

private:
    // Real time only (cpu_irq_signal.cpp): the calling thread becomes the one
    // the interrupt signal is sent to; and the signal sent.
    void take_signals();
    void signal_program();

    std::atomic<bool> ime_{false};
    std::atomic<u32> ie_{0}, if_{0}, bios_flags_{0};
    std::atomic<IrqVector> vector_{nullptr};
    std::atomic<bool> in_irq_{false};
    bool real_time_ = false;
    pthread_t program_thread_{};
    std::atomic<bool> attached_{false};
    bool waiting_ = false;                 // see set_program_waiting
};

// The signal that stands for the interrupt line in real-time mode.
int cpu_irq_signal();

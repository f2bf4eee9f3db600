// cpu_irq.h: the main processor's interrupt side: IME (0x04000208), IE
// (0x04000210), IF (0x04000214), the BIOS's interrupt check flags and the
// routine the BIOS calls on an interrupt.
//
// An interrupt is taken between two steps of the program's thread, with
// further interrupts held off (the processor's IRQ mode) until the routine
// returns. With the virtual clock the machine takes it synchronously, on the
// program's thread, where the clock moves. With the real-time clock the clock
// thread raises IF and, while the program runs, sends its thread a signal
// whose handler is the processor's IRQ entry; with IME = 0 the handler leaves
// the request in IF, as on the hardware, until IME is set again. A program
// waiting for the blank in the BIOS (nearly always the case) is woken directly
// instead and takes the interrupt on its own thread, which costs the host far
// less than a signal. No signal mask changes: IME is a plain flag.
//
// IE/IF bit 0 is the vertical blank; writing 1 to an IF bit clears it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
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

    // The program's thread waits, interrupts enabled, until a BIOS flag in mask is set.
    void wait_real_time(u32 mask);

private:
    std::atomic<bool> ime_{false};
    std::atomic<u32> ie_{0}, if_{0}, bios_flags_{0};
    std::atomic<IrqVector> vector_{nullptr};
    std::atomic<bool> in_irq_{false};
    bool real_time_ = false;
    pthread_t program_thread_{};
    std::atomic<bool> attached_{false};
    std::atomic<bool> waiting_{false};     // the program's thread is in wait_real_time
    std::mutex wake_lock_;
    std::condition_variable wake_cv_;
    u32 wake_ = 0;                         // bumped, under wake_lock_, to wake it there
};

// The signal that stands for the interrupt line in real-time mode.
int cpu_irq_signal();

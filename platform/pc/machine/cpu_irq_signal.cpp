// cpu_irq_signal.cpp: the interrupt line of the real-time clock on Linux: a
// signal (SIGUSR1) sent to the program's thread, whose handler is the
// processor's IRQ entry (see cpu_irq.h). The browser build has no real-time
// clock and leaves this file out.
#include <csignal>

#include "platform/pc/machine/cpu_irq.h"
#include "platform/pc/machine/machine.h"

int cpu_irq_signal() { return SIGUSR1; }

static void irq_signal_handler(int) {
    if (g_machine) g_machine->irq.take_pending();
}

void CpuIrq::take_signals() {
    program_thread_ = pthread_self();
    struct sigaction action {};
    action.sa_handler = irq_signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(cpu_irq_signal(), &action, nullptr);
}

void CpuIrq::signal_program() { pthread_kill(program_thread_, cpu_irq_signal()); }

#include "platform/pc/frontend/stop_signals.h"

#include <atomic>
#include <csignal>
#include <thread>

namespace {
std::atomic<int> received{0};
std::atomic<void (*)()> callback{nullptr};
}

void watch_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            int none = 0;
            received.compare_exchange_strong(none, signal);   // the first one decides the status
            if (void (*call)() = callback.load()) call();
        }
    }).detach();
}

int stop_signal() { return received.load(); }

void on_stop_signal(void (*call)()) { callback.store(call); }

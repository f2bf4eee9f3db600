#include "platform/pc/frontend/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/pc/host_io/output_file.h"
#include "platform/pc/host_io/report.h"

namespace {
std::atomic<int> received{0};
constexpr int RUNNING = -1;
std::atomic<int> ending{RUNNING};   // the signal that had come when the run ended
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
            if (!received.compare_exchange_strong(none, signal)) {   // a second one: no more waiting
                remove_temporaries();
                report("stopped at once; the outputs are not written");
                std::fflush(nullptr);
                std::_Exit(128 + received.load());
            }
            if (void (*call)() = callback.load()) call();
        }
    }).detach();
}

int stop_signal() {
    const int at_end = ending.load();
    return at_end == RUNNING ? received.load() : at_end;
}

void run_ended() {
    int running = RUNNING;
    ending.compare_exchange_strong(running, received.load());
}

void on_stop_signal(void (*call)()) { callback.store(call); }

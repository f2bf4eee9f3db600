// The frame loop's increment of compteur against the vertical-blank handler's
// reset, with the real-time clock at a much faster blank rate: the handler
// arrives asynchronously, as a signal, between any two steps of this thread.
// Every pass counted must land in exactly one sample or in the final count.
#include <atomic>
#include <chrono>

#include "platform/platform.h"
#include "source/main.h"
#include "tests/support.h"

namespace {
std::atomic<u64> sampled_total{0}, samples{0}, handler_calls{0};

// Vbl_func, and a note of each sample it takes (a sample leaves Vbl_compteur at 1).
void recording_handler() {
    Vbl_func();
    if (handler_calls.fetch_add(1) > 0 && Vbl_compteur == 1) {
        sampled_total += u64(FPS);
        samples++;
    }
}

struct StressResult {
    u64 increments, sampled_total, samples;
    int final_count;
};

template <typename Increment> StressResult stress(Increment increment) {
    Machine machine(ClockMode::Real, 20000.0);
    g_machine = &machine;
    machine.attach_program_thread();
    compteur = 0;
    Vbl_compteur = 0;
    FPS = 0;
    sampled_total = samples = handler_calls = 0;

    irqInit();
    irqSet(IRQ_VBLANK, recording_handler);
    irqEnable(IRQ_VBLANK);
    machine.start_real_time_clock();

    // Until enough samples were taken (a loaded or instrumented host delivers fewer blanks).
    u64 increments = 0;
    const auto start = std::chrono::steady_clock::now();
    while (samples < 200 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        for (int i = 0; i < 200; i++) {
            increment();
            increments++;
        }
    }
    REG_IME = IME_DISABLE;
    machine.stop_real_time_clock();
    g_machine = nullptr;
    return {increments, sampled_total, samples, compteur};
}
}

TEST(InterruptStress, TheGuardedIncrementNeverLosesAReset) {
    const StressResult r = stress([] {
        REG_IME = IME_DISABLE;   // as the frame loop does it
        compteur = compteur + 1;
        REG_IME = IME_ENABLE;
    });
    EXPECT_GT(r.samples, 20u) << "the handler must have sampled many times";
    EXPECT_EQ(r.sampled_total + u64(r.final_count), r.increments);
}

#if !defined(__SANITIZE_THREAD__)
// The same check sees the fault it guards against: an increment with the
// handler allowed in between its read and its write loses resets.
TEST(InterruptStress, AnUnguardedIncrementIsCaught) {
    const StressResult r = stress([] {
        const int before = compteur;
        for (int i = 0; i < 200; i++) asm volatile("");   // widen the gap between read and write
        compteur = before + 1;
    });
    EXPECT_GT(r.samples, 20u);
    EXPECT_GT(r.sampled_total + u64(r.final_count), r.increments);
}
#endif

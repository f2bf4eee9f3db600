// keys.h: the buttons. KEYINPUT (0x04000130, active low) holds A, B, SELECT,
// START, RIGHT, LEFT, UP, DOWN, R, L in bits 0-9. X and Y exist only on the
// second processor (EXTKEYIN bits 0-1, active low); its small loop relays
// EXTKEYIN bits 0-3 into IPCSYNC at every vertical blank, where the main
// processor reads them in bits 0-3 (0x04000180).
#pragma once
#include <atomic>

#include "platform/types.h"

class Keys {
public:
    // The buttons now down, one bit each in the program's mask order (A bit 0 ... Y bit 11).
    void set_held(u32 mask) { held_.store(mask & 0xFFF); }
    u32 held() const { return held_.load(); }
    void vblank() { relayed_.store(u16(~(held_.load() >> 10) & 0xF)); }   // the second processor's relay

    u16 keyinput() const { return u16(~held_.load() & 0x3FF); }
    u16 ipcsync() const { return relayed_.load(); }

private:
    std::atomic<u32> held_{0};
    std::atomic<u16> relayed_{0xF};
};

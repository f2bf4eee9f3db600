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
    // The buttons now down, one bit each in the program's mask order (A bit 0 ... Y bit 11):
    // the front end's (keyboard, gamepads) and a script's, held together.
    void set_held(u32 mask) { held_.store(mask & 0xFFF); }
    void set_scripted(u32 mask) { scripted_.store(mask & 0xFFF); }
    u32 held() const { return held_.load() | scripted_.load(); }
    void vblank() { relayed_.store(u16(~(held() >> 10) & 0xF)); }   // the second processor's relay

    // The registers as the program reads them; last_read() is the mask the
    // latest reads of both gave (the program's scan reads each once).
    u16 keyinput() {
        const u16 value = u16(~held() & 0x3FF);
        read_.store((read_.load() & 0xC00) | (~u32(value) & 0x3FF));
        return value;
    }
    u16 ipcsync() {
        const u16 value = relayed_.load();
        read_.store((read_.load() & 0x3FF) | (~u32(value) & 3) << 10);
        return value;
    }
    u32 last_read() const { return read_.load(); }

private:
    std::atomic<u32> held_{0}, scripted_{0};
    std::atomic<u16> relayed_{0xF};
    std::atomic<u32> read_{0};   // the program's thread only
};

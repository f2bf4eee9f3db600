// scripted_keys.h: the buttons of a test ROM, a key script turned into a
// table at build time (tools/ndsrom/keytable). The test ROM's keys_read takes
// them from the table instead of the key registers.
#pragma once
#include "platform/types.h"

// Buttons held during passes first to last (0-based, inclusive).
struct ScriptedKeys {
    u32 first, last, mask;
};

extern const ScriptedKeys scripted_keys[];
extern const u32 scripted_keys_count;
// The number of passes the script runs for: the scan of the last pass stops
// the frame loop, and the screens keep showing that pass's frame.
extern const u32 scripted_passes;

// key_table.h: a key script (the format of the PC build's --keys) as a C++
// source for the handheld build, which reads its buttons from the table:
//     // generated from SCRIPT by keytable; do not edit
//     #include "platform/nds/scripted_keys.h"
//     const ScriptedKeys scripted_keys[] = {{FIRST, LAST, MASK}, ...};
//     const u32 scripted_keys_count = N;
//     const u32 scripted_passes = PASSES;
// An empty script still gets one entry, {1, 0, 0}, which matches no pass.
#pragma once
#include <string>

#include "platform/pc/frontend/keyscript.h"

// False with a one-line reason in error when a pass number does not fit 32 bits.
bool key_table_source(const KeyScript& script, const std::string& script_name, u32 passes, std::string& source, std::string& error);

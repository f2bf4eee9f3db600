// output_clash.h: outputs of one run that would end up in one file.
#pragma once
#include <string>

#include "platform/pc/frontend/session.h"

// Whether the run's outputs (the card's picture, the trace, the console, the
// record of the keys, the PNG files) name different files, links followed;
// false with "WHAT and WHAT name the same file PATH". Outputs written directly
// (devices, FIFOs, standard streams) may share a file: nothing is replaced there.
bool outputs_distinct(const SessionConfig& config, std::string& error);

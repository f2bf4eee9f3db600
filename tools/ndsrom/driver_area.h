// driver_area.h: the card-driver area inside the main CPU's (ARM9) binary, as
// a flash card's loader finds it before it patches its driver in. The loader
// takes the first place where the 12 signature bytes occur, so they must occur
// once; the room the area reserves must hold any card's driver.
//
//   0x00  signature word 0xBF8DA5ED, then " Chishm\0" (12 bytes in all)
//   0x0C  version; log2 of the driver's size; fix-up flags
//   0x0F  log2 of the room reserved: at least 15 (32 KB), what loaders expect
// The area must start on a 4-byte boundary and its room must lie inside the
// binary. A binary without an area (a program without a card) is accepted.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

constexpr u32 DRIVER_AREA_MIN_LOG2 = 15;

// True when the binary holds no area, or one that a loader can patch; false
// with one line naming the fault, e.g.
// "ARM9 card-driver area at 0x80 reserves 16 KB (log2 14), under 32 KB".
bool check_driver_area(const std::vector<u8>& arm9, std::string& error);

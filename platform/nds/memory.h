// memory.h: where the main processor's start-up code puts things.
//
//   0x02000000  main RAM: the program's code and data, then the heap
//   0x027C0000  data TCM, 16 KB: the stacks, and at its top the two words the
//               BIOS keeps for interrupts (the flags its wait functions test,
//               and the address of the routine it calls on an interrupt)
#pragma once
#include "platform/types.h"

constexpr u32 DTCM_BASE = 0x027C0000;
constexpr u32 DTCM_SIZE = 0x4000;
constexpr u32 BIOS_IRQ_FLAGS = DTCM_BASE + DTCM_SIZE - 8;
constexpr u32 BIOS_IRQ_VECTOR = DTCM_BASE + DTCM_SIZE - 4;

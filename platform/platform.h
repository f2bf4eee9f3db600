// platform.h: the platform services the program calls, under the platform
// library's own names. Everything here works through the registers of
// registers.h; the few calls that need the host (the BIOS wait, the cache,
// the memory card) have one implementation per build, in platform/pc/ here.
#pragma once
#include <cstdio>

#include "platform/registers.h"
#include "platform/types.h"

// ---- power and video ----------------------------------------------------
// POWCNT1 bits
constexpr u16 POWER_LCD = 1 << 0;
constexpr u16 POWER_2D_A = 1 << 1;
constexpr u16 POWER_MATRIX = 1 << 2;     // 3D rendering engine
constexpr u16 POWER_3D_CORE = 1 << 3;    // 3D geometry engine
constexpr u16 POWER_2D_B = 1 << 9;
constexpr u16 POWER_SWAP_LCDS = 1 << 15; // engine A on the upper screen

inline void powerON(u16 bits) { REG_POWCNT1 |= bits; }
inline void videoSetMode(u32 mode) { REG_DISPCNT = mode; }
inline void videoSetModeSub(u32 mode) { REG_DISPCNT_SUB = mode; }

// VRAM bank modes as passed to vramSetMainBanks (VRAMCNT bits 0-2; bit 7 enables)
enum VRAM_A_TYPE : u8 { VRAM_A_LCD = 0, VRAM_A_TEXTURE = 3 };
enum VRAM_B_TYPE : u8 { VRAM_B_LCD = 0, VRAM_B_TEXTURE = 3 };
enum VRAM_C_TYPE : u8 { VRAM_C_LCD = 0, VRAM_C_SUB_BG = 4 };
enum VRAM_D_TYPE : u8 { VRAM_D_LCD = 0, VRAM_D_SUB_SPRITE = 4 };
constexpr u8 VRAM_ENABLE = 0x80;

// The start-up code's video reset, before main: both screens and both 2D
// engines on with engine A on top (power control 0x8203), display controls
// zero, VRAM banks A-I off, both engines' master brightness, blending, BG
// control and scroll zero, DISP_1DOT_DEPTH the farthest, the sub palette
// black. What a menu run before the program may have left is gone.
void initSystem();

// Enables banks A to D in the given modes; returns the previous four settings, A in the low byte.
u32 vramSetMainBanks(VRAM_A_TYPE a, VRAM_B_TYPE b, VRAM_C_TYPE c, VRAM_D_TYPE d);

// ---- interrupts ----------------------------------------------------------
using IntFn = void (*)();
constexpr u32 IRQ_VBLANK = 1 << 0;
constexpr u16 DISP_VBLANK_IRQ = 1 << 3;  // DISPSTAT: raise the vertical-blank request
constexpr u16 IME_DISABLE = 0;
constexpr u16 IME_ENABLE = 1;

void irqInit();
void irqSet(u32 mask, IntFn handler);
void irqEnable(u32 irq);
void irqDispatch();                       // the handler the BIOS calls on an interrupt

// ---- BIOS, cache -----------------------------------------------------------
void swiWaitForVBlank();                  // returns after the next blank, its handler having run
void DC_FlushAll();

// ---- text console on the sub engine's BG0 ------------------------------------
void consoleInitDefault(u16* map, u16* charBase, u8 bitDepth);
int iprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- buttons -------------------------------------------------------------------
enum KEYPAD_BITS : u32 {
    KEY_A = 1 << 0, KEY_B = 1 << 1, KEY_SELECT = 1 << 2, KEY_START = 1 << 3,
    KEY_RIGHT = 1 << 4, KEY_LEFT = 1 << 5, KEY_UP = 1 << 6, KEY_DOWN = 1 << 7,
    KEY_R = 1 << 8, KEY_L = 1 << 9, KEY_X = 1 << 10, KEY_Y = 1 << 11,
};
void scanKeys();
// The buttons pressed now, 1 for pressed: the key registers, or a test ROM's script.
u32 keys_read();
u32 keysHeld();
u32 keysDown();

// ---- memory card ---------------------------------------------------------------
bool fatInitDefault();

// A file on the card replaced whole. cardBeginReplace opens a scratch file of
// its own beside `filename` for the new contents (null when none can be made;
// the old file is untouched); cardEndReplace closes it and, when `written` and
// the close succeeded, puts it in the file's place in one step, else removes it.
FILE* cardBeginReplace(const char* filename);
void cardEndReplace(FILE* file, bool written);

// ---- 512-step tangent table, 4.12 fixed point ------------------------------------
extern const s16 TAN_bin[512];

// ---- display control words ----------------------------------------------------
constexpr u32 DISPLAY_MODE_NORMAL = 1 << 16;
constexpr u32 DISPLAY_BG0_3D = 1 << 3;        // engine A only: BG0 shows the 3D picture
constexpr u32 DISPLAY_BG0_ACTIVE = 1 << 8;
constexpr u32 MODE_0_3D = DISPLAY_MODE_NORMAL | DISPLAY_BG0_3D | DISPLAY_BG0_ACTIVE;   // 0x10108
constexpr u32 MODE_0_2D = DISPLAY_MODE_NORMAL;                                        // 0x10000

// BGxCNT fields
constexpr u16 BG_32x32 = 0 << 14;
constexpr u16 BG_COLOR_16 = 0 << 7;
constexpr u16 BG_MAP_BASE(u16 n) { return u16(n << 8); }
constexpr u16 BG_TILE_BASE(u16 n) { return u16(n << 2); }

// DISPCAPCNT fields
constexpr u32 DCAP_ENABLE = 1u << 31;
constexpr u32 DCAP_BANK(u32 n) { return n << 16; }
constexpr u32 DCAP_SIZE(u32 n) { return n << 20; }

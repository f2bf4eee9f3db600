// registers.h: every hardware register the program and the platform layer use,
// named as in the hardware documentation, at its real address.
//
// A register is a small proxy: reading it calls bus_read and assigning to it
// calls bus_write, with its address and width. On the handheld those are plain
// volatile loads and stores at the address, which the compiler inlines to a
// single instruction; on the PC they reach the machine model's bus.
#pragma once
#include "platform/types.h"

#if BLOCKWORLD_HANDHELD
template <typename T> inline T volatile_load(u32 addr) { return *reinterpret_cast<volatile T*>(addr); }
template <typename T> inline void volatile_store(u32 addr, T value) { *reinterpret_cast<volatile T*>(addr) = value; }
inline u8 bus_read8(u32 addr) { return volatile_load<u8>(addr); }
inline u16 bus_read16(u32 addr) { return volatile_load<u16>(addr); }
inline u32 bus_read32(u32 addr) { return volatile_load<u32>(addr); }
inline void bus_write8(u32 addr, u8 value) { volatile_store(addr, value); }
inline void bus_write16(u32 addr, u16 value) { volatile_store(addr, value); }
inline void bus_write32(u32 addr, u32 value) { volatile_store(addr, value); }
#else
// The machine's bus (platform/pc/machine/bus.cpp).
u8 bus_read8(u32 addr);
u16 bus_read16(u32 addr);
u32 bus_read32(u32 addr);
void bus_write8(u32 addr, u8 value);
void bus_write16(u32 addr, u16 value);
void bus_write32_device(u32 addr, u32 value);   // any 32-bit store but to a 3D command port
void gx_port_write(u32 addr, u32 value);        // a store to a 3D command port
void gx_color_write(u32 value);                 // the same to COLOR
void gx_vertex16_write(u32 value);              // and to VTX_16
// Stores to the 3D command ports (0x04000400-0x040005CF) are most of a frame's
// stores: they go straight to the geometry engine, those to COLOR and VTX_16
// (three in four) each to its own entry. A register's address is a constant,
// so the checks cost nothing at its call sites.
inline void bus_write32(u32 addr, u32 value) {
    if (addr == 0x04000480)
        gx_color_write(value);
    else if (addr == 0x0400048C)
        gx_vertex16_write(value);
    else if (addr - 0x04000400u < 0x1D0u)
        gx_port_write(addr, value);
    else
        bus_write32_device(addr, value);
}
#endif

template <typename T> T bus_read(u32 addr);
template <> inline u8 bus_read<u8>(u32 addr) { return bus_read8(addr); }
template <> inline u16 bus_read<u16>(u32 addr) { return bus_read16(addr); }
template <> inline u32 bus_read<u32>(u32 addr) { return bus_read32(addr); }
inline void bus_write(u32 addr, u8 value) { bus_write8(addr, value); }
inline void bus_write(u32 addr, u16 value) { bus_write16(addr, value); }
inline void bus_write(u32 addr, u32 value) { bus_write32(addr, value); }

// A memory-mapped register of width T at a fixed address.
template <typename T> struct Reg {
    u32 addr;
    operator T() const { return bus_read<T>(addr); }
    const Reg& operator=(T value) const { bus_write(addr, value); return *this; }
    const Reg& operator|=(T bits) const { return *this = T(T(*this) | bits); }
    const Reg& operator&=(T bits) const { return *this = T(T(*this) & bits); }
};

// A 64-bit register, reached as two 32-bit words, low word first.
struct Reg64 {
    u32 addr;
    operator u64() const { return bus_read32(addr) | u64(bus_read32(addr + 4)) << 32; }
    const Reg64& operator=(u64 value) const {
        bus_write32(addr, u32(value));
        bus_write32(addr + 4, u32(value >> 32));
        return *this;
    }
};

using Reg8 = Reg<u8>;
using Reg16 = Reg<u16>;
using Reg32 = Reg<u32>;

// Memory seen as an array of 16-bit words (palettes, VRAM): only 16- and
// 32-bit stores reach it, as on the hardware.
struct Mem16 {
    u32 base;
    constexpr Reg16 operator[](u32 i) const { return Reg16{base + 2 * i}; }
};
inline void mem_write16(u32 addr, u16 value) { bus_write16(addr, value); }
inline u16 mem_read16(u32 addr) { return bus_read16(addr); }

// The bus address of a pointer into handheld memory.
inline u32 bus_address(const void* p) { return u32(reinterpret_cast<std::uintptr_t>(p)); }

// 2D engines, power, VRAM
inline constexpr Reg32 REG_DISPCNT{0x04000000};
inline constexpr Reg16 REG_DISPSTAT{0x04000004};
inline constexpr Reg16 REG_VCOUNT{0x04000006};
inline constexpr Reg32 REG_DISPCAPCNT{0x04000064};
inline constexpr Reg8 REG_VRAMCNT_A{0x04000240};
inline constexpr Reg8 REG_VRAMCNT_B{0x04000241};
inline constexpr Reg8 REG_VRAMCNT_C{0x04000242};
inline constexpr Reg8 REG_VRAMCNT_D{0x04000243};
inline constexpr Reg16 REG_POWCNT1{0x04000304};
inline constexpr Reg32 REG_DISPCNT_SUB{0x04001000};
inline constexpr Reg16 REG_BG0CNT_SUB{0x04001008};
inline constexpr Reg8 REG_VRAMCNT_E{0x04000244};
inline constexpr Reg8 REG_VRAMCNT_F{0x04000245};
inline constexpr Reg8 REG_VRAMCNT_G{0x04000246};   // 0x04000247 is WRAMCNT, not a bank
inline constexpr Reg8 REG_VRAMCNT_H{0x04000248};
inline constexpr Reg8 REG_VRAMCNT_I{0x04000249};

// Per-engine registers: engine B's sit 0x1000 above engine A's.
constexpr u32 ENGINE_A = 0, ENGINE_B = 0x1000;
constexpr Reg16 REG_BGCNT(u32 engine, u32 bg) { return {0x04000008 + engine + 2 * bg}; }
constexpr Reg16 REG_BGHOFS(u32 engine, u32 bg) { return {0x04000010 + engine + 4 * bg}; }
constexpr Reg16 REG_BGVOFS(u32 engine, u32 bg) { return {0x04000012 + engine + 4 * bg}; }
constexpr Reg16 REG_BLDCNT(u32 engine) { return {0x04000050 + engine}; }
constexpr Reg16 REG_BLDALPHA(u32 engine) { return {0x04000052 + engine}; }
constexpr Reg16 REG_BLDY(u32 engine) { return {0x04000054 + engine}; }
constexpr Reg16 REG_MASTER_BRIGHT(u32 engine) { return {0x0400006C + engine}; }

// Slots: which processor owns the GBA slot (bit 7) and the DS card slot (bit 11)
inline constexpr Reg16 REG_EXMEMCNT{0x04000204};

// Interrupts
inline constexpr Reg16 REG_IME{0x04000208};
inline constexpr Reg32 REG_IE{0x04000210};
inline constexpr Reg32 REG_IF{0x04000214};

// Buttons: KEYINPUT, and the second processor's relay of X and Y through IPCSYNC
inline constexpr Reg16 REG_KEYINPUT{0x04000130};
inline constexpr Reg16 REG_IPCSYNC{0x04000180};

// Divide and square-root units
inline constexpr Reg16 REG_DIVCNT{0x04000280};
inline constexpr Reg64 REG_DIV_NUMER{0x04000290};
inline constexpr Reg32 REG_DIV_DENOM_L{0x04000298};
inline constexpr Reg64 REG_DIV_DENOM{0x04000298};
inline constexpr Reg32 REG_DIV_RESULT_L{0x040002A0};
inline constexpr Reg64 REG_DIV_RESULT{0x040002A0};
inline constexpr Reg64 REG_DIVREM_RESULT{0x040002A8};
inline constexpr Reg16 REG_SQRTCNT{0x040002B0};
inline constexpr Reg32 REG_SQRT_RESULT{0x040002B4};
inline constexpr Reg64 REG_SQRT_PARAM{0x040002B8};

// 3D engine: registers outside the command FIFO
inline constexpr Reg16 REG_DISP3DCNT{0x04000060};
inline constexpr Reg32 REG_CLEAR_COLOR{0x04000350};
inline constexpr Reg16 REG_CLEAR_DEPTH{0x04000354};
inline constexpr Reg32 REG_GXSTAT{0x04000600};
inline constexpr Reg16 REG_DISP_1DOT_DEPTH{0x04000610};

// 3D engine: command ports (a command's parameter words are stores to its port)
inline constexpr Reg32 REG_MTX_MODE{0x04000440};
inline constexpr Reg32 REG_MTX_PUSH{0x04000444};
inline constexpr Reg32 REG_MTX_POP{0x04000448};
inline constexpr Reg32 REG_MTX_IDENTITY{0x04000454};
inline constexpr Reg32 REG_MTX_LOAD_4x4{0x04000458};
inline constexpr Reg32 REG_MTX_MULT_4x4{0x04000460};
inline constexpr Reg32 REG_MTX_MULT_4x3{0x04000464};
inline constexpr Reg32 REG_MTX_TRANS{0x04000470};
inline constexpr Reg32 REG_COLOR{0x04000480};
inline constexpr Reg32 REG_VTX_16{0x0400048C};
inline constexpr Reg32 REG_POLYGON_ATTR{0x040004A4};
inline constexpr Reg32 REG_TEXIMAGE_PARAM{0x040004A8};
inline constexpr Reg32 REG_BEGIN_VTXS{0x04000500};
inline constexpr Reg32 REG_END_VTXS{0x04000504};
inline constexpr Reg32 REG_SWAP_BUFFERS{0x04000540};
inline constexpr Reg32 REG_VIEWPORT{0x04000580};

// Memory
inline constexpr Mem16 BG_PALETTE_SUB{0x05000400};   // 256 entries, entry 0 the backdrop
inline constexpr Mem16 VRAM_D{0x06860000};           // bank D as the processor sees it
constexpr std::uintptr_t BG_VRAM_SUB = 0x06200000;   // engine B background memory (bank C)
constexpr std::uintptr_t SCREEN_BASE_BLOCK_SUB(u32 n) { return BG_VRAM_SUB + n * 0x800; }
constexpr std::uintptr_t CHAR_BASE_BLOCK_SUB(u32 n) { return BG_VRAM_SUB + n * 0x4000; }

// rom.h: the handheld's ROM image (.nds): a header, the main CPU's (ARM9)
// binary at file offset 0x8000 and the second CPU's (ARM7) binary after it on
// the next 0x1000 boundary, then 0xFF padding up to the size the capacity
// byte names. A boot through the BIOS (not a flash card's loader or an
// emulator's direct boot) skips boot code below 0x4000 and treats 0x4000-0x7FFF
// as the encrypted secure area, so both binaries start at 0x8000 or above.
// Emulators expect the file to be as large as its capacity (melonDS warns
// otherwise); flash-card loaders read it either way.
//
// The direct-boot layout instead puts the ARM9 binary at 0x200, below the
// secure area, and the ARM7 binary on the next 0x200 boundary: a loader that
// takes a ROM whose ARM9 binary starts at 0x4000 or above for a commercial
// one does not patch its card driver in (desmume 0.9.11 does so). Only for
// such loaders: a boot through the BIOS cannot start it.
//
// Header fields written, little-endian; every other byte up to 0x8000 is 0:
//   0x000 title, 12 bytes of upper-case ASCII, 0-padded
//   0x012 unit code 0 (plain handheld)
//   0x014 capacity n: the smallest n with 128 KB << n >= the used size; the
//         file is 128 KB << n bytes
//   0x020 ARM9 ROM offset, 0x024 entry, 0x028 load address, 0x02C size
//   0x030 ARM7 ROM offset, 0x034 entry, 0x038 load address, 0x03C size
//   0x080 total used ROM size (up to the ARM7 binary's end), 0x084 header size 0x4000
//   0x15C logo CRC 0xCF56 (the logo itself stays 0: emulators boot directly)
//   0x15E CRC-16/MODBUS of bytes 0x000-0x15D
// Not written: game and maker codes, icon, file tables, overlays, secure area.
// The ARM9 binary's card-driver area is checked too (driver_area.h).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

constexpr u32 ROM_HEADER_SIZE = 0x200;      // bytes used at the start of the file
enum class RomLayout { BiosBoot, DirectBoot };
struct LayoutRule {
    u32 start, align;   // the lowest offset of a binary, and its alignment
};
constexpr LayoutRule BIOS_BOOT_LAYOUT = {0x8000, 0x1000};   // past the header's block and the secure area
constexpr LayoutRule DIRECT_BOOT_LAYOUT = {0x200, 0x200};   // right after the header
constexpr u32 DIRECT_BOOT_ARM9_END = 0x4000;                // where its ARM9 binary must start below
constexpr u8 ROM_PADDING = 0xFF;            // past the used size, as on an unprogrammed chip
constexpr u32 ROM_TITLE_SIZE = 12;

// Where each CPU may load its binary: [start, end), the size at most end - start.
constexpr u32 ARM9_RAM_START = 0x02000000, ARM9_RAM_END = 0x023BFE00;   // main RAM
constexpr u32 ARM7_WRAM_START = 0x037F8000, ARM7_WRAM_END = 0x03807E00; // shared + own WRAM

struct RomParts {
    std::string title;
    std::vector<u8> arm9, arm7;
    u32 arm9_load = 0, arm9_entry = 0;
    u32 arm7_load = 0, arm7_entry = 0;
    RomLayout layout = RomLayout::BiosBoot;
};

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
u16 crc16_modbus(const u8* data, size_t size);

// Lays the parts out and checks the result with check_rom; false with the
// check's one-line reason in error (the image is then not to be written).
bool pack_rom(const RomParts& parts, std::vector<u8>& image, std::string& error);

// Reads a whole image back and checks every header field the packer sets:
// title, unit code, capacity and the file size it gives, offsets, load and
// entry addresses, sizes, the binaries inside the used size and apart from
// each other, total and header sizes, both CRCs, the padding, and the ARM9
// binary's card-driver area. False with one line naming the field, e.g.
// "header: ARM9 size 0x3C0000 exceeds 0x3BFE00".
bool check_rom(const std::vector<u8>& image, std::string& error, RomLayout layout = RomLayout::BiosBoot);

#include "tools/ndsrom/rom.h"

#include <algorithm>
#include <cstdio>

#include "platform/pc/host_io/report.h"
#include "tools/ndsrom/driver_area.h"

namespace {
constexpr u32 CAPACITY_UNIT = 128 * 1024;   // capacity n means CAPACITY_UNIT << n bytes
constexpr u32 MAX_CAPACITY = 15;
constexpr u32 HEADER_SIZE_FIELD = 0x4000;
constexpr u16 LOGO_CRC = 0xCF56;
constexpr u32 CRC_END = 0x15E;   // the header CRC covers 0x000 up to here

// Header field offsets.
constexpr u32 TITLE = 0x000, UNIT_CODE = 0x012, CAPACITY = 0x014;
constexpr u32 ARM9_FIELDS = 0x020, ARM7_FIELDS = 0x030;   // offset, entry, load, size
constexpr u32 TOTAL_SIZE = 0x080, HEADER_SIZE = 0x084, LOGO_CRC_FIELD = 0x15C, HEADER_CRC = 0x15E;

u32 read32(const std::vector<u8>& b, u32 at) { return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24; }
u16 read16(const std::vector<u8>& b, u32 at) { return u16(b[at] | b[at + 1] << 8); }
void write32(std::vector<u8>& b, u32 at, u32 v) {
    for (u32 i = 0; i < 4; i++) b[at + i] = u8(v >> (8 * i));
}
void write16(std::vector<u8>& b, u32 at, u16 v) {
    b[at] = u8(v);
    b[at + 1] = u8(v >> 8);
}

std::string hex(u64 v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

u32 smallest_capacity(u64 used_size) {
    u32 n = 0;
    while (n < MAX_CAPACITY && (u64(CAPACITY_UNIT) << n) < used_size) n++;
    return n;
}

// One binary as the header describes it; the ends are exclusive and 64-bit so
// that nothing wraps.
struct Binary {
    const char* name;
    u32 offset, entry, load, size;
    u64 file_end() const { return u64(offset) + size; }
    u64 ram_end() const { return u64(load) + size; }
};

Binary read_binary(const std::vector<u8>& b, const char* name, u32 fields) {
    return {name, read32(b, fields), read32(b, fields + 4), read32(b, fields + 8), read32(b, fields + 12)};
}

bool fail(std::string& error, const std::string& what) {
    error = "header: " + what;
    return false;
}

bool check_title(const std::vector<u8>& b, std::string& error) {
    bool padding = false;
    for (u32 i = 0; i < ROM_TITLE_SIZE; i++) {
        const u8 c = b[TITLE + i];
        if (c == 0) {
            padding = true;
        } else if (padding) {
            return fail(error, "title byte " + std::to_string(i) + " is " + hex(c) + " after the 0 padding");
        } else if (c < 0x20 || c > 0x7E || (c >= 'a' && c <= 'z')) {
            return fail(error, "title byte " + std::to_string(i) + " is " + hex(c) + ", not upper-case ASCII");
        }
    }
    return true;
}

// The ROM offset: past the header's block and the secure area, where a boot
// through the BIOS would skip or decrypt it, and on the alignment.
bool check_offset(const Binary& bin, RomLayout layout, std::string& error) {
    const std::string field = std::string(bin.name) + " ROM offset " + hex(bin.offset);
    const LayoutRule rule = layout == RomLayout::BiosBoot ? BIOS_BOOT_LAYOUT : DIRECT_BOOT_LAYOUT;
    if (bin.offset < rule.start)
        return fail(error, field + (layout == RomLayout::BiosBoot ? " lies below " + hex(rule.start) + " (the header and the secure area)"
                                                                   : " lies inside the header"));
    if (bin.offset % rule.align) return fail(error, field + " is not a multiple of " + hex(rule.align));
    return true;
}

// Size, load address and entry point against one memory area [start, end).
bool check_placement(const Binary& bin, u32 start, u32 end, std::string& error) {
    const std::string name = bin.name;
    if (bin.size == 0) return fail(error, name + " size is 0");
    if (bin.size > end - start) return fail(error, name + " size " + hex(bin.size) + " exceeds " + hex(end - start));
    if (bin.ram_end() > end)
        return fail(error, name + " load address " + hex(bin.load) + " + size " + hex(bin.size) + " ends past " + hex(end));
    const u32 entry = bin.entry & ~1u;   // bit 0 selects Thumb state
    if (entry < bin.load || entry >= bin.ram_end())
        return fail(error, name + " entry " + hex(bin.entry) + " lies outside its binary " + hex(bin.load) + "-" + hex(bin.ram_end() - 1));
    return true;
}

bool check_arm9(const Binary& bin, RomLayout layout, std::string& error) {
    if (layout == RomLayout::DirectBoot && bin.offset >= DIRECT_BOOT_ARM9_END)
        return fail(error, "ARM9 ROM offset " + hex(bin.offset) + " is not below " + hex(DIRECT_BOOT_ARM9_END) + " (direct-boot layout)");
    if (bin.load < ARM9_RAM_START || bin.load >= ARM9_RAM_END)
        return fail(error, "ARM9 load address " + hex(bin.load) + " is outside main RAM " + hex(ARM9_RAM_START) + "-" + hex(ARM9_RAM_END - 1));
    return check_offset(bin, layout, error) && check_placement(bin, ARM9_RAM_START, ARM9_RAM_END, error);
}

bool check_arm7(const Binary& bin, RomLayout layout, std::string& error) {
    if (!check_offset(bin, layout, error)) return false;
    if (bin.load >= ARM9_RAM_START && bin.load < ARM9_RAM_END) return check_placement(bin, ARM9_RAM_START, ARM9_RAM_END, error);
    if (bin.load >= ARM7_WRAM_START && bin.load < ARM7_WRAM_END) return check_placement(bin, ARM7_WRAM_START, ARM7_WRAM_END, error);
    return fail(error, "ARM7 load address " + hex(bin.load) + " is outside main RAM " + hex(ARM9_RAM_START) + "-" + hex(ARM9_RAM_END - 1) +
                           " and WRAM " + hex(ARM7_WRAM_START) + "-" + hex(ARM7_WRAM_END - 1));
}

bool overlap(u64 a_start, u64 a_end, u64 b_start, u64 b_end) { return a_start < b_end && b_start < a_end; }
}

u16 crc16_modbus(const u8* data, size_t size) {
    u16 crc = 0xFFFF;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? u16((crc >> 1) ^ 0xA001) : u16(crc >> 1);
    }
    return crc;
}

bool check_rom(const std::vector<u8>& image, std::string& error, RomLayout layout) {
    const u64 file_size = image.size();
    if (file_size < ROM_HEADER_SIZE)
        return fail(error, "the file has " + std::to_string(file_size) + " bytes, fewer than the header's " + hex(ROM_HEADER_SIZE));
    const u16 crc = crc16_modbus(image.data(), CRC_END);
    if (read16(image, HEADER_CRC) != crc) return fail(error, "header CRC " + hex(read16(image, HEADER_CRC)) + ", expected " + hex(crc));
    if (read16(image, LOGO_CRC_FIELD) != LOGO_CRC)
        return fail(error, "logo CRC " + hex(read16(image, LOGO_CRC_FIELD)) + ", expected " + hex(LOGO_CRC));
    if (!check_title(image, error)) return false;
    if (image[UNIT_CODE] != 0) return fail(error, "unit code " + std::to_string(image[UNIT_CODE]) + ", expected 0");
    const u64 used = read32(image, TOTAL_SIZE);
    if (used < ROM_HEADER_SIZE || used > file_size)
        return fail(error, "total used ROM size " + hex(used) + " lies outside the file of " + hex(file_size) + " bytes");
    const u32 capacity = smallest_capacity(used);
    if ((u64(CAPACITY_UNIT) << capacity) < used) return fail(error, "a used size of " + hex(used) + " bytes is too large for any capacity");
    if (image[CAPACITY] != capacity)
        return fail(error, "capacity " + std::to_string(image[CAPACITY]) + ", expected " + std::to_string(capacity) + " for a used size of " +
                               hex(used) + " bytes");
    if (file_size != u64(CAPACITY_UNIT) << capacity)
        return fail(error, "the file has " + hex(file_size) + " bytes, not the " + hex(u64(CAPACITY_UNIT) << capacity) + " its capacity gives");
    if (read32(image, HEADER_SIZE) != HEADER_SIZE_FIELD)
        return fail(error, "header size " + hex(read32(image, HEADER_SIZE)) + ", expected " + hex(HEADER_SIZE_FIELD));

    const Binary arm9 = read_binary(image, "ARM9", ARM9_FIELDS);
    const Binary arm7 = read_binary(image, "ARM7", ARM7_FIELDS);
    if (!check_arm9(arm9, layout, error) || !check_arm7(arm7, layout, error)) return false;
    for (const Binary* bin : {&arm9, &arm7})
        if (bin->file_end() > used)
            return fail(error, std::string(bin->name) + " binary " + hex(bin->offset) + "-" + hex(bin->file_end() - 1) +
                                   " runs past the used size " + hex(used));
    if (overlap(arm9.offset, arm9.file_end(), arm7.offset, arm7.file_end()))
        return fail(error, "ARM9 and ARM7 binaries overlap in the file (" + hex(arm9.offset) + "-" + hex(arm9.file_end() - 1) + " and " +
                               hex(arm7.offset) + "-" + hex(arm7.file_end() - 1) + ")");
    if (overlap(arm9.load, arm9.ram_end(), arm7.load, arm7.ram_end()))
        return fail(error, "ARM9 and ARM7 binaries overlap in memory (" + hex(arm9.load) + "-" + hex(arm9.ram_end() - 1) + " and " +
                               hex(arm7.load) + "-" + hex(arm7.ram_end() - 1) + ")");
    for (u64 at = used; at < file_size; at++)
        if (image[at] != ROM_PADDING) return fail(error, "byte " + hex(at) + " past the used size is " + hex(image[at]) + ", not the padding 0xFF");
    const std::vector<u8> arm9_bytes(image.begin() + std::ptrdiff_t(arm9.offset), image.begin() + std::ptrdiff_t(arm9.file_end()));
    return check_driver_area(arm9_bytes, error);
}

bool pack_rom(const RomParts& parts, std::vector<u8>& image, std::string& error) {
    if (parts.title.size() > ROM_TITLE_SIZE)
        return fail(error, "title \"" + shown(parts.title) + "\" is longer than " + std::to_string(ROM_TITLE_SIZE) + " characters");
    const LayoutRule rule = parts.layout == RomLayout::BiosBoot ? BIOS_BOOT_LAYOUT : DIRECT_BOOT_LAYOUT;
    const u64 arm9_offset = rule.start;
    const u64 arm7_offset = (arm9_offset + parts.arm9.size() + rule.align - 1) / rule.align * rule.align;
    const u64 used = arm7_offset + parts.arm7.size();
    const u32 capacity = smallest_capacity(used);
    if ((u64(CAPACITY_UNIT) << capacity) < used) return fail(error, "the binaries make a ROM of " + hex(used) + " bytes, beyond any capacity");

    std::vector<u8> rom(u64(CAPACITY_UNIT) << capacity, 0);
    std::fill(rom.begin() + std::ptrdiff_t(used), rom.end(), ROM_PADDING);
    for (size_t i = 0; i < parts.title.size(); i++) rom[TITLE + i] = u8(parts.title[i]);
    rom[CAPACITY] = u8(capacity);
    const auto put_binary = [&](u32 fields, u64 offset, const std::vector<u8>& bytes, u32 entry, u32 load) {
        write32(rom, fields, u32(offset));
        write32(rom, fields + 4, entry);
        write32(rom, fields + 8, load);
        write32(rom, fields + 12, u32(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), rom.begin() + std::ptrdiff_t(offset));
    };
    put_binary(ARM9_FIELDS, arm9_offset, parts.arm9, parts.arm9_entry, parts.arm9_load);
    put_binary(ARM7_FIELDS, arm7_offset, parts.arm7, parts.arm7_entry, parts.arm7_load);
    write32(rom, TOTAL_SIZE, u32(used));
    write32(rom, HEADER_SIZE, HEADER_SIZE_FIELD);
    write16(rom, LOGO_CRC_FIELD, LOGO_CRC);
    write16(rom, HEADER_CRC, crc16_modbus(rom.data(), CRC_END));
    if (!check_rom(rom, error, parts.layout)) return false;
    image = std::move(rom);
    return true;
}

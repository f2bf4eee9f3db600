// The ROM packer: the header it writes, the read-back check against damaged
// images, and the command line that never leaves a bad or partial ROM behind.
#include <filesystem>
#include <functional>

#include "tests/support.h"
#include "tests/tool_support.h"
#include "tools/ndsrom/rom.h"
#include "tools/ndsrom/tools.h"

namespace {
u32 field32(const std::vector<u8>& b, u32 at) { return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24; }
void set32(std::vector<u8>& b, u32 at, u32 v) {
    for (u32 i = 0; i < 4; i++) b[at + i] = u8(v >> (8 * i));
}
void reseal(std::vector<u8>& b) {
    const u16 crc = crc16_modbus(b.data(), 0x15E);
    b[0x15E] = u8(crc);
    b[0x15F] = u8(crc >> 8);
}

std::vector<u8> pattern(size_t size, u8 seed) {
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; i++) bytes[i] = u8(seed + i * 7);
    return bytes;
}

RomParts small_parts(size_t arm9_size = 1000, size_t arm7_size = 120) {
    RomParts parts;
    parts.title = "BLOCKWORLD";
    parts.arm9 = pattern(arm9_size, 1);
    parts.arm7 = pattern(arm7_size, 2);
    parts.arm9_load = parts.arm9_entry = 0x02000000;
    parts.arm7_load = parts.arm7_entry = 0x03800000;
    return parts;
}

std::vector<u8> packed(const RomParts& parts) {
    std::vector<u8> image;
    std::string error;
    EXPECT_TRUE(pack_rom(parts, image, error)) << error;
    return image;
}
}

TEST(RomPacker, HeaderCrcIsModbus) {
    const std::string check = "123456789";
    EXPECT_EQ(crc16_modbus(reinterpret_cast<const u8*>(check.data()), check.size()), 0x4B37);
}

TEST(RomPacker, LaysOutHeaderAndBinaries) {
    const RomParts parts = small_parts();
    const std::vector<u8> rom = packed(parts);
    ASSERT_EQ(rom.size(), 0x20000u);   // ARM9 at 0x8000, ARM7 at the next 0x1000 boundary, padded to 128 KB

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rom.data()), 12), std::string("BLOCKWORLD\0\0", 12));
    EXPECT_EQ(rom[0x012], 0);   // unit code
    EXPECT_EQ(rom[0x014], 0);   // 128 KB holds the used part
    const u32 expected[] = {0x8000, 0x02000000, 0x02000000, 1000, 0x9000, 0x03800000, 0x03800000, 120};
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(field32(rom, 0x20 + 4 * i), expected[i]) << "field at " << 0x20 + 4 * i;
    EXPECT_EQ(field32(rom, 0x80), 0x9000u + 120);
    EXPECT_EQ(field32(rom, 0x84), 0x4000u);
    EXPECT_EQ(rom[0x15C] | rom[0x15D] << 8, 0xCF56);
    EXPECT_EQ(rom[0x15E] | rom[0x15F] << 8, crc16_modbus(rom.data(), 0x15E));
    EXPECT_TRUE(std::equal(parts.arm9.begin(), parts.arm9.end(), rom.begin() + 0x8000));
    EXPECT_TRUE(std::equal(parts.arm7.begin(), parts.arm7.end(), rom.begin() + 0x9000));
    for (u32 at : {0x0Cu, 0x40u, 0xC0u, 0x160u, 0x1FFu, 0x4000u, 0x7FFFu, 0x8000u + 1000, 0x8FFFu}) EXPECT_EQ(rom[at], 0) << "byte " << at;
    for (u32 at : {0x9000u + 120, 0x1FFFFu}) EXPECT_EQ(rom[at], 0xFF) << "byte " << at;

    std::string error;
    EXPECT_TRUE(check_rom(rom, error)) << error;
}

// The direct-boot layout, for loaders that patch a card driver only into a ROM
// whose ARM9 binary lies below the secure area; each layout's check refuses
// the other's image.
TEST(RomPacker, DirectBootLayout) {
    RomParts parts = small_parts();
    parts.layout = RomLayout::DirectBoot;
    const std::vector<u8> rom = packed(parts);
    ASSERT_EQ(rom.size(), 0x20000u);
    EXPECT_EQ(field32(rom, 0x20), 0x200u);
    EXPECT_EQ(field32(rom, 0x30), 0x600u);
    EXPECT_EQ(field32(rom, 0x80), 0x600u + 120);
    EXPECT_TRUE(std::equal(parts.arm9.begin(), parts.arm9.end(), rom.begin() + 0x200));
    std::string error;
    EXPECT_FALSE(check_rom(rom, error));
    EXPECT_EQ(error, "header: ARM9 ROM offset 0x200 lies below 0x8000 (the header and the secure area)");
    EXPECT_FALSE(check_rom(packed(small_parts()), error, RomLayout::DirectBoot));
    EXPECT_EQ(error, "header: ARM9 ROM offset 0x8000 is not below 0x4000 (direct-boot layout)");
}

TEST(RomPacker, CapacityIsTheSmallestThatHoldsTheFile) {
    struct Case {
        size_t arm9, arm7;
        u8 capacity;
    };
    // The ARM7 binary starts at 0x1F000 after an ARM9 binary of 0x16E01 bytes.
    for (const Case& c : {Case{0x16E01, 0x1000, 0}, Case{0x16E01, 0x1001, 1}, Case{0x40000, 16, 2},
                          Case{0x3BFE00, 0x7E00, 5}}) {
        const std::vector<u8> rom = packed(small_parts(c.arm9, c.arm7));
        EXPECT_EQ(rom[0x14], c.capacity) << "used size " << field32(rom, 0x80);
        EXPECT_EQ(rom.size(), size_t(0x20000) << c.capacity);
    }
}

TEST(RomPacker, CheckNamesTheDamagedField) {
    struct Damage {
        const char* what;
        std::function<void(std::vector<u8>&)> damage;
        bool reseal;   // recompute the header CRC, so that the field itself is caught
        const char* error;   // the message, or its start where it names computed values
    };
    const std::vector<Damage> damages = {
        {"header CRC", [](auto& b) { b[0x15E] ^= 1; }, false, "header: header CRC"},
        {"a field without a new CRC", [](auto& b) { b[0x2C] ^= 4; }, false, "header: header CRC"},
        {"logo CRC", [](auto& b) { b[0x15C] = 0; }, true, "header: logo CRC 0xCF00, expected 0xCF56"},
        {"title case", [](auto& b) { b[1] = 'l'; }, true, "header: title byte 1 is 0x6C, not upper-case ASCII"},
        {"title padding", [](auto& b) { b[11] = 'X'; }, true, "header: title byte 11 is 0x58 after the 0 padding"},
        {"unit code", [](auto& b) { b[0x12] = 2; }, true, "header: unit code 2, expected 0"},
        {"capacity", [](auto& b) { b[0x14] = 3; }, true, "header: capacity 3, expected 0 for a used size of 0x9078 bytes"},
        {"total size past the file", [](auto& b) { set32(b, 0x80, 0x20001); }, true, "header: total used ROM size 0x20001 lies outside the file of 0x20000 bytes"},
        {"total size short of the ARM7 binary", [](auto& b) { set32(b, 0x80, 0x9000); }, true, "header: ARM7 binary 0x9000-0x9077 runs past the used size 0x9000"},
        {"file cut short", [](auto& b) { b.resize(b.size() - 8); }, true, "header: the file has 0x1FFF8 bytes, not the 0x20000 its capacity gives"},
        {"file not padded", [](auto& b) { b.resize(0x9078); }, true, "header: the file has 0x9078 bytes, not the 0x20000 its capacity gives"},
        {"padding", [](auto& b) { b[0x1FFFF] = 0; }, true, "header: byte 0x1FFFF past the used size is 0x0, not the padding 0xFF"},
        {"file shorter than a header", [](auto& b) { b.resize(0x100); }, false, "header: the file has 256 bytes, fewer than the header's 0x200"},
        {"header size", [](auto& b) { set32(b, 0x84, 0x200); }, true, "header: header size 0x200, expected 0x4000"},
        {"ARM9 offset in the header", [](auto& b) { set32(b, 0x20, 0); }, true, "header: ARM9 ROM offset 0x0 lies below 0x8000 (the header and the secure area)"},
        {"ARM9 offset where the BIOS skips", [](auto& b) { set32(b, 0x20, 0x1000); }, true, "header: ARM9 ROM offset 0x1000 lies below 0x8000 (the header and the secure area)"},
        {"ARM9 offset in the secure area", [](auto& b) { set32(b, 0x20, 0x7000); }, true, "header: ARM9 ROM offset 0x7000 lies below 0x8000 (the header and the secure area)"},
        {"ARM9 offset unaligned", [](auto& b) { set32(b, 0x20, 0x8200); }, true, "header: ARM9 ROM offset 0x8200 is not a multiple of 0x1000"},
        {"ARM7 offset in the header", [](auto& b) { set32(b, 0x30, 0x200); }, true, "header: ARM7 ROM offset 0x200 lies below 0x8000 (the header and the secure area)"},
        {"ARM7 offset in the secure area", [](auto& b) { set32(b, 0x30, 0x6000); }, true, "header: ARM7 ROM offset 0x6000 lies below 0x8000 (the header and the secure area)"},
        {"ARM7 offset unaligned", [](auto& b) { set32(b, 0x30, 0x9800); }, true, "header: ARM7 ROM offset 0x9800 is not a multiple of 0x1000"},
        {"ARM9 size 0", [](auto& b) { set32(b, 0x2C, 0); }, true, "header: ARM9 size is 0"},
        {"ARM9 size", [](auto& b) { set32(b, 0x2C, 0x3C0000); }, true, "header: ARM9 size 0x3C0000 exceeds 0x3BFE00"},
        {"ARM7 size in WRAM", [](auto& b) { set32(b, 0x3C, 0x10000); }, true, "header: ARM7 size 0x10000 exceeds 0xFE00"},
        {"ARM7 end past WRAM", [](auto& b) { set32(b, 0x38, 0x03807E00 - 100); set32(b, 0x34, 0x03807E00 - 100); }, true,
         "header: ARM7 load address 0x3807D9C + size 0x78 ends past 0x3807E00"},
        {"ARM9 load address", [](auto& b) { set32(b, 0x28, 0x01FFFC00); }, true, "header: ARM9 load address 0x1FFFC00 is outside main RAM 0x2000000-0x23BFDFF"},
        {"ARM7 load address", [](auto& b) { set32(b, 0x38, 0x06000000); }, true,
         "header: ARM7 load address 0x6000000 is outside main RAM 0x2000000-0x23BFDFF and WRAM 0x37F8000-0x3807DFF"},
        {"ARM9 entry", [](auto& b) { set32(b, 0x24, 0x02000000 + 1000); }, true, "header: ARM9 entry 0x20003E8 lies outside its binary 0x2000000-0x20003E7"},
        {"ARM9 past the end", [](auto& b) { set32(b, 0x2C, 0x2000); }, true, "header: ARM9 binary 0x8000-0x9FFF runs past the used size 0x9078"},
        {"ARM7 past the end", [](auto& b) { set32(b, 0x30, 0xA000); }, true, "header: ARM7 binary 0xA000-0xA077 runs past the used size 0x9078"},
        {"overlap in the file", [](auto& b) { set32(b, 0x30, 0x8000); }, true, "header: ARM9 and ARM7 binaries overlap in the file (0x8000-0x83E7 and 0x8000-0x8077)"},
        {"overlap in memory", [](auto& b) { set32(b, 0x38, 0x02000100); set32(b, 0x34, 0x02000100); }, true,
         "header: ARM9 and ARM7 binaries overlap in memory (0x2000000-0x20003E7 and 0x2000100-0x2000177)"},
    };
    const std::vector<u8> good = packed(small_parts());
    for (const Damage& d : damages) {
        std::vector<u8> rom = good;
        d.damage(rom);
        if (d.reseal) reseal(rom);
        std::string error;
        EXPECT_FALSE(check_rom(rom, error)) << d.what;
        EXPECT_TRUE(error.starts_with(d.error)) << d.what << ": " << error;
    }
}

TEST(RomPacker, AcceptsWhatTheHardwareAllows) {
    struct Case {
        const char* what;
        u32 arm7_load, arm7_entry;
    };
    // The second CPU's binary in main RAM after the first's, at the start of
    // the shared WRAM, and with a Thumb entry point.
    for (const Case& c : {Case{"main RAM", 0x02300000, 0x02300000}, Case{"shared WRAM", 0x037F8000, 0x037F8010},
                          Case{"Thumb entry", 0x03800000, 0x03800001}}) {
        RomParts parts = small_parts();
        parts.arm7_load = c.arm7_load;
        parts.arm7_entry = c.arm7_entry;
        std::vector<u8> image;
        std::string error;
        EXPECT_TRUE(pack_rom(parts, image, error)) << c.what << ": " << error;
    }
}

// The card-driver area a loader patches: found once, on a word boundary, with
// at least 32 KB of room inside the binary. A binary without one is a program
// without a card.
TEST(RomPacker, CardDriverArea) {
    const u8 signature[12] = {0xED, 0xA5, 0x8D, 0xBF, 0x20, 0x43, 0x68, 0x69, 0x73, 0x68, 0x6D, 0x00};
    const auto area_at = [&](std::vector<u8>& bin, size_t at, u8 room_log2) {
        std::copy(std::begin(signature), std::end(signature), bin.begin() + std::ptrdiff_t(at));
        if (at + 0x0F < bin.size()) bin[at + 0x0F] = room_log2;
    };
    struct Case {
        const char* what;
        size_t size;                                   // of the ARM9 binary
        std::vector<std::pair<size_t, u8>> areas;      // offset, log2 of the room
        const char* error;                             // null: accepted
    };
    const std::vector<Case> cases = {
        {"no area", 0x9000, {}, nullptr},
        {"32 KB", 0x9000, {{0x80, 15}}, nullptr},
        {"64 KB", 0x10080, {{0x80, 16}}, nullptr},
        {"16 KB", 0x9000, {{0x80, 14}}, "ARM9 card-driver area at 0x80 reserves 16 KB (log2 14), under 32 KB"},
        {"2 KB", 0x9000, {{0x80, 11}}, "ARM9 card-driver area at 0x80 reserves 2 KB (log2 11), under 32 KB"},
        {"two signatures", 0x12000, {{0x80, 15}, {0x9000, 15}},
         "ARM9 binary holds 2 card-driver signatures (at 0x80 and 0x9000), but a loader patches only the first"},
        {"off a word boundary", 0x9000, {{0x82, 15}}, "ARM9 card-driver area at 0x82 is not on a 4-byte boundary"},
        {"room past the binary", 0x8000, {{0x80, 15}}, "ARM9 card-driver area at 0x80 reserves 2^15 bytes, past the end of the binary at 0x8000"},
        {"cut off", 0x84, {{0x78, 15}}, "ARM9 card-driver area at 0x78 is cut off by the end of the binary"},
    };
    for (const Case& c : cases) {
        RomParts parts = small_parts(c.size);
        for (const auto& [at, log2] : c.areas) area_at(parts.arm9, at, log2);
        std::vector<u8> image;
        std::string error;
        EXPECT_EQ(pack_rom(parts, image, error), c.error == nullptr) << c.what << ": " << error;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
}

TEST(RomPacker, RefusesToPackWhatFailsTheCheck) {
    std::vector<u8> image = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(pack_rom(small_parts(0x3C0000), image, error));
    EXPECT_EQ(error, "header: ARM9 size 0x3C0000 exceeds 0x3BFE00");
    EXPECT_EQ(image, (std::vector<u8>{1, 2, 3}));

    RomParts long_title = small_parts();
    long_title.title = "BLOCKWORLDDEMO";
    EXPECT_FALSE(pack_rom(long_title, image, error));
    EXPECT_EQ(error, "header: title \"BLOCKWORLDDEMO\" is longer than 12 characters");
}

class NdspackCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        write_bytes(dir + "/arm9.bin", pattern(1000, 1));
        write_bytes(dir + "/arm7.bin", pattern(120, 2));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static void write_bytes(const std::string& path, const std::vector<u8>& bytes) { write_file(path, std::string(bytes.begin(), bytes.end())); }
    ToolRun pack(const std::string& arm9, const std::string& out, const std::string& arm9_load = "0x02000000") {
        return run_tool(ndspack_main, {"--title", "BLOCKWORLD", "--arm9", arm9, "--arm9-load", arm9_load, "--arm9-entry", arm9_load,
                                       "--arm7", dir + "/arm7.bin", "--arm7-load", "0x03800000", "--arm7-entry", "0x03800000", "-o", out});
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir;
};

TEST_F(NdspackCommand, WritesTheRomAndSaysHowLarge) {
    const ToolRun run = pack(dir + "/arm9.bin", dir + "/out.nds");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ndspack: " + dir + "/out.nds: 131072 bytes\n");
    const std::string rom = read_file(dir + "/out.nds");
    std::string error;
    EXPECT_TRUE(check_rom(std::vector<u8>(rom.begin(), rom.end()), error)) << error;
    EXPECT_EQ(std::filesystem::status(dir + "/out.nds").permissions() & std::filesystem::perms::owner_read, std::filesystem::perms::owner_read);
}

TEST_F(NdspackCommand, FailureLeavesNothingBehind) {
    write_bytes(dir + "/big.bin", std::vector<u8>(0x3C0000, 0));
    write_file(dir + "/old.nds", "the previous ROM");
    struct Case {
        std::string arm9, out, load;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {dir + "/big.bin", dir + "/old.nds", "0x02000000", 1, "ndspack: header: ARM9 size 0x3C0000 exceeds 0x3BFE00\n"},
        {dir + "/arm9.bin", dir + "/old.nds", "0x02400000", 1, "ndspack: header: ARM9 load address 0x2400000 is outside main RAM 0x2000000-0x23BFDFF\n"},
        {dir + "/missing.bin", dir + "/old.nds", "0x02000000", 2, "ndspack: " + dir + "/missing.bin: cannot read the ARM9 binary: No such file or directory\n"},
        {dir, dir + "/old.nds", "0x02000000", 2, "ndspack: " + dir + ": cannot read the ARM9 binary: it is a folder\n"},
        {dir + "/arm9.bin", dir + "/old.nds", "2000000x", 2, "ndspack: --arm9-load 2000000x: expected a 32-bit address such as 0x02000000\n"},
        {dir + "/arm9.bin", dir + "/old.nds", "0x100000000", 2, "ndspack: --arm9-load 0x100000000: expected a 32-bit address such as 0x02000000\n"},
        {dir + "/arm9.bin", dir + "/no/such/dir/out.nds", "0x02000000", 1, "ndspack: " + dir + "/no/such/dir/out.nds: cannot write: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = pack(c.arm9, c.out, c.load);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(read_file(dir + "/old.nds"), "the previous ROM");
        EXPECT_EQ(files(), (std::vector<std::string>{"arm7.bin", "arm9.bin", "big.bin", "old.nds"})) << c.message;
    }
}

TEST_F(NdspackCommand, RefusesASmallCardDriverArea) {
    std::vector<u8> arm9 = pattern(0x9000, 1);
    const u8 signature[12] = {0xED, 0xA5, 0x8D, 0xBF, 0x20, 0x43, 0x68, 0x69, 0x73, 0x68, 0x6D, 0x00};
    std::copy(std::begin(signature), std::end(signature), arm9.begin() + 0x100);
    arm9[0x10F] = 14;
    write_bytes(dir + "/arm9.bin", arm9);
    const ToolRun run = pack(dir + "/arm9.bin", dir + "/out.nds");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ndspack: ARM9 card-driver area at 0x100 reserves 16 KB (log2 14), under 32 KB\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.nds"));
}

TEST_F(NdspackCommand, MissingOptionIsAUsageError) {
    const ToolRun run = run_tool(ndspack_main, {"--title", "BLOCKWORLD", "--arm9", dir + "/arm9.bin"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(line_count(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("ndspack: "), std::string::npos);
}

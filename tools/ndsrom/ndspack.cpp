// ndspack.cpp: the ROM packer's command line. Exit status: 0 written, 1 the
// image fails its own check or cannot be written (or the run fails otherwise,
// e.g. out of memory), 2 a usage error or an unreadable input. Each binary is
// read whole, up to the handheld's 4 MB of main RAM, the most either CPU can
// load (the ARM7 may load into main RAM too); the header check then holds it to
// the part its CPU may use.
#include <cstdio>

#include "platform/pc/host_io/report.h"
#include "tools/ndsrom/command_line.h"
#include "tools/ndsrom/rom.h"
#include "tools/ndsrom/tool_files.h"
#include "tools/ndsrom/tools.h"

namespace {
constexpr size_t BINARY_MAX = 4 * MEGABYTE;

int pack(int argc, char** argv) {
    std::string arm9_path, arm7_path, out_path;
    std::string addresses[4];   // ARM9 load, ARM9 entry, ARM7 load, ARM7 entry
    RomParts parts;
    CLI::App app{"ndspack: packs the main CPU's (ARM9) and the second CPU's (ARM7) raw binaries into a ROM image "
                 "that an emulator or a flash card boots directly"};
    app.add_option("--title", parts.title, "Title, at most 12 upper-case ASCII characters")->required();
    app.add_option("--arm9", arm9_path, "The ARM9 binary (objcopy -O binary), at most 4 MB")->required()->option_text("FILE");
    app.add_option("--arm9-load", addresses[0], "Its load address")->required()->option_text("ADDRESS");
    app.add_option("--arm9-entry", addresses[1], "Its entry address")->required()->option_text("ADDRESS");
    app.add_option("--arm7", arm7_path, "The ARM7 binary, at most 4 MB")->required()->option_text("FILE");
    app.add_option("--arm7-load", addresses[2], "Its load address")->required()->option_text("ADDRESS");
    app.add_option("--arm7-entry", addresses[3], "Its entry address")->required()->option_text("ADDRESS");
    app.add_option("-o,--output", out_path, "The ROM image to write")->required()->option_text("FILE");
    bool direct_boot = false;
    app.add_flag("--direct-boot", direct_boot,
                 "The ARM9 binary at 0x200, for loaders that patch a card driver only below the secure area; "
                 "a boot through the BIOS cannot start it (default: both binaries at 0x8000 and above)");
    if (const int status = parse_command_line(app, argc, argv, "ndspack"); status >= 0) return status;

    u32* const targets[4] = {&parts.arm9_load, &parts.arm9_entry, &parts.arm7_load, &parts.arm7_entry};
    const char* const names[4] = {"--arm9-load", "--arm9-entry", "--arm7-load", "--arm7-entry"};
    for (int i = 0; i < 4; i++) {
        if (!parse_u32(addresses[i], *targets[i])) {
            complain("ndspack", std::string(names[i]) + " " + shown(addresses[i]) + ": expected a 32-bit address such as 0x02000000");
            return 2;
        }
    }
    if (direct_boot) parts.layout = RomLayout::DirectBoot;
    std::string error;
    if (!read_input(arm9_path, "ARM9 binary", BINARY_MAX, parts.arm9, error) ||
        !read_input(arm7_path, "ARM7 binary", BINARY_MAX, parts.arm7, error)) {
        complain("ndspack", error);
        return 2;
    }
    std::vector<u8> image;
    if (!pack_rom(parts, image, error) || !write_whole_output(out_path, std::string(image.begin(), image.end()), error)) {
        complain("ndspack", error);
        return 1;
    }
    std::printf("ndspack: %s: %zu bytes\n", shown(out_path).c_str(), image.size());
    return 0;
}
}

int ndspack_main(int argc, char** argv) { return guarded_run("ndspack", 1, pack, argc, argv); }

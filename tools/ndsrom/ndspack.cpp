// ndspack.cpp: the ROM packer's command line. Exit status: 0 written, 1 the
// image fails its own check or cannot be written, 2 a usage error or an
// unreadable input.
#include <cstdio>

#include "tools/ndsrom/command_line.h"
#include "tools/ndsrom/tool_files.h"
#include "tools/ndsrom/rom.h"
#include "tools/ndsrom/tools.h"

int ndspack_main(int argc, char** argv) {
    std::string arm9_path, arm7_path, out_path;
    std::string addresses[4];   // ARM9 load, ARM9 entry, ARM7 load, ARM7 entry
    RomParts parts;
    CLI::App app{"ndspack: packs the main CPU's (ARM9) and the second CPU's (ARM7) raw binaries into a ROM image "
                 "that an emulator or a flash card boots directly"};
    app.add_option("--title", parts.title, "Title, at most 12 upper-case ASCII characters")->required();
    app.add_option("--arm9", arm9_path, "The ARM9 binary (objcopy -O binary)")->required()->option_text("FILE");
    app.add_option("--arm9-load", addresses[0], "Its load address")->required()->option_text("ADDRESS");
    app.add_option("--arm9-entry", addresses[1], "Its entry address")->required()->option_text("ADDRESS");
    app.add_option("--arm7", arm7_path, "The ARM7 binary")->required()->option_text("FILE");
    app.add_option("--arm7-load", addresses[2], "Its load address")->required()->option_text("ADDRESS");
    app.add_option("--arm7-entry", addresses[3], "Its entry address")->required()->option_text("ADDRESS");
    app.add_option("-o,--output", out_path, "The ROM image to write")->required()->option_text("FILE");
    if (const int status = parse_command_line(app, argc, argv, "ndspack"); status >= 0) return status;

    u32* const targets[4] = {&parts.arm9_load, &parts.arm9_entry, &parts.arm7_load, &parts.arm7_entry};
    const char* const names[4] = {"--arm9-load", "--arm9-entry", "--arm7-load", "--arm7-entry"};
    for (int i = 0; i < 4; i++) {
        if (!parse_u32(addresses[i], *targets[i])) {
            std::fprintf(stderr, "ndspack: %s %s: expected a 32-bit address such as 0x02000000\n", names[i], addresses[i].c_str());
            return 2;
        }
    }
    std::string error;
    if (!read_whole_file(arm9_path, parts.arm9, error) || !read_whole_file(arm7_path, parts.arm7, error)) {
        std::fprintf(stderr, "ndspack: %s\n", error.c_str());
        return 2;
    }
    std::vector<u8> image;
    if (!pack_rom(parts, image, error) || !write_whole_output(out_path, std::string(image.begin(), image.end()), error)) {
        std::fprintf(stderr, "ndspack: %s\n", error.c_str());
        return 1;
    }
    std::printf("ndspack: %s: %zu bytes\n", out_path.c_str(), image.size());
    return 0;
}

// keytable.cpp: keytable SCRIPT FRAMES OUT.cpp. Exit status: 0 written, 1 the
// output cannot be written, 2 a usage error, an unreadable or bad script.
#include <cstdio>

#include "tools/ndsrom/tool_files.h"
#include "tools/ndsrom/key_table.h"
#include "tools/ndsrom/tools.h"

bool key_table_source(const KeyScript& script, const std::string& script_name, u32 passes, std::string& source, std::string& error) {
    std::string entries;
    for (const KeyRange& r : script.ranges) {
        if (r.first > 0xFFFFFFFF || r.last > 0xFFFFFFFF) {
            error = script_name + ": pass " + std::to_string(r.last) + " does not fit 32 bits";
            return false;
        }
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s{%u, %u, 0x%03X}", entries.empty() ? "" : ", ", u32(r.first), u32(r.last), r.mask);
        entries += entry;
    }
    if (entries.empty()) entries = "{1, 0, 0}";   // a range that ends before it starts matches nothing
    source = "// generated from " + script_name + " by keytable; do not edit\n"
             "#include \"platform/nds/scripted_keys.h\"\n"
             "const ScriptedKeys scripted_keys[] = {" + entries + "};\n"
             "const u32 scripted_keys_count = " + std::to_string(script.ranges.size()) + ";\n"
             "const u32 scripted_passes = " + std::to_string(passes) + ";\n";
    return true;
}

int keytable_main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "keytable: usage: keytable SCRIPT FRAMES OUT.cpp\n");
        return 2;
    }
    const std::string script_path = argv[1], frames_text = argv[2], out_path = argv[3];
    u32 frames = 0;
    const bool decimal = !frames_text.empty() && frames_text.find_first_not_of("0123456789") == std::string::npos;
    if (!decimal || !parse_u32(frames_text, frames) || frames == 0) {
        std::fprintf(stderr, "keytable: FRAMES '%s' is not a whole number from 1 to 4294967295\n", frames_text.c_str());
        return 2;
    }
    KeyScript script;
    std::string error, source;
    if (!load_key_script(script_path, script, error) || !key_table_source(script, script_path, frames, source, error)) {
        std::fprintf(stderr, "keytable: %s\n", error.c_str());
        return 2;
    }
    if (!write_whole_output(out_path, source, error)) {
        std::fprintf(stderr, "keytable: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

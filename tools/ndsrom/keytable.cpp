// keytable.cpp: keytable SCRIPT FRAMES OUT.cpp. Exit status: 0 written, 1 the
// output cannot be written (or the run fails otherwise, e.g. out of memory), 2
// a usage error, an unreadable or bad script. The script is read whole, up to
// 1 MB, as the front ends read theirs.
#include <algorithm>
#include <cstdio>

#include "platform/pc/frontend/line_file.h"
#include "platform/pc/host_io/report.h"
#include "tools/ndsrom/command_line.h"
#include "tools/ndsrom/key_table.h"
#include "tools/ndsrom/tool_files.h"
#include "tools/ndsrom/tools.h"

namespace {
constexpr u64 PASS_MAX = 0xFFFFFFFF;   // the handheld counts passes in 32 bits

int make_table(int argc, char** argv) {
    if (argc != 4) {
        complain("keytable", "usage: keytable SCRIPT FRAMES OUT.cpp");
        return 2;
    }
    const std::string script_path = argv[1], frames_text = argv[2], out_path = argv[3];
    u64 frames = 0;
    if (!parse_whole(frames_text, PASS_MAX, frames) || frames == 0) {
        complain("keytable", "FRAMES '" + shown(frames_text) + "' is not a whole number from 1 to 4294967295");
        return 2;
    }
    KeyScript script;
    std::vector<u8> bytes;
    std::string error, source;
    if (!read_input(script_path, "key script", LINE_FILE_MAX, bytes, error) ||
        !parse_key_script(std::string(bytes.begin(), bytes.end()), script_path, script, error) ||
        !key_table_source(script, script_path, u32(frames), source, error)) {
        complain("keytable", error);
        return 2;
    }
    if (!write_whole_output(out_path, source, error)) {
        complain("keytable", error);
        return 1;
    }
    return 0;
}
}

bool key_table_source(const KeyScript& script, const std::string& script_name, u32 passes, std::string& source, std::string& error) {
    std::string entries;
    for (const KeyRange& r : script.ranges) {
        if (r.last > PASS_MAX) {   // first <= last: the whole range is checked
            error = shown(script_name) + ": pass " + std::to_string(std::max(r.first, PASS_MAX + 1)) + " does not fit 32 bits";
            return false;
        }
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s{%u, %u, 0x%03X}", entries.empty() ? "" : ", ", u32(r.first), u32(r.last), r.mask);
        entries += entry;
    }
    if (entries.empty()) entries = "{1, 0, 0}";   // a range that ends before it starts matches nothing
    source = "// generated from " + shown(script_name) + " by keytable; do not edit\n"
             "#include \"platform/nds/scripted_keys.h\"\n"
             "const ScriptedKeys scripted_keys[] = {" + entries + "};\n"
             "const u32 scripted_keys_count = " + std::to_string(script.ranges.size()) + ";\n"
             "const u32 scripted_passes = " + std::to_string(passes) + ";\n";
    return true;
}

int keytable_main(int argc, char** argv) { return guarded_run("keytable", 1, make_table, argc, argv); }

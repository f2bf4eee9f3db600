// keytable: a key script as the handheld build's table, and the inputs it refuses.
#include <filesystem>

#include "tests/support.h"
#include "tests/tool_support.h"
#include "tools/ndsrom/key_table.h"
#include "tools/ndsrom/tools.h"

TEST(KeyTable, ScriptBecomesATable) {
    struct Case {
        const char* script;
        const char* entries;
        int count;
    };
    for (const Case& c : {Case{"# L then R\n0-59 L\n60-149 R+A\n200 START\n", "{0, 59, 0x200}, {60, 149, 0x101}, {200, 200, 0x008}", 3},
                          Case{"# nothing pressed\n", "{1, 0, 0}", 0},
                          Case{"4294967295 X\n", "{4294967295, 4294967295, 0x400}", 1},
                          Case{"4294967000-4294967295 X\n", "{4294967000, 4294967295, 0x400}", 1}}) {
        KeyScript script;
        std::string error, source;
        ASSERT_TRUE(parse_key_script(c.script, "views/keys.txt", script, error)) << error;
        ASSERT_TRUE(key_table_source(script, "views/keys.txt", 150, source, error)) << error;
        EXPECT_EQ(source, std::string("// generated from views/keys.txt by keytable; do not edit\n"
                                      "#include \"platform/nds/scripted_keys.h\"\n"
                                      "const ScriptedKeys scripted_keys[] = {") +
                              c.entries + "};\nconst u32 scripted_keys_count = " + std::to_string(c.count) +
                              ";\nconst u32 scripted_passes = 150;\n");
    }
}

TEST(KeyTable, CommandWritesTheTableOrNothing) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/keys.txt", "0-59 L\n");
    write_file(dir + "/far.txt", "4294967296 L\n");
    write_file(dir + "/far_end.txt", "0-59 L\n4294967000-4294967296 R\n");
    write_file(dir + "/far_start.txt", "4294967296-4294967300 R\n");
    write_file(dir + "/bad.txt", "0-59 L\n10 JUMP\n");
    write_file(dir + "/old.cpp", "previous table");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{dir + "/keys.txt", "0", dir + "/old.cpp"}, 2, "keytable: FRAMES '0' is not a whole number from 1 to 4294967295\n"},
        {{dir + "/keys.txt", "-5", dir + "/old.cpp"}, 2, "keytable: FRAMES '-5' is not a whole number from 1 to 4294967295\n"},
        {{dir + "/keys.txt", "0x10", dir + "/old.cpp"}, 2, "keytable: FRAMES '0x10' is not a whole number from 1 to 4294967295\n"},
        {{dir + "/keys.txt", "4294967296", dir + "/old.cpp"}, 2, "keytable: FRAMES '4294967296' is not a whole number from 1 to 4294967295\n"},
        {{dir + "/far.txt", "150", dir + "/old.cpp"}, 2, "keytable: " + dir + "/far.txt: pass 4294967296 does not fit 32 bits\n"},
        {{dir + "/far_end.txt", "150", dir + "/old.cpp"}, 2, "keytable: " + dir + "/far_end.txt: pass 4294967296 does not fit 32 bits\n"},
        {{dir + "/far_start.txt", "150", dir + "/old.cpp"}, 2, "keytable: " + dir + "/far_start.txt: pass 4294967296 does not fit 32 bits\n"},
        {{dir + "/bad.txt", "150", dir + "/old.cpp"}, 2, "keytable: " + dir + "/bad.txt:2: unknown button 'JUMP' (buttons: A B SELECT START RIGHT LEFT UP DOWN R L X Y)\n"},
        {{dir + "/none.txt", "150", dir + "/old.cpp"}, 2, "keytable: " + dir + "/none.txt: cannot read the key script: No such file or directory\n"},
        {{dir + "/keys.txt", "150"}, 2, "keytable: usage: keytable SCRIPT FRAMES OUT.cpp\n"},
        {{dir + "/keys.txt", "150", dir + "/no/dir/out.cpp"}, 1, "keytable: " + dir + "/no/dir/out.cpp: cannot write: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(keytable_main, c.args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(read_file(dir + "/old.cpp"), "previous table");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 6) << c.message;
    }

    const ToolRun run = run_tool(keytable_main, {dir + "/keys.txt", "150", dir + "/old.cpp"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(read_file(dir + "/old.cpp").find("{0, 59, 0x200}"), std::string::npos);
    std::filesystem::remove_all(dir);
}

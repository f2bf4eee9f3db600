// The start-up from whatever a flash card's menu left: the reset puts back
// every register the machine holds, and a run that starts after the menu's
// leftovers draws and saves what a run from power-on does.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/leftover_state.h"
#include "platform/pc/frontend/session.h"
#include "platform/pc/host.h"
#include "platform/platform.h"
#include "tests/support.h"

int blockworld_main();

namespace {
constexpr u32 EXMEMCNT = 0x04000204;

class CleanStart : public MachineTest {};

// Runs the demo in a child process (a session's program thread never ends)
// for 150 passes of the START script, the menu's state left first or not.
int run_demo(const std::string& dir, bool after_menu) {
    std::filesystem::create_directories(dir + "/card");
    const pid_t pid = fork();
    if (pid == 0) {
        SessionConfig config;
        config.frames = 150;
        config.card_dir = dir + "/card";
        config.png_dir = dir + "/png";
        config.echo = false;
        std::string error;
        if (!load_key_script(std::string(BLOCKWORLD_SOURCE_DIR) + "/tests/rom/start.keys", config.keys, error)) _exit(90);
        if (after_menu) host_set_before_start_up(leave_menu_state);
        _exit(run_session(config, blockworld_main));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

// Each held register set to a menu's value comes back to its power-on value,
// but for the slots, which only a card driver's start takes back (one slot).
TEST_F(CleanStart, TheResetPutsBackEveryHeldRegister) {
    for (const HeldRegister& r : HELD_REGISTERS) {
        if (r.width == 1)
            bus_write8(r.addr, 0x83);
        else
            bus_write16(r.addr, 0x5A5A);
    }
    bus_write16(0x04000008, 0x5A5A);   // BG0CNT of both engines, held by the 2D engines themselves
    bus_write16(0x04001008, 0x5A5A);
    initSystem();
    for (u32 i = 0; i < HELD_COUNT; i++) {
        const HeldRegister& r = HELD_REGISTERS[i];
        const u16 expected = r.addr == EXMEMCNT ? 0x5A5A : r.power_on;
        EXPECT_EQ(machine->held.value[i], expected) << std::hex << "register 0x" << r.addr;
    }
    EXPECT_EQ(machine->video.bg0cnt_a, 0);
    EXPECT_EQ(machine->video.bg0cnt_b, 0);
}

// The leftovers show on the machine (both screens faded to black), so a reset
// that missed them would show in the run below.
TEST_F(CleanStart, TheMenusFadeShowsUntilTheReset) {
    initSystem();
    videoSetModeSub(MODE_0_2D);
    BG_PALETTE_SUB[0] = 0x7FFF;
    leave_menu_state();
    Screen top, bottom;
    machine->compose_screens(top, bottom);
    EXPECT_EQ(bottom[100][100], 0) << "engine B's white backdrop, faded to black";
    EXPECT_EQ(top[100][100], 0) << "engine A's white (display off), faded to black";
    EXPECT_EQ(machine->held.read(EXMEMCNT, 2) & 0x0880, 0x0880);
}

TEST(CleanStartRun, AfterAMenuTheDemoDrawsAndSavesWhatItDoesFromPowerOn) {
    const std::string dir = make_temp_dir();
    ASSERT_EQ(run_demo(dir + "/clean", false), 0);
    ASSERT_EQ(run_demo(dir + "/menu", true), 0);
    for (const char* file : {"png/top.png", "png/bottom.png", "card/shot.bmp"}) {
        const std::string clean = read_file(dir + "/clean/" + file);
        EXPECT_FALSE(clean.empty()) << file;
        EXPECT_TRUE(clean == read_file(dir + "/menu/" + file)) << file << " differs after the menu's leftovers";
    }
    std::filesystem::remove_all(dir);
}

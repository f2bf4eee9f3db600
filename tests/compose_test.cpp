// The two 2D engines' pictures and which screen shows which.
#include "platform/pc/host.h"
#include "platform/platform.h"
#include "tests/support.h"

class Compose : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        host_set_console_echo(false);
        REG_POWCNT1 = 0x820F;
        videoSetMode(MODE_0_3D);
        videoSetModeSub(MODE_0_2D | DISPLAY_BG0_ACTIVE);
        vramSetMainBanks(VRAM_A_TEXTURE, VRAM_B_LCD, VRAM_C_SUB_BG, VRAM_D_LCD);
        REG_BG0CNT_SUB = 0x1F00;
        BG_PALETTE_SUB[255] = 0x7FFF;
        consoleInitDefault(reinterpret_cast<u16*>(SCREEN_BASE_BLOCK_SUB(31)), reinterpret_cast<u16*>(CHAR_BASE_BLOCK_SUB(0)), 16);
        REG_CLEAR_COLOR = 0x3F1F7E10;   // the 3D rear plane: light blue
        REG_CLEAR_DEPTH = 0x7FFF;
    }
    Screen top{}, bottom{};
};

TEST_F(Compose, ConsoleTextIsWhiteOnBlackAndThe3DPictureIsOnTop) {
    iprintf("8");
    machine->compose_screens(top, bottom);
    EXPECT_EQ(top[0][0], 0x7E10) << "the rear plane, to five bits";
    int white = 0, black = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) (bottom[y][x] == 0x7FFF ? white : black) += 1;
    EXPECT_GT(white, 8);
    EXPECT_EQ(white + black, 64) << "only white and black";
    EXPECT_EQ(bottom[100][100], 0) << "the backdrop, sub palette entry 0";
}

TEST_F(Compose, ScreensFollowTheSwapBitAndTheDisplayModes) {
    struct Case { const char* name; u16 powcnt; u32 dispcnt_a, dispcnt_b; u16 top, bottom; };
    const Case cases[] = {
        {"engine A on top", 0x820F, MODE_0_3D, MODE_0_2D | DISPLAY_BG0_ACTIVE, 0x7E10, 0},
        {"engine A below", 0x020F, MODE_0_3D, MODE_0_2D | DISPLAY_BG0_ACTIVE, 0, 0x7E10},
        {"display mode 0 is white", 0x820F, 0, 0, 0x7FFF, 0x7FFF},
        {"BG0 not 3D shows A's backdrop", 0x820F, 0x10100, MODE_0_2D, 0x001F, 0},
        {"LCDs off", 0x8206, MODE_0_3D, MODE_0_2D, 0, 0},
    };
    bus_write16(0x05000000, 0x001F);   // engine A's backdrop: red
    for (const Case& c : cases) {
        REG_POWCNT1 = c.powcnt;
        REG_DISPCNT = c.dispcnt_a;
        REG_DISPCNT_SUB = c.dispcnt_b;
        machine->compose_screens(top, bottom);
        EXPECT_EQ(top[150][200], c.top) << c.name;
        EXPECT_EQ(bottom[150][200], c.bottom) << c.name;
    }
}

// The two 2D engines' pictures and which screen shows which.
#include <cstring>

#include "platform/pc/host.h"
#include "platform/platform.h"
#include "source/gl/videogl.h"
#include "source/main.h"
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

// The 3D picture is drawn again only when what shapes it changes; engine A's
// picture follows it and the backdrop; a frame that changes nothing shows the
// same pictures.
TEST_F(Compose, PicturesAreReusedOnlyWhileNothingThatShapesThemChanges) {
    glInit();
    glEnable(GL_ANTIALIAS);
    glViewport(0, 0, 255, 191);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(70, 256.0f / 192.0f, 0.1f, 100);
    glMatrixMode(GL_MODELVIEW);
    glPolyFmt(POLY_ALPHA(31) | POLY_CULL_NONE | POLY_LIGHTS_012);
    LoadWorld();
    lookX = lookY = 0;
    angle = 90;
    struct Step { const char* name; void (*change)(); };
    const Step steps[] = {
        {"the start view", [] {}},
        {"the same view again", [] {}},
        {"the camera turned", [] { angle = 91; }},
        {"a new rear plane colour", [] { REG_CLEAR_COLOR = 0x3F1F001F; }},
        {"anti-aliasing off", [] { REG_DISP3DCNT &= u16(~GL_ANTIALIAS); }},
        {"anti-aliasing on", [] { glEnable(GL_ANTIALIAS); }},
        {"a near rear plane", [] { REG_CLEAR_DEPTH = 0x0100; }},
        {"a clear rear plane", [] { REG_CLEAR_COLOR = 0x0000001F; }},
        {"a new backdrop", [] { bus_write16(0x05000000, 0x03E0); }},
        {"the same again", [] {}},
    };
    static Pixel3D expected[SCREEN_H][SCREEN_W];
    for (const Step& step : steps) {
        step.change();
        glColor3f(0.5f, 0.5f, 0.5f);
        DrawGLScene();
        glFlush(0);
        machine->stall(1);
        machine->compose_screens(top, bottom);
        render_frame(machine->gx.displayed(), machine->gx.regs, expected);
        EXPECT_EQ(std::memcmp(machine->picture_3d(), expected, sizeof expected), 0) << step.name;
        const u16 backdrop = machine->vram.palette[0][0] & 0x7FFF;
        int wrong = 0;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++) {
                const Pixel3D& p = expected[y][x];
                wrong += top[y][x] != (p.a ? u16(p.r >> 1 | (p.g >> 1) << 5 | (p.b >> 1) << 10) : backdrop);
            }
        EXPECT_EQ(wrong, 0) << step.name << ": engine A's pixels unlike the 3D picture";
    }
}

// A front end that keeps its own two screens has only the screens whose inputs
// changed composed again, and what it keeps always equals a fresh composition.
TEST_F(Compose, OnlyScreensWhoseInputsChangedAreComposedAgain) {
    glInit();
    glViewport(0, 0, 255, 191);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(70, 256.0f / 192.0f, 0.1f, 100);
    glMatrixMode(GL_MODELVIEW);
    glPolyFmt(POLY_ALPHA(31) | POLY_CULL_NONE | POLY_LIGHTS_012);
    LoadWorld();
    lookX = lookY = 0;
    angle = 90;
    struct Step { const char* name; void (*change)(); u32 written; };
    const Step steps[] = {
        {"the first frame", [] {}, 3},
        {"the same frame", [] {}, 0},
        {"the camera turned", [] { angle = 91; }, 1},
        {"a console line", [] { iprintf("60\n"); }, 3},
        {"the screens swapped", [] { REG_POWCNT1 = 0x020F; }, 3},
        {"engine A in display mode 0", [] { REG_DISPCNT = 0; }, 2},
        {"the same again", [] {}, 0},
        {"the LCDs off", [] { REG_POWCNT1 = 0x0206; }, 3},
        {"still off", [] {}, 0},
    };
    Screen kept_top{}, kept_bottom{};
    for (const Step& step : steps) {
        step.change();
        glColor3f(0.5f, 0.5f, 0.5f);
        DrawGLScene();
        glFlush(0);
        machine->stall(1);
        EXPECT_EQ(machine->compose_changed_screens(kept_top, kept_bottom), step.written) << step.name;
        machine->compose_screens(top, bottom);
        EXPECT_EQ(std::memcmp(kept_top, top, sizeof top), 0) << step.name << ": the top screen";
        EXPECT_EQ(std::memcmp(kept_bottom, bottom, sizeof bottom), 0) << step.name << ": the bottom screen";
    }
}

// main.cpp: the block-world demo. Start-up, the frame loop, the buttons, the
// frame-rate counter, the world grid and the drawing of the grid.
#include "source/main.h"

#include <cmath>

#include "platform/gl_state.h"
#include "platform/platform.h"
#include "source/gl/videogl.h"

WorldGrid carte;
int32 lookX = 0;
int32 lookY = 0;
int32 angle = 90;
volatile int compteur = 0;
volatile int Vbl_compteur = 0;
volatile int FPS = 0;

static const char* const SCREENSHOT_NAME = "shot.bmp";

// A checkerboard of 2 x 2 patches, the patch at the origin raised to height 2.
void LoadWorld() {
    carte.sX = 20;
    carte.sY = 20;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            carte.map[y][x] = ((y / 2 + x / 2) % 2 == 0) ? 2 : 0;
}

// Runs at every vertical blank: each 60th blank takes the passes counted
// since the last one as the frame rate.
void Vbl_func() {
    if (Vbl_compteur == 60) {
        FPS = compteur;
        Vbl_compteur = 0;
        compteur = 0;
    }
    Vbl_compteur = Vbl_compteur + 1;
}

static void corner(float r, float g, float b, v16 x, v16 y, v16 z) {
    glColor3f(r, g, b);
    glVertex3v16(x, y, z);
}

// Four corners red, blue, green, white.
static void quad(const v16 v[4][3]) {
    corner(1, 0, 0, v[0][0], v[0][1], v[0][2]);
    corner(0, 0, 1, v[1][0], v[1][1], v[1][2]);
    corner(0, 1, 0, v[2][0], v[2][1], v[2][2]);
    corner(1, 1, 1, v[3][0], v[3][1], v[3][2]);
}

// One cell in unit-cell coordinates: its top at height h and, when raised, four walls.
static void draw_cell(u8 cell) {
    const v16 h = v16fromfloat(float(cell));
    const v16 o = v16fromfloat(1.0f);
    const v16 top[4][3] = {{0, h, o}, {o, h, o}, {o, h, 0}, {0, h, 0}};
    const v16 walls[4][4][3] = {
        {{0, h, 0}, {o, h, 0}, {o, 0, 0}, {0, 0, 0}},   // Z = 0
        {{0, h, o}, {0, h, 0}, {0, 0, 0}, {0, 0, o}},   // X = 0
        {{o, h, o}, {0, h, o}, {0, 0, o}, {o, 0, o}},   // Z = 1
        {{o, h, 0}, {o, h, o}, {o, 0, o}, {o, 0, 0}},   // X = 1
    };
    glBegin(GL_QUADS);
    quad(top);
    if (cell != 0)
        for (const auto& wall : walls) quad(wall);
    glEnd();
}

// The camera orbits the target 4 units out and 10 up; then the grid is sent
// cell by cell, the model-view matrix moving one unit after each cell and back
// to the start of the next row after each row.
int DrawGLScene() {
    glLoadIdentity();

    double r = double(angle) * 0.017453292519943295;
    f32 c = f32fromfloat(float(std::cos(r)));
    f32 s = f32fromfloat(float(std::sin(r)));
    f32 eyex = f32(u32(lookX) + (u32(c) << 2));
    f32 eyez = f32(u32(lookY) + (u32(s) << 2));
    gluLookAtf32(eyex, 40960, eyez, lookX, 0, lookY, 0, 4096, 0);

    for (u8 y = 0; carte.sY > y; y++) {
        for (u8 x = 0; carte.sX > x; x++) {
            draw_cell(carte.map[y][x]);
            glTranslatef(1, 0, 0);
        }
        for (u8 i = 0; i < u8(carte.sX / 7); i++) glTranslatef(-7, 0, 0);
        glTranslatef(-float(carte.sX % 7), 0, 1);
    }
    return 1;
}

int main() {
    powerON(POWER_LCD | POWER_2D_A | POWER_MATRIX | POWER_3D_CORE | POWER_2D_B);
    videoSetMode(MODE_0_3D);
    videoSetModeSub(MODE_0_2D | DISPLAY_BG0_ACTIVE);
    vramSetMainBanks(VRAM_A_TEXTURE, VRAM_B_LCD, VRAM_C_SUB_BG, VRAM_D_LCD);

    irqInit();
    irqSet(IRQ_VBLANK, Vbl_func);
    irqEnable(IRQ_VBLANK);

    // White text on black: the console draws in palette entry 255.
    REG_BG0CNT_SUB = BG_32x32 | BG_COLOR_16 | BG_MAP_BASE(31) | BG_TILE_BASE(0);
    BG_PALETTE_SUB[255] = RGB15(31, 31, 31);
    consoleInitDefault(reinterpret_cast<u16*>(SCREEN_BASE_BLOCK_SUB(31)),
                       reinterpret_cast<u16*>(CHAR_BASE_BLOCK_SUB(0)), 16);

    glInit();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ANTIALIAS);
    glClearColor(16, 16, 31, 31);   // light blue, opaque
    glClearPolyID(63);
    glClearDepth(0x7FFF);           // behind everything
    glViewport(0, 0, 255, 191);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(70, 256.0f / 192.0f, 0.1f, 100);   // half angle: step 49 of the tangent table
    glMatrixMode(GL_MODELVIEW);

    glPolyFmt(POLY_ALPHA(31) | POLY_CULL_NONE | POLY_LIGHTS_012);

    LoadWorld();

    while (true) {
        glColor3f(0.5f, 0.5f, 0.5f);   // grey, never seen: every vertex sets its own colour
        DrawGLScene();
        glFlush(0);
        swiWaitForVBlank();

        if (compteur == 0) iprintf("%d\n", FPS);
        // The handler may reset compteur at any blank: hold it off so the reset is never lost.
        REG_IME = IME_DISABLE;
        compteur = compteur + 1;
        REG_IME = IME_ENABLE;

        scanKeys();
        if (keysDown() & KEY_START) screenshot(SCREENSHOT_NAME);

        // Moves wrap at the ends of the 32-bit range.
        if ((keysHeld() & KEY_UP) || (keysHeld() & KEY_X)) lookY = int32(u32(lookY) - 512);
        if ((keysHeld() & KEY_DOWN) || (keysHeld() & KEY_B)) lookY = int32(u32(lookY) + 512);
        if ((keysHeld() & KEY_LEFT) || (keysHeld() & KEY_Y)) lookX = int32(u32(lookX) - 512);
        if ((keysHeld() & KEY_RIGHT) || (keysHeld() & KEY_A)) lookX = int32(u32(lookX) + 512);
        if (keysHeld() & KEY_L) {
            angle = angle + 1;
            if (angle > 360) angle = 0;
        }
        if (keysHeld() & KEY_R) {
            angle = angle - 1;
            if (angle < 0) angle = 360;
        }
    }
}

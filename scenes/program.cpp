// program.cpp: the scene program's main and its drawing (program.h).
//
// Every vertex is sent as VTX_16 (0, 0, 0) under a projection matrix whose
// last row is the vertex's clip coordinates (the position matrix is the
// identity): the clip matrix's last row is then exactly (X, Y, Z, W), so each
// vertex gets its own W. Matrix commands between BEGIN_VTXS and END_VTXS are
// allowed on the hardware (skinned models restore matrices between vertices).
#include "scenes/program.h"

#include "platform/gl_state.h"
#include "platform/platform.h"
#include "source/gl/videogl.h"

volatile SceneRun scene_run = {{'S', 'C', 'E', 'N', 'E', 'R', 'U', 'N'}, 1, 200, 4, 10};
volatile u32 scenes_sent = 0;

namespace {
constexpr u16 DISP3DCNT_ANTIALIAS = 1u << 4;

TestScene scene;   // one scene at a time, in static storage

void send_vertex(const SceneVertex& v) {
    REG_COLOR = v.color;
    for (int i = 0; i < 12; i++) REG_MTX_LOAD_4x4 = 0;   // rows 0-2 zero
    REG_MTX_LOAD_4x4 = u32(v.x);                          // row 3: the point itself
    REG_MTX_LOAD_4x4 = u32(v.y);
    REG_MTX_LOAD_4x4 = u32(v.z);
    REG_MTX_LOAD_4x4 = u32(v.w);
    glVertex3v16(0, 0, 0);
}
}

void scene_draw(const TestScene& s) {
    REG_DISP3DCNT = s.antialias ? DISP3DCNT_ANTIALIAS : 0;
    REG_CLEAR_COLOR = s.clear_color;
    REG_CLEAR_DEPTH = s.clear_depth;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    for (u32 i = 0; i < s.count; i++) {
        const ScenePolygon& p = s.polys[i];
        glPolyFmt(p.attr);
        glBegin(p.count == 4 ? GL_QUADS : GL_TRIANGLES);
        for (u32 j = 0; j < p.count; j++) send_vertex(p.v[j]);
        glEnd();
    }
    glFlush(0);
}

int main() {
    powerON(POWER_LCD | POWER_2D_A | POWER_MATRIX | POWER_3D_CORE | POWER_2D_B);
    videoSetMode(MODE_0_3D);
    videoSetModeSub(MODE_0_2D | DISPLAY_BG0_ACTIVE);
    vramSetMainBanks(VRAM_A_LCD, VRAM_B_LCD, VRAM_C_SUB_BG, VRAM_D_LCD);

    irqInit();
    irqSet(IRQ_VBLANK, nullptr);
    irqEnable(IRQ_VBLANK);

    REG_BG0CNT_SUB = BG_32x32 | BG_COLOR_16 | BG_MAP_BASE(31) | BG_TILE_BASE(0);
    BG_PALETTE_SUB[255] = RGB15(31, 31, 31);
    consoleInitDefault(reinterpret_cast<u16*>(SCREEN_BASE_BLOCK_SUB(31)),
                       reinterpret_cast<u16*>(CHAR_BASE_BLOCK_SUB(0)), 16);

    glInit();
    glViewport(0, 0, 255, 191);

    const u32 first = scene_run.seed, count = scene_run.count;
    const u32 hold = scene_run.hold ? scene_run.hold : 1;
    for (u32 i = 0; i < scene_run.lead_in; i++) swiWaitForVBlank();
    for (u32 k = 0; k < count; k++) {
        const u32 seed = first + k;
        scene_generate(seed, scene);
        scene_draw(scene);
        scenes_sent = k + 1;
        swiWaitForVBlank();   // the swap: the scene shows from the next frame on
        // Printed now, the line shows from that frame too (printed before the
        // swap it would show a frame before the scene).
        iprintf("seed %lu\n", static_cast<unsigned long>(seed));
        for (u32 i = 1; i < hold; i++) swiWaitForVBlank();
    }
    for (;;) swiWaitForVBlank();
}

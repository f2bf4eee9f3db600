// The words each 3D operation sends, at its port, in order.
#include "platform/gl_state.h"
#include "source/gl/videogl.h"
#include "tests/support.h"

namespace {
// These are the port addresses expected in the recorded writes. Each test runs an operation,
// drains the record with take_writes or take_words, and compares exact words, so an extra, missing
// or reordered write fails as surely as a wrong value.
constexpr u32 MTX_MODE = 0x04000440, MTX_IDENTITY = 0x04000454, MTX_MULT_4x4 = 0x04000460, MTX_TRANS = 0x04000470,
              COLOR = 0x04000480, VTX_16 = 0x0400048C, POLYGON_ATTR = 0x040004A4, BEGIN_VTXS = 0x04000500,
              END_VTXS = 0x04000504, SWAP_BUFFERS = 0x04000540, VIEWPORT = 0x04000580, DISP3DCNT = 0x04000060,
              CLEAR_COLOR = 0x04000350, CLEAR_DEPTH = 0x04000354;
}

class GlOps : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        glInit();
        // Drains the words glInit sent, so each test's first take_writes holds only its own
        // operations.
        take_writes();
    }
};

TEST_F(GlOps, EachOperationSendsItsWords) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*op)();
        std::vector<Write3d> words;
    };
    // Coordinates carry 12 fraction bits, so 1.0 is 0x1000. A vertex packs y above x in its first
    // word and z in the second, 16 bits each, and values outside -8 to just under 8 wrap: 8.0
    // becomes 0x8000, which reads as -8, and -8.5 becomes 0x7800, or 7.5. Translations use a full
    // 32-bit word per axis. Colours scale to 0-31 and truncate: 0.5 gives 15.5, then 15 in each
    // field, hence 0x3DEF.
    const Case cases[] = {
        {"glVertex3f(0, 2, 1)", [] { glVertex3f(0.0f, 2.0f, 1.0f); }, {{VTX_16, 0x20000000}, {VTX_16, 0x00001000}}},
        {"glVertex3f(1, 2, 0)", [] { glVertex3f(1.0f, 2.0f, 0.0f); }, {{VTX_16, 0x20001000}, {VTX_16, 0}}},
        {"glVertex3f(-1, 2, -0.5)", [] { glVertex3f(-1.0f, 2.0f, -0.5f); }, {{VTX_16, 0x2000F000}, {VTX_16, 0x0000F800}}},
        {"glVertex3f(8, -8.5, 0)", [] { glVertex3f(8.0f, -8.5f, 0.0f); }, {{VTX_16, 0x78008000}, {VTX_16, 0}}},
        {"glTranslatef(-7, 0, 0)", [] { glTranslatef(-7, 0, 0); }, {{MTX_TRANS, 0xFFFF9000}, {MTX_TRANS, 0}, {MTX_TRANS, 0}}},
        {"glTranslatef(1, 0, 0)", [] { glTranslatef(1, 0, 0); }, {{MTX_TRANS, 0x1000}, {MTX_TRANS, 0}, {MTX_TRANS, 0}}},
        {"glTranslatef(-6, 0, 1)", [] { glTranslatef(-6, 0, 1); }, {{MTX_TRANS, 0xFFFFA000}, {MTX_TRANS, 0}, {MTX_TRANS, 0x1000}}},
        {"glColor3f(1, 0, 0)", [] { glColor3f(1, 0, 0); }, {{COLOR, 0x001F}}},
        {"glColor3f(0, 1, 0)", [] { glColor3f(0, 1, 0); }, {{COLOR, 0x03E0}}},
        {"glColor3f(0, 0, 1)", [] { glColor3f(0, 0, 1); }, {{COLOR, 0x7C00}}},
        {"glColor3f(1, 1, 1)", [] { glColor3f(1, 1, 1); }, {{COLOR, 0x7FFF}}},
        {"glColor3f(0.5 grey)", [] { glColor3f(0.5f, 0.5f, 0.5f); }, {{COLOR, 0x3DEF}}},
        {"glViewport(0, 0, 255, 191)", [] { glViewport(0, 0, 255, 191); }, {{VIEWPORT, 0xBFFF0000}}},
        {"glLoadIdentity()", [] { glLoadIdentity(); }, {{MTX_IDENTITY, 0}}},
        {"glEnd()", [] { glEnd(); }, {{END_VTXS, 0}}},
        {"glBegin(GL_QUADS)", [] { glBegin(GL_QUADS); }, {{BEGIN_VTXS, 1}}},
        {"glMatrixMode(GL_PROJECTION)", [] { glMatrixMode(GL_PROJECTION); }, {{MTX_MODE, 0}}},
        {"glMatrixMode(GL_MODELVIEW)", [] { glMatrixMode(GL_MODELVIEW); }, {{MTX_MODE, 2}}},
        {"glPolyFmt(0x1F00C7)", [] { glPolyFmt(POLY_ALPHA(31) | POLY_CULL_NONE | POLY_LIGHTS_012); }, {{POLYGON_ATTR, 0x001F00C7}}},
        {"glClearDepth(0x7FFF)", [] { glClearDepth(0x7FFF); }, {{CLEAR_DEPTH, 0x7FFF}}},
        {"glFlush(0)", [] { glFlush(0); }, {{SWAP_BUFFERS, 0}}},
    };
    for (const Case& c : cases) {
        c.op();
        // Taking the writes also empties the record, so one case's words cannot spill into the
        // next.
        EXPECT_EQ(take_writes(), c.words) << c.name;
    }
}

TEST_F(GlOps, EnableOrsIntoTheDisplayControlWord) {
    glEnable(1);
    glEnable(16);
    // The second word is 0x0011, not 0x0010: each enable adds its bit to those already set and
    // sends the whole result.
    EXPECT_EQ(take_writes(), (std::vector<Write3d>{{DISP3DCNT, 0x0001}, {DISP3DCNT, 0x0011}}));
}

TEST_F(GlOps, ClearColourAndPolygonIdShareTheCopy) {
    EXPECT_EQ(glGlob->clearColor, 0x001F0000u);
    glClearColor(16, 16, 31, 31);
    glClearPolyID(63);
    // Red 16, green 16 and blue 31 pack to 0x7E10, and alpha 31 sits at bit 16. The polygon id 63
    // goes in at bit 24, and its write must repeat the colour because both share one port word.
    EXPECT_EQ(take_writes(), (std::vector<Write3d>{{CLEAR_COLOR, 0x001F7E10}, {CLEAR_COLOR, 0x3F1F7E10}}));
    EXPECT_EQ(glGlob->clearColor, 0x3F1F7E10u);
    // Bits outside the fields survive both operations.
    glGlob->clearColor |= 0xC0E08000;
    glClearColor(1, 2, 3, 4);
    // Colour 1, 2, 3 packs to 0x0C41 and alpha 4 to 0x00040000. The id 0x3F000000 and the extra
    // bits 0xC0E08000 stay, giving 0xFFE48C41.
    EXPECT_EQ(glGlob->clearColor, 0xFFE48C41u);
}

TEST_F(GlOps, InitLeavesTheEngineReset) {
    glEnable(GL_ANTIALIAS);   // undone by the init
    glInit();
    EXPECT_EQ(glGlob, &glGlobalData);
    EXPECT_EQ(glGlob->clearColor, 0x001F0000u);
    EXPECT_EQ(glGlob->matrixMode, GL_TEXTURE);
    EXPECT_EQ(u16(REG_DISP3DCNT), 0);
    const auto writes = take_writes();
    ASSERT_FALSE(writes.empty());
    // The last matrix mode it selects is the texture matrix; it flushes once.
    u32 last_mode = 99, flushes = 0;
    // The starting 99 is no matrix mode, so an init that never selected one would fail the check
    // below.
    for (const Write3d& w : writes) {
        if (w.addr == MTX_MODE) last_mode = w.value;
        if (w.addr == SWAP_BUFFERS) flushes++;
    }
    EXPECT_EQ(last_mode, 3u);
    EXPECT_EQ(flushes, 1u);
    EXPECT_EQ(machine->gx.regs.clear_color, 0x001F0000u);
    EXPECT_EQ(machine->gx.regs.clear_depth, 0x7FFF);
}

TEST_F(GlOps, StartUpProjectionWords) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(70, 256.0f / 192.0f, 0.1f, 100);
    // These are signed words with 12 fraction bits. 0xFFFFF000 is -1.0, -4104 is about -1.002,
    // from -(far + near) / (far - near), and -818 is about -0.2, twice the near distance negated.
    // The comparison is exact, so even a change in rounding fails here.
    const std::vector<u32> expected = {4485, 0, 0, 0, 0, 5983, 0, 0, u32(-5), 0, u32(-4104), 0xFFFFF000, 0, 0, u32(-818), 0};
    EXPECT_EQ(take_words(MTX_MULT_4x4), expected);
}

// The camera matrix of every frame, built from lookX, lookY and angle.
#include <cmath>

#include "source/gl/videogl.h"
#include "source/main.h"
#include "tests/support.h"

namespace {
constexpr u32 MTX_MODE = 0x04000440, MTX_IDENTITY = 0x04000454, MTX_MULT_4x3 = 0x04000464;

std::vector<u32> words(std::initializer_list<s32> values) {
    std::vector<u32> out;
    for (s32 v : values) out.push_back(u32(v));
    return out;
}
}

class Camera : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        carte.sX = carte.sY = 0;   // the camera alone
    }
    std::vector<u32> view(int heading, int32 x = 0, int32 z = 0) {
        angle = heading;
        lookX = x;
        lookY = z;
        DrawGLScene();
        return take_words(MTX_MULT_4x3);
    }
};

TEST_F(Camera, ViewMatrixForHeadingsAndTargets) {
    struct Case { int heading; int32 x, z; std::vector<u32> values; };
    const Case cases[] = {
        {0, 0, 0, words({0, -3808, 1521, 0, 1523, 3803, -4101, 0, 0, 0, 2, -44114})},
        {30, 0, 0, words({2049, -3297, 1317, 0, 1522, 3803, -3551, -1902, 760, 5, 5, -44111})},
        {90, 0, 0, words({4101, 0, 0, 0, 1522, 3803, 0, -3807, 1521, 0, 8, -44114})},
        {180, 0, 0, words({0, 3807, -1521, 0, 1523, 3803, 4101, 0, 0, 0, -2, -44114})},
        {270, 0, 0, words({-4101, 0, 0, 0, 1522, 3803, 0, 3808, -1521, 0, 12, -44114})},
        {90, 40960, 40960, words({4101, 0, 0, 0, 1522, 3803, 0, -3807, 1521, -41010, 38078, -59324})},
    };
    for (const Case& c : cases) EXPECT_EQ(view(c.heading, c.x, c.z), c.values) << "heading " << c.heading;
}

TEST_F(Camera, ViewMatrixIsTheLookAtOfTheTargetWithinItsRounding) {
    // Targets whose x and z differ, at headings all round: the words agree with
    // the look-at worked out in double precision (is_view), and are refused as
    // the view of the target with its z replaced by its x.
    const struct { int32 x, z; } targets[] = {{10 * 4096, -20 * 4096}, {-14336, 29696}, {0, 10240}, {4096000, -4096000}};
    for (const auto& t : targets)
        for (int heading : {0, 30, 90, 135, 200, 270, 333}) {
            SCOPED_TRACE(testing::Message() << "target " << t.x << ", " << t.z << ", heading " << heading);
            const auto words = view(heading, t.x, t.z);
            EXPECT_TRUE(is_view(words, t.x, t.z, heading));
            EXPECT_FALSE(is_view(words, t.x, t.x, heading));
        }
}

TEST_F(Camera, FrameOpensWithIdentityThenModelViewThenTheMatrix) {
    angle = 90;
    lookX = lookY = 0;
    DrawGLScene();
    const auto writes = take_writes();
    ASSERT_EQ(writes.size(), 14u);
    EXPECT_EQ(writes[0], (Write3d{MTX_IDENTITY, 0}));
    EXPECT_EQ(writes[1], (Write3d{MTX_MODE, 2}));
    for (size_t i = 2; i < 14; i++) EXPECT_EQ(writes[i].addr, MTX_MULT_4x3);
}

TEST_F(Camera, HeadingSineAndCosineRoundThroughSinglePrecision) {
    // The last three values of the matrix carry c and s: check them through
    // the conversions, as the frame does.
    struct Case { int heading; f32 c, s; };
    const Case cases[] = {{0, 4096, 0},   {30, 3547, 2048}, {45, 2896, 2896}, {60, 2048, 3547}, {90, 0, 4096},
                          {100, -711, 4033}, {120, -2048, 3547}, {150, -3547, 2048}, {180, -4096, 0}, {270, 0, -4096}, {360, 4096, 0}};
    for (const Case& c : cases) {
        const double r = double(c.heading) * 0.017453292519943295;
        EXPECT_EQ(f32fromfloat(float(std::cos(r))), c.c) << c.heading;
        EXPECT_EQ(f32fromfloat(float(std::sin(r))), c.s) << c.heading;
    }
}

TEST_F(Camera, MovingTheTargetChangesOnlyTheTranslation) {
    for (int heading : {0, 37, 90, 181, 359}) {
        const auto home = view(heading);
        const auto moved = view(heading, -123456, 987654);
        for (int i = 0; i < 9; i++) EXPECT_EQ(home[i], moved[i]) << heading << " value " << i;
        EXPECT_NE(std::vector<u32>(home.begin() + 9, home.end()), std::vector<u32>(moved.begin() + 9, moved.end())) << heading;
    }
}

TEST_F(Camera, Heading360IsHeading0AndEveryHeadingIsFinite) {
    EXPECT_EQ(view(360), view(0));
    // Every whole heading gives non-zero divisors (the units would flag a zero).
    for (int heading = 0; heading <= 360; heading++) {
        view(heading);
        EXPECT_FALSE(u16(REG_DIVCNT) & 0x4000) << heading;
    }
}

TEST_F(Camera, TargetsNearTheEndsOfTheRangeWrap) {
    const auto far = view(0, 0x7FFFFFFF, -0x7FFFFFFF - 1);
    const auto home = view(0);
    for (int i = 0; i < 9; i++) EXPECT_EQ(far[i], home[i]);
}


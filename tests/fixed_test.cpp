// The fixed-point operations and their roundings; divf32 and sqrtf32 run
// through the machine's divide and square-root units.
#include "source/gl/fixed.h"
#include "tests/support.h"

using FixedPoint = MachineTest;

// Values carry 12 fraction bits, so 4096 is 1.0 and a product is divided by 4096 after
// multiplying. The negative rows tell flooring from truncation: -280 x 5461 = -1529080, which over
// 4096 is -373.3 and must give -374.
TEST_F(FixedPoint, MultiplicationRoundsTowardMinusInfinity) {
    struct Case { f32 a, b, product; };
    const Case cases[] = {
        {409, 2810, 280}, {280, 5461, 373}, {-280, 5461, -374}, {4096, 12345, 12345}, {4096, -7, -7},
        {0, 99999, 0},    {40960, 40960, 409600}, {1, 1, 0}, {-1, 1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(mulf32(c.a, c.b), c.product) << c.a << " x " << c.b;
}

// The numerator is scaled by 4096 first. -1 / 747 becomes -4096 / 747 = -5.48 and must give -5,
// where flooring as in mulf32 would give -6.
TEST_F(FixedPoint, DivisionTruncatesTowardZero) {
    struct Case { f32 num, den, quotient; };
    const Case cases[] = {
        {818, 747, 4485}, {818, 560, 5983}, {-1, 747, -5}, {1, 747, 5}, {0, 1519, 0}, {0, 560, 0},
        {410009, 409191, 4104}, {81800, 409191, 818}, {1521, 1519, 4101}, {-1521, 1519, -4101},
    };
    for (const Case& c : cases) EXPECT_EQ(divf32(c.num, c.den), c.quotient) << c.num << " / " << c.den;
}

// The root is taken of a x 4096 to keep the scale: 564 x 4096 = 2310144, whose root 1519.9 drops
// to 1519. The largest input needs a 64-bit product.
TEST_F(FixedPoint, SquareRootRoundsDown) {
    struct Case { f32 a, root; };
    const Case cases[] = {{0, 0}, {564, 1519}, {475136, 44115}, {4096, 4096}, {1, 64}, {0x7FFFFFFF, 2965820}};
    for (const Case& c : cases) EXPECT_EQ(sqrtf32(c.a), c.root) << c.a;
}

TEST_F(FixedPoint, NormalisingMayLengthen) {
    // The squared length floors to 564 and its root to 1519, so 1521 x 4096 / 1519 gives 4101,
    // slightly over 1.0.
    f32 a[3] = {1521, 0, 0};
    normalizef32(a);
    EXPECT_EQ(a[0], 4101);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[2], 0);

    f32 b[3] = {0, 40960, 16384};
    normalizef32(b);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 3803);
    EXPECT_EQ(b[2], 1521);
}

TEST_F(FixedPoint, CrossAndDotProducts) {
    const f32 up[3] = {0, 4096, 0}, forward[3] = {1521, 3803, 0};
    f32 side[3];
    crossf32(up, forward, side);
    EXPECT_EQ(side[0], 0);
    EXPECT_EQ(side[1], 0);
    EXPECT_EQ(side[2], -1521);
    const f32 eye[3] = {0, 40960, 16384};
    // Only the y term is nonzero, so the sum must equal that single product.
    EXPECT_EQ(dotf32(eye, forward), mulf32(40960, 3803));
}

// -0.17364818 x 4096 is -711.3, and flooring would give -712.
TEST(Conversions, FromFloatTruncatesTowardZero) {
    struct Case { float x; f32 value; };
    const Case cases[] = {
        {0.1f, 409}, {256.0f / 192.0f, 5461}, {100.0f, 409600}, {-0.17364818f, -711}, {-7.0f, -28672},
        {-0.5f, -2048}, {1.0f / 8192, 0}, {-1.0f / 8192, 0}, {0.99f / 4096, 0}, {-0.99f / 4096, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(f32fromfloat(c.x), c.value) << c.x;
}

// 8.0 scales to 0x8000, which wraps to the negative end, and 16.0 to 0x10000, whose low half is 0.
TEST(Conversions, V16KeepsTheLow16Bits) {
    struct Case { float x; v16 value; };
    const Case cases[] = {{1.0f, 0x1000}, {2.0f, 0x2000}, {0.0f, 0}, {-1.0f, -0x1000}, {8.0f, -0x8000}, {16.0f, 0}, {7.0f, 0x7000}};
    for (const Case& c : cases) EXPECT_EQ(v16fromfloat(c.x), c.value) << c.x;
}

TEST_F(FixedPoint, DividerUnitEdgeCases) {
    // 64/32 mode by zero: quotient against the numerator's sign, remainder the numerator.
    REG_DIVCNT = DIV_64_32;
    REG_DIV_NUMER = u64(-5);
    REG_DIV_DENOM = 0;
    EXPECT_EQ(s64(u64(REG_DIV_RESULT)), 1);
    EXPECT_EQ(s64(u64(REG_DIVREM_RESULT)), -5);
    EXPECT_TRUE(REG_DIVCNT & 0x4000);
    // 64/64 mode: the most negative numerator over -1 gives itself.
    REG_DIVCNT = 2;
    REG_DIV_NUMER = u64(1) << 63;
    REG_DIV_DENOM = u64(-1);
    EXPECT_EQ(u64(REG_DIV_RESULT), u64(1) << 63);
    // The bit set by the zero divisor must clear again, even though this quotient overflows.
    EXPECT_FALSE(REG_DIVCNT & 0x4000);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Float4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

// Every lane operation of the vector types against the scalar expression the engines' single
// samples use, bit for bit, over awkward values. This program is built twice: with the
// target's vector instructions and with the plain fallback, so both give the same bits.
namespace corvane::dsp
{
namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// Each row is four lanes.
const float rows[][4] = {
    { 0.0f, -0.0f, 1.0f, -1.0f },
    { nan, 2.5f, -inf, inf },
    { 1.0e-40f, -3.0e38f, 0.75f, nan },
    { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0000001f, 0.9999999f },
};

// Results are compared as integers because == on floats calls 0.0f and -0.0f equal and a NaN
// unequal to itself; the bits tell the zeros apart and let a matching NaN pass. Copying with
// memcpy reads the representation without breaking the aliasing rules.
std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

std::uint64_t bitsOf(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// The second operand wins whenever the comparison is false, as with the SSE max and min
// instructions, so operand order matters: (nan, 2.5f) gives 2.5f, (2.5f, nan) gives nan, and
// (0.0f, -0.0f) gives -0.0f. std::max would return the first operand in all three.
float sseMax(float a, float b) { return a > b ? a : b; }
double sseMin(double a, double b) { return a < b ? a : b; }
double sseMax(double a, double b) { return a > b ? a : b; }

TEST(Float4, EachLaneDoesWhatTheScalarExpressionDoes)
{
    // Each row meets every row, itself included, so lane i sees all 16 pairings of the values in
    // column i.
    for (const auto& ra : rows)
        for (const auto& rb : rows)
        {
            const auto a = Float4::load(ra), b = Float4::load(rb);
            float sum[4], difference[4], product[4], larger[4], magnitude[4], kept[4];
            (a + b).store(sum);
            (a - b).store(difference);
            (a * b).store(product);
            max(a, b).store(larger);
            abs(a).store(magnitude);
            keep(a, isFinite(b)).store(kept);
            for (int i = 0; i < 4; ++i)
            {
                SCOPED_TRACE("lane " + std::to_string(i) + ": " + std::to_string(ra[i]) + ", " + std::to_string(rb[i]));
                EXPECT_EQ(bitsOf(sum[i]), bitsOf(ra[i] + rb[i]));
                EXPECT_EQ(bitsOf(difference[i]), bitsOf(ra[i] - rb[i]));
                EXPECT_EQ(bitsOf(product[i]), bitsOf(ra[i] * rb[i]));
                EXPECT_EQ(bitsOf(larger[i]), bitsOf(sseMax(ra[i], rb[i])));
                EXPECT_EQ(bitsOf(magnitude[i]), bitsOf(std::fabs(ra[i])));
                // A dropped lane must be +0.0f exactly; the bit comparison would reject -0.0f.
                EXPECT_EQ(bitsOf(kept[i]), bitsOf(std::isfinite(rb[i]) ? ra[i] : 0.0f));
            }
            // all() gives one verdict for four lanes, so a single false lane decides it. A NaN
            // compares false even with itself: row 1 against row 1 expects false, row 0 against
            // row 0 true.
            bool allAtMost = true;
            for (int i = 0; i < 4; ++i)
                allAtMost = allAtMost && ra[i] <= rb[i];
            EXPECT_EQ((a <= b).all(), allAtMost);
        }
}

TEST(Float4, ReductionsKeepTheirOrder)
{
    for (const auto& r : rows)
    {
        const auto x = Float4::load(r);
        EXPECT_EQ(bitsOf(x.sumInOrder()), bitsOf(0.0f + r[0] + r[1] + r[2] + r[3]));
        // Lanes 0 and 2 are compared first, then 1 and 3, then the two winners. With a NaN the
        // pairing shows: row 1 drops its NaN in lane 0 and gives inf, while row 2 has it in lane
        // 3, always the second operand, and gives nan.
        EXPECT_EQ(bitsOf(x.largestLane()), bitsOf(sseMax(sseMax(r[0], r[2]), sseMax(r[1], r[3]))));
    }
    // Rounding differs with the order: 1e8 + 1 - 1e8 + 4 in order is 4, not 5.
    const float ordered[4] = { 1.0e8f, 1.0f, -1.0e8f, 4.0f };
    // Floats near 1e8 are 8 apart, so 1e8 + 1 rounds back to 1e8 and the 1 is lost. Adding lanes 0
    // and 2 first would cancel them and keep it, giving 5.
    EXPECT_EQ(Float4::load(ordered).sumInOrder(), 4.0f);
}

TEST(Float4, LanesMoveWhereTheySay)
{
    const float p[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    float lanes[2];
    Float4::loadTwo(p + 1).storePair(lanes, lanes + 1);
    EXPECT_EQ(lanes[0], 2.0f);
    EXPECT_EQ(lanes[1], 3.0f);
    // The two addresses are out of memory order, so one load of adjacent floats could not pass.
    const auto pair = Float4::loadPair(p + 3, p);
    EXPECT_EQ(pair.lane0(), 4.0f);
    EXPECT_EQ(pair.lane1(), 1.0f);
    EXPECT_EQ(Float4::pair(5.0f, 6.0f).sumInOrder(), 11.0f) << "lanes 2 and 3 are zero";

    float m[4][4];
    // The entries 0 to 15 are all different, so a misplaced lane cannot go unnoticed. Rows 0 and 1
    // serve again as x and y below.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = static_cast<float>(4 * i + j);
    auto a = Float4::load(m[0]), b = Float4::load(m[1]), c = Float4::load(m[2]), d = Float4::load(m[3]);
    // The four vectors are rewritten in place: a goes from {0, 1, 2, 3} to {0, 4, 8, 12}.
    transpose(a, b, c, d);
    float t[4][4];
    a.store(t[0]);
    b.store(t[1]);
    c.store(t[2]);
    d.store(t[3]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(t[i][j], m[j][i]) << i << ", " << j;

    // Halves and pairs: each case's lanes after the move, from x = {0, 1, 2, 3} and
    // y = {4, 5, 6, 7}.
    const auto x = Float4::load(m[0]), y = Float4::load(m[1]);
    // The moves run while the table is initialised; the loop after it only stores and compares,
    // and the name tells which one failed.
    const struct
    {
        const char* name;
        Float4 moved;
        float expected[4];
    } moves[] = {
        { "zipLow", zipLow(x, y), { 0.0f, 4.0f, 1.0f, 5.0f } },
        { "zipHigh", zipHigh(x, y), { 2.0f, 6.0f, 3.0f, 7.0f } },
        { "joinLows", joinLows(x, y), { 0.0f, 1.0f, 4.0f, 5.0f } },
        { "blendHalves", blendHalves(x, y), { 0.0f, 1.0f, 6.0f, 7.0f } },
        { "loadTwoAndTwo", Float4::loadTwoAndTwo(m[0] + 1, m[1] + 2), { 1.0f, 2.0f, 6.0f, 7.0f } },
    };
    for (const auto& move : moves)
    {
        float out[4];
        move.moved.store(out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], move.expected[i]) << move.name << ", lane " << i;
    }
    // The -1 entries are guards: no lane of x or y holds that value, so a store that writes too
    // far shows up.
    float low[3] = { -1.0f, -1.0f, -1.0f }, high[3] = { -1.0f, -1.0f, -1.0f };
    y.storeTwoAndTwo(low, high);
    EXPECT_TRUE(low[0] == 4.0f && low[1] == 5.0f && high[0] == 6.0f && high[1] == 7.0f);
    EXPECT_TRUE(low[2] == -1.0f && high[2] == -1.0f) << "two lanes each, nothing beyond";
    // These stores start one float in and build on the previous one: low[0] must still be the 4
    // written by storeTwoAndTwo, and high[1] and high[2] take lanes 2 and 3 of x.
    x.storeTwo(low + 1);
    x.storeHighTwo(high + 1);
    EXPECT_TRUE(low[0] == 4.0f && low[1] == 0.0f && low[2] == 1.0f && high[1] == 2.0f && high[2] == 3.0f);

    int whole[3] = { -1, -1, -1 };
    // Truncation goes towards zero, so -3.9 becomes -3 where rounding down would give -4. The
    // third int is again a guard.
    Int2::truncate(Double2::pair(2.9, -3.9)).storeTwo(whole);
    EXPECT_TRUE(whole[0] == 2 && whole[1] == -3 && whole[2] == -1);
}

TEST(Double2, EachLaneDoesWhatTheScalarExpressionDoes)
{
    // 1.0e300 is beyond the range of float and 0.1 has no exact float, so narrow() meets both
    // overflow and rounding. The two zeros test which operand min and max return on a tie.
    const double values[] = { 0.0, -0.0, 1.5, -2.75, 1.0e300, std::nan(""), 3.0e9, -7.999999999, 0.1 };
    for (double a0 : values)
        for (double b0 : values)
        {
            SCOPED_TRACE(std::to_string(a0) + ", " + std::to_string(b0));
            // Lane 1 gets values derived from lane 0 but mostly different, so swapped lanes are
            // caught: a0 = 1.5 gives a1 = -0.5, and b0 = 1.5 gives b1 = 4.5.
            const double a1 = -0.5 * a0 + 0.25, b1 = b0 * 3.0;
            const auto a = Double2::pair(a0, a1), b = Double2::pair(b0, b1);
            EXPECT_EQ(bitsOf((a + b).lane0()), bitsOf(a0 + b0));
            EXPECT_EQ(bitsOf((a - b).lane1()), bitsOf(a1 - b1));
            EXPECT_EQ(bitsOf((a * b).lane1()), bitsOf(a1 * b1));
            EXPECT_EQ(bitsOf(min(a, b).lane0()), bitsOf(sseMin(a0, b0)));
            EXPECT_EQ(bitsOf(max(a, b).lane1()), bitsOf(sseMax(a1, b1)));
            const auto narrow = a.narrow();
            EXPECT_EQ(bitsOf(narrow.lane0()), bitsOf(static_cast<float>(a0)));
            EXPECT_EQ(bitsOf(narrow.lane1()), bitsOf(static_cast<float>(a1)));
        }
}

TEST(Double2, TruncationAndWideningMatchTheCasts)
{
    // Both x and -x must fit an int once truncated, since the scalar cast is undefined outside
    // that range; 2147483647.0 is the largest whole value for which both do.
    const double values[] = { 0.0, 0.999, 1.0, 2.5, -2.5, 123456.75, -0.25, 2147483647.0 };
    for (double x : values)
    {
        SCOPED_TRACE(x);
        const auto whole = Int2::truncate(Double2::pair(x, -x));
        EXPECT_EQ(whole.lane0(), static_cast<int>(x));
        EXPECT_EQ(whole.lane1(), static_cast<int>(-x));
        EXPECT_EQ(whole.toDouble().lane1(), static_cast<double>(static_cast<int>(-x)));
        // Widening is exact, so the expected value is the already rounded float and not x:
        // 2147483647.0 becomes 2147483648.0f before it is widened.
        const auto wide = Double2::widen(Float4::pair(static_cast<float>(x), 0.1f));
        EXPECT_EQ(wide.lane0(), static_cast<double>(static_cast<float>(x)));
        EXPECT_EQ(wide.lane1(), static_cast<double>(0.1f));
    }
}
} // namespace
} // namespace corvane::dsp

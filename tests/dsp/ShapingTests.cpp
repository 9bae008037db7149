#include "dsp/Dwell.h"
#include "dsp/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane::dsp
{
namespace
{
struct MakeupCase
{
    float dwell;
    float spanDb;
    float expectedDb;
};

// 3 (1 - (1 - c)^3) - (c - 0.5) span - 2.625 + 22 max(c - 0.5, 0)^2, worked out by hand.
TEST(DwellMakeup, IsZeroAtHalfDwellWithABoostBelowAndACutAbove)
{
    const MakeupCase cases[] = {
        { 0.5f, 30.0f, 0.0f },
        { 0.0f, 30.0f, 15.0f - 2.625f },
        { 1.0f, 30.0f, 3.0f - 15.0f - 2.625f + 5.5f },
        { 0.5f, 36.0f, 0.0f },
        { 0.0f, 36.0f, 18.0f - 2.625f },
        { 1.0f, 36.0f, 3.0f - 18.0f - 2.625f + 5.5f },
        { 0.5f, 24.0f, 0.0f },
        { -0.5f, 30.0f, 15.0f - 2.625f },              // dwell is held to 0 .. 1
        { 3.0f, 30.0f, 3.0f - 15.0f - 2.625f + 5.5f }, //
        { 0.75f, 30.0f, 3.0f * (1.0f - 0.015625f) - 7.5f - 2.625f + 22.0f * 0.0625f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(dwellMakeupDb(c.dwell, c.spanDb), c.expectedDb, 1.0e-5f)
            << "dwell " << c.dwell << ", span " << c.spanDb;
}

TEST(DecibelsToGain, IsTenToTheDbOverTwentyAndZeroAtOrBelowMinusOneHundred)
{
    EXPECT_FLOAT_EQ(decibelsToGain(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(decibelsToGain(20.0f), 10.0f);
    EXPECT_FLOAT_EQ(decibelsToGain(-6.0206f), 0.5f);
    EXPECT_NEAR(decibelsToGain(-99.0f), 1.1220185e-5f, 1.0e-10f);
    EXPECT_EQ(decibelsToGain(-100.0f), 0.0f);
    EXPECT_EQ(decibelsToGain(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(decibelsToGain(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(SoftClip, IsLinearUpToOneThenATanhKneeBelowTwo)
{
    const float tanh2 = std::tanh(2.0f);
    EXPECT_EQ(softClip(1.0f), 1.0f);
    EXPECT_EQ(softClip(-1.0f), -1.0f);
    EXPECT_EQ(softClip(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(softClip(-3.0f), -(1.0f + tanh2));
    EXPECT_FLOAT_EQ(softClip(3.0f), 1.0f + tanh2);
    EXPECT_EQ(softClip(1.0e30f), 2.0f);
    EXPECT_EQ(softClip(-std::numeric_limits<float>::infinity()), -2.0f);

    // The knee joins the line with slope 1 and the curve keeps rising.
    EXPECT_NEAR((softClip(1.001f) - softClip(1.0f)) / 0.001f, 1.0f, 1.0e-3f);
    for (float x = 1.0f; x < 6.0f; x += 0.01f)
        ASSERT_LT(softClip(x), softClip(x + 0.01f)) << x;
}

// Every engine's bias: zero and slope 1 at the origin; towards +-infinity it approaches
// 1 / (1 + tanh b) and -1 / (1 - tanh b), so positive peaks saturate first.
TEST(BiasedTanh, PassesThroughZeroWithUnitSlopeAndSaturatesAsymmetrically)
{
    for (const float bias : { 0.12f, 0.08f, 0.05f, 0.04f })
    {
        const double tanhBias = std::tanh(double { bias });
        EXPECT_EQ(biasedTanh(0.0f, bias), 0.0f) << bias;
        EXPECT_NEAR((biasedTanh(1.0e-2f, bias) - biasedTanh(-1.0e-2f, bias)) / 2.0e-2f, 1.0f, 1.0e-3f) << bias;
        EXPECT_NEAR(biasedTanh(30.0f, bias), 1.0 / (1.0 + tanhBias), 1.0e-6) << bias;
        EXPECT_NEAR(biasedTanh(-30.0f, bias), -1.0 / (1.0 - tanhBias), 1.0e-6) << bias;
        EXPECT_LT(biasedTanh(2.0f, bias), -biasedTanh(-2.0f, bias)) << bias;
    }
}
} // namespace
} // namespace corvane::dsp

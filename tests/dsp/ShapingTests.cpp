// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Dwell.h"
#include "dsp/Saturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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
float floatFromBits(std::uint32_t bits)
{
    float x = 0.0f;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::int64_t orderedBits(float x)
{
    std::int32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7fffffff) : bits;
}

// The block tanh against std::tanh on a sweep of every 997th float (both signs, every range of
// its reduction, the tiny and the saturated ends, NaN, infinities), in blocks whose ends fall
// at every offset. On x86-64 Linux the C library's tanh is the one it follows: bit for bit;
// elsewhere within 2 units in the last place.
TEST(TanhBlock, MatchesTheLibraryTanhOverEveryRangeOfFloats)
{
#if defined(__x86_64__) && defined(__linux__)
    const std::int64_t tolerance = 0;
#else
    const std::int64_t tolerance = 2;
#endif
    std::vector<float> x, y;
    for (std::uint64_t bits = 0; bits < (std::uint64_t { 1 } << 32); bits += 997)
        x.push_back(floatFromBits(static_cast<std::uint32_t>(bits)));
    for (const float special : { 0.0f, -0.0f, 1.0f, -1.0f, 22.0f, -22.0f, 21.999998f })
        x.push_back(special);
    y.resize(x.size());

    int failures = 0;
    for (size_t start = 0, length = 1; start < x.size(); start += length, length = length % 13 + 1)
    {
        const int n = static_cast<int>(std::min(length, x.size() - start));
        tanhBlock(x.data() + start, y.data() + start, n);
    }
    for (size_t i = 0; i < x.size() && failures < 10; ++i)
    {
        const float expected = std::tanh(x[i]);
        if (std::isnan(expected))
        {
            if (!std::isnan(y[i]))
                ADD_FAILURE() << "tanh(" << x[i] << ") gave " << y[i] << ", not NaN", ++failures;
        }
        else if (std::llabs(orderedBits(expected) - orderedBits(y[i])) > tolerance)
        {
            ADD_FAILURE() << std::hexfloat << "tanh(" << x[i] << ") = " << expected << ", block gave " << y[i];
            ++failures;
        }
    }
}

// The float tanh against the double-precision tanh rounded to float, on the same sweep: at
// most one unit in the last place away, never further than the C library's float tanh strays
// from the same reference and off it far less often; blocks of every length give what the
// value-by-value tail gives.
TEST(TanhBlock, FloatFormIsAsCloseToTheTrueTanhAsTheLibraryTanh)
{
    std::vector<float> x;
    for (std::uint64_t bits = 0; bits < (std::uint64_t { 1 } << 32); bits += 997)
        x.push_back(floatFromBits(static_cast<std::uint32_t>(bits)));
    for (const float special : { 0.0f, -0.0f, 1.0f, -1.0f, 9.1f, -9.1f, 22.0f, 1.0e-30f, 0.3466f, 0.52f })
        x.push_back(special);
    for (const float special : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        x.push_back(special);
    std::vector<float> y(x.size()), one(x.size());
    for (size_t start = 0, length = 1; start < x.size(); start += length, length = length % 13 + 1)
        floatTanhBlock(x.data() + start, y.data() + start, static_cast<int>(std::min(length, x.size() - start)));
    for (size_t i = 0; i < x.size(); ++i)
        floatTanhBlock(x.data() + i, one.data() + i, 1);

    long long worst = 0, libraryWorst = 0;
    size_t offByOne = 0, libraryOff = 0, failures = 0;
    for (size_t i = 0; i < x.size() && failures < 10; ++i)
    {
        const auto reference = static_cast<float>(std::tanh(static_cast<double>(x[i])));
        if (std::isnan(reference))
        {
            if (!std::isnan(y[i]) || !std::isnan(one[i]))
                ADD_FAILURE() << "tanh(" << x[i] << ") gave " << y[i] << " and " << one[i] << ", not NaN", ++failures;
            continue;
        }
        if (orderedBits(y[i]) != orderedBits(one[i]) || std::signbit(y[i]) != std::signbit(reference))
            ADD_FAILURE() << std::hexfloat << "tanh(" << x[i] << "): block " << y[i] << ", alone " << one[i], ++failures;
        const long long error = std::llabs(orderedBits(y[i]) - orderedBits(reference));
        worst = std::max(worst, error);
        offByOne += error > 0 ? 1 : 0;
        const long long libraryError = std::llabs(orderedBits(std::tanh(x[i])) - orderedBits(reference));
        libraryWorst = std::max(libraryWorst, libraryError);
        libraryOff += libraryError > 0 ? 1 : 0;
    }
    EXPECT_LE(worst, 1);
    EXPECT_LE(worst, std::max(libraryWorst, 1LL));
    // Measured: 0.15 % of the values off by one unit, the library's tanh 2.8 % by up to two.
    EXPECT_LT(offByOne, libraryOff / 4) << offByOne << " and " << libraryOff << " of " << x.size();
}

TEST(TanhBlock, BiasedFormRunsInPlaceAsTheSampleBySampleOne)
{
    for (const float bias : { 0.12f, 0.08f })
    {
        std::vector<float> x;
        for (int i = -300; i <= 300; ++i)
            x.push_back(0.1f * static_cast<float>(i) + 0.0137f);
        auto y = x;
        biasedTanhBlock(y.data(), static_cast<int>(y.size()), bias);
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(y[i], biasedTanh(x[i], bias), 2.0e-7f * (1.0f + std::fabs(y[i]))) << x[i];
    }
}
} // namespace
} // namespace corvane::dsp

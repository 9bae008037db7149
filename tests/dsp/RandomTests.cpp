// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/ModulatorBank.h"
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::dsp
{
namespace
{
// (state * 25214903917 + 11) mod 2^48 computed in 24-bit limbs, so it shares no
// arithmetic with the generator under test.
std::uint64_t nextStateByLimbs(std::uint64_t state)
{
    constexpr std::uint64_t limb = 1u << 24;
    constexpr std::uint64_t multiplierHigh = 25214903917ULL / limb;
    constexpr std::uint64_t multiplierLow = 25214903917ULL % limb;
    const std::uint64_t high = state / limb;
    const std::uint64_t low = state % limb;
    const std::uint64_t cross = (low * multiplierHigh + high * multiplierLow) % limb;
    return (low * multiplierLow + cross * limb + 11) % (limb * limb);
}

TEST(RandomLcg, ReproducesTheFortyEightBitGenerator)
{
    for (const std::uint64_t seed : { 0ULL, 1ULL, 23314ULL, 18961ULL, 0xFFFFFFFFFFFFULL, 0x123456789ABCDEFULL })
    {
        RandomLcg random(seed);
        std::uint64_t state = seed % (1ULL << 48);
        for (int n = 0; n < 1000; ++n)
        {
            state = nextStateByLimbs(state);
            const double expected = static_cast<double>(state >> 16) / 4294967296.0;
            const double value = random.next();
            ASSERT_EQ(value, expected) << "seed " << seed << ", output " << n;
            ASSERT_GE(value, 0.0);
            ASSERT_LT(value, 1.0);
        }
    }
}

// java.util.Random runs the same generator; it scrambles its seed with the multiplier and
// returns the upper 32 state bits as a signed int. new Random(42).nextInt() and
// new Random(0).nextInt() are widely quoted.
TEST(RandomLcg, MatchesJavaUtilRandom)
{
    constexpr std::uint64_t javaScramble = 25214903917ULL;
    const auto firstJavaInt = [&](std::uint64_t javaSeed) {
        RandomLcg random(javaSeed ^ javaScramble);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(random.next() * 4294967296.0));
    };
    EXPECT_EQ(firstJavaInt(42), -1170105035);
    EXPECT_EQ(firstJavaInt(0), -1155484576);
}

TEST(RandomLcg, SignedOutputIsTwiceTheUnitOutputMinusOne)
{
    RandomLcg a(777), b(777);
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ(a.nextSigned(), 2.0 * b.next() - 1.0);
}

struct LfoCase
{
    double baseSeconds;
    double spanSeconds;
    double speed;
    double sampleRate;
};

class RandomSegmentLfoTest : public ::testing::TestWithParam<LfoCase>
{
};

// Segments last base .. base + span seconds (divided by the speed); the value stays in
// [-1, 1] and never jumps: its slope is at most pi/2 times the segment's swing over its
// length.
TEST_P(RandomSegmentLfoTest, SegmentsHaveTheirLawsLengthsAndTheValueGlidesSmoothly)
{
    const auto [baseSeconds, spanSeconds, speed, sampleRate] = GetParam();
    const SegmentLaw law { baseSeconds, spanSeconds, sampleRate };
    RandomLcg random(23314);
    RandomSegmentLfo lfo;
    lfo.increment = law.drawIncrement(random);

    const double shortest = baseSeconds * sampleRate / speed;
    const double longest = (baseSeconds + spanSeconds) * sampleRate / speed;
    const double maxStep = 3.141592653589793 / 2.0 * 2.0 / shortest;
    double previousValue = lfo.value();
    int lastWrap = -1;
    int wraps = 0;
    for (int n = 0; n < static_cast<int>(20.0 * sampleRate); ++n)
    {
        const double phaseBefore = lfo.phase;
        const double value = lfo.advance(speed, random, law);
        ASSERT_LE(std::fabs(value), 1.0) << "sample " << n;
        ASSERT_LE(std::fabs(value - previousValue), maxStep * 1.0001) << "sample " << n;
        previousValue = value;
        if (lfo.phase < phaseBefore)
        {
            if (lastWrap >= 0)
            {
                EXPECT_GE(n - lastWrap, std::floor(shortest) - 1) << "segment ending at " << n;
                EXPECT_LE(n - lastWrap, std::ceil(longest) + 1) << "segment ending at " << n;
            }
            lastWrap = n;
            ++wraps;
        }
    }
    EXPECT_GT(wraps, 10);
}

INSTANTIATE_TEST_SUITE_P(Laws, RandomSegmentLfoTest,
                         ::testing::Values(LfoCase { 0.4, 0.8, 1.0, 48000.0 }, LfoCase { 0.3, 0.5, 2.5, 44100.0 },
                                           LfoCase { 0.5, 0.8, 0.5, 96000.0 }),
                         [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

TEST(RandomSegmentLfo, CarriedCosineStaysOnTheRaisedCosineFormula)
{
    // Speeds change between blocks and an engine may set the phase directly; the value must
    // stay the raised cosine of the exact phase throughout.
    const SegmentLaw law { 0.4, 0.8, 192000.0 };
    RandomLcg random(7);
    RandomSegmentLfo lfo;
    lfo.increment = law.drawIncrement(random);
    double worst = 0.0;
    for (int n = 0; n < 20 * 192000; ++n)
    {
        if (n % 100000 == 0)
            lfo.phase = 0.25;
        const double speed = (n / 4096) % 3 == 0 ? 0.25 : 4.0;
        worst = std::max(worst, std::fabs(lfo.advance(speed, random, law) - lfo.value()));
    }
    EXPECT_LT(worst, 1e-9);
}

TEST(RandomSegmentLfo, NewSegmentDrawsItsTargetBeforeItsLength)
{
    const SegmentLaw law { 0.4, 0.8, 48000.0 };
    RandomLcg random(5);
    RandomSegmentLfo lfo;
    lfo.previous = 0.25;
    lfo.target = -0.5;
    lfo.phase = 0.99;
    lfo.increment = 0.02;

    RandomLcg replay = random;
    const double expectedTarget = replay.nextSigned();
    const double expectedIncrement = 1.0 / ((0.8 * replay.next() + 0.4) * 48000.0);
    lfo.advance(1.0, random, law);
    EXPECT_NEAR(lfo.phase, 0.01, 1.0e-12);
    EXPECT_EQ(lfo.previous, -0.5) << "the old target is where the new segment starts";
    EXPECT_EQ(lfo.target, expectedTarget);
    EXPECT_EQ(lfo.increment, expectedIncrement);
    EXPECT_EQ(random.getState(), replay.getState());
}
// A bank steps its modulators as that many RandomSegmentLfo objects would, advanced in
// order on the same generator: same values bit for bit, through new segments, speed changes
// and phases set from outside.
TEST(SegmentModulatorBank, MatchesOneRandomSegmentLfoPerModulatorBitForBit)
{
    constexpr int lanes = 3;
    const SegmentLaw law { 0.05, 0.1, 48000.0 };
    RandomLcg bankRandom(9), lfoRandom(9);
    SegmentModulatorBank<lanes> bank;
    std::vector<RandomSegmentLfo> lfos(lanes);
    auto restart = [&](double phase) {
        for (int k = 0; k < lanes; ++k)
        {
            bank.phase[k] = lfos[(size_t) k].phase = phase + 0.1 * k;
            bank.increment[k] = lfos[(size_t) k].increment = 1.0 / (0.01 * (k + 1) * law.sampleRate);
            bank.previous[k] = lfos[(size_t) k].previous = 0.0;
            bank.target[k] = lfos[(size_t) k].target = 0.5 - 0.25 * k;
        }
        bank.restartPending = true;
    };
    restart(0.0);
    int segmentsStarted = 0;
    for (int n = 0; n < 200000; ++n)
    {
        if (n == 120000)
            restart(0.3);
        const double speed = (n / 5000) % 3 == 0 ? 0.25 : ((n / 5000) % 3 == 1 ? 1.0 : 4.0);
        const double before = bank.target[0];
        bank.setSpeed(speed);
        double values[lanes];
        bank.advance(speed, bankRandom, law, values);
        segmentsStarted += bank.target[0] != before ? 1 : 0;
        for (int k = 0; k < lanes; ++k)
            ASSERT_EQ(values[k], lfos[(size_t) k].advance(speed, lfoRandom, law)) << "sample " << n << ", lane " << k;
    }
    EXPECT_EQ(bankRandom.getState(), lfoRandom.getState());
    EXPECT_GT(segmentsStarted, 40);
}

} // namespace
} // namespace corvane::dsp

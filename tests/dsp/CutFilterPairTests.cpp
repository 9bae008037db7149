// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/CutFilterPair.h"
#include "dsp/Random.h"
#include "tests/dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace corvane::dsp
{
namespace
{
constexpr int blockSamples = 32;

class CutFilterPairTest : public ::testing::TestWithParam<double>
{
protected:
    void SetUp() override { cut.prepare(sampleRate()); }

    double sampleRate() const { return GetParam(); }

    // Blocks of the 20 ms fade, rounded up.
    int fadeBlocks() const { return static_cast<int>(std::ceil(0.02 * sampleRate() / blockSamples)); }

    // A glide across a decade snaps within 0.1 %: ln(10) exp(-t / 30 ms) < 0.001.
    double decadeGlideSamples() const { return 0.03 * sampleRate() * std::log(std::log(10.0) / 0.001); }

    // Runs `numBlocks` blocks of noise through both channels; true when every output sample
    // equals its input.
    bool passesUnchanged(int numBlocks)
    {
        bool unchanged = true;
        for (int b = 0; b < numBlocks; ++b)
        {
            cut.advance(blockSamples, false);
            for (int i = 0; i < blockSamples; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto x = static_cast<float>(noise.nextSigned());
                    unchanged = unchanged && cut.process(x, ch) == x;
                }
        }
        return unchanged;
    }

    // Steady-state gain at one frequency, with the per-block advance running.
    double measureGain(double frequencyHz)
    {
        int sampleInBlock = 0;
        return test::measureGain(
            [&](double x) {
                if (sampleInBlock++ % blockSamples == 0)
                    cut.advance(blockSamples, false);
                return double { cut.process(static_cast<float>(x), 0) };
            },
            frequencyHz, sampleRate(), static_cast<int>(sampleRate() / 2));
    }

    CutFilterPair cut;
    RandomLcg noise { 7 };
};

TEST_P(CutFilterPairTest, IsAnExactPassThroughAtTwentyHertzAndTwentyKilohertz)
{
    cut.setCutoffs(20.0f, 20000.0f, true);
    EXPECT_EQ(cut.getLowCutEnable(), 0.0f);
    EXPECT_EQ(cut.getHighCutEnable(), 0.0f);
    EXPECT_TRUE(passesUnchanged(50));

    // Cutoffs out of range or not finite land on the ends of the ranges.
    cut.setCutoffs(1.0f, 1.0e6f, true);
    EXPECT_TRUE(passesUnchanged(10)) << "out of range";
    cut.setCutoffs(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_TRUE(passesUnchanged(10)) << "not finite";
    EXPECT_EQ(cut.getLowCutHz(), 20.0f);
    EXPECT_EQ(cut.getHighCutHz(), 20000.0f);
}

TEST_P(CutFilterPairTest, SettlesToTheSecondOrderButterworthResponse)
{
    cut.setCutoffs(200.0f, 5000.0f, true);
    // Bilinear Butterworth: |H|^2 = 1 / (1 + (Wc / W)^4) for the high-pass and
    // 1 / (1 + (W / Wc)^4) for the low-pass, W = tan(pi f / fs).
    const auto warped = [&](double hz) { return std::tan(test::pi * hz / sampleRate()); };
    for (const double frequencyHz : { 50.0, 200.0, 1000.0, 5000.0, 15000.0 })
    {
        const double highPass = 1.0 / std::sqrt(1.0 + std::pow(warped(200.0) / warped(frequencyHz), 4.0));
        const double lowPass = 1.0 / std::sqrt(1.0 + std::pow(warped(frequencyHz) / warped(5000.0), 4.0));
        const double measured = measureGain(frequencyHz);
        EXPECT_NEAR(measured, highPass * lowPass, 1.0e-5) << frequencyHz << " Hz";
        EXPECT_NEAR(cut.magnitudeAt(frequencyHz), measured, 1.0e-5) << frequencyHz << " Hz, analytic";
    }
    cut.setCutoffs(5000.0f, 500.0f, true);
    EXPECT_EQ(cut.getLowCutHz(), 2000.0f) << "the low cut stops at 2 kHz";
    EXPECT_EQ(cut.getHighCutHz(), 1000.0f) << "the high cut stops at 1 kHz";
}

TEST_P(CutFilterPairTest, RaisingTheLowCutFadesInAtOnceWhileTheFrequencyGlides)
{
    cut.setCutoffs(20.0f, 20000.0f, true);
    cut.setCutoffs(200.0f, 20000.0f, false);
    const auto rate = static_cast<float>(blockSamples / (0.02 * sampleRate()));
    const double startLogRatio = std::log(20.0 / 200.0);

    for (int b = 1; b <= fadeBlocks() + 1; ++b)
    {
        cut.advance(blockSamples, false);
        EXPECT_NEAR(cut.getLowCutEnable(), std::min(1.0f, b * rate), 1.0e-5f) << "block " << b;
        // Geometric glide with a 30 ms time constant.
        const double expectedLogRatio = startLogRatio * std::exp(-b * blockSamples / (0.03 * sampleRate()));
        EXPECT_NEAR(std::log(cut.getLowCutHz() / 200.0), expectedLogRatio, 1.0e-4) << "block " << b;
    }
    EXPECT_EQ(cut.getLowCutEnable(), 1.0f) << "the fade is over after 20 ms";
    EXPECT_LT(cut.getLowCutHz(), 100.0f) << "while the frequency is still on its way";
    EXPECT_EQ(cut.getHighCutEnable(), 0.0f);
}

// Advances block by block until the cutoff read by `cutoffHz` reaches `targetHz`, checking
// that the section stays fully engaged on the way; returns the number of blocks.
template <typename CutoffHz, typename Enable>
int glideWhileEngaged(CutFilterPair& cut, float targetHz, CutoffHz cutoffHz, Enable enable)
{
    int blocks = 0;
    for (;;)
    {
        cut.advance(blockSamples, false);
        ++blocks;
        if ((cut.*cutoffHz)() == targetHz)
            return blocks;
        EXPECT_EQ((cut.*enable)(), 1.0f) << "still engaged at block " << blocks;
        if (blocks > 100000)
            return blocks;
    }
}

// Blocks until the fade reaches 0, counting the one that has just started it.
template <typename Enable>
int fadeOutBlocks(CutFilterPair& cut, Enable enable)
{
    int blocks = 1;
    while ((cut.*enable)() > 0.0f && blocks < 100000)
    {
        cut.advance(blockSamples, false);
        ++blocks;
    }
    return blocks;
}

TEST_P(CutFilterPairTest, LoweringTheLowCutWaitsForTheGlideThenFadesOut)
{
    cut.setCutoffs(200.0f, 20000.0f, true);
    cut.setCutoffs(20.0f, 20000.0f, false);

    const int glideBlocks =
        glideWhileEngaged(cut, 20.0f, &CutFilterPair::getLowCutHz, &CutFilterPair::getLowCutEnable);
    EXPECT_NEAR(glideBlocks * blockSamples, decadeGlideSamples(), blockSamples);
    EXPECT_LT(cut.getLowCutEnable(), 1.0f) << "the fade-out starts with the block that arrives";

    EXPECT_NEAR(fadeOutBlocks(cut, &CutFilterPair::getLowCutEnable), fadeBlocks(), 1) << "a 20 ms fade-out";
    EXPECT_TRUE(passesUnchanged(10));
}

TEST_P(CutFilterPairTest, LoweringTheHighCutFadesInAtOnceAndRaisingItWaitsForTheGlide)
{
    cut.setCutoffs(20.0f, 2000.0f, false);
    cut.advance(blockSamples, false);
    EXPECT_GT(cut.getHighCutEnable(), 0.0f) << "the fade-in starts at once";
    EXPECT_GT(cut.getHighCutHz(), 2000.0f);
    for (int b = 0; b < 2000; ++b)
        cut.advance(blockSamples, false);
    ASSERT_EQ(cut.getHighCutHz(), 2000.0f);
    ASSERT_EQ(cut.getHighCutEnable(), 1.0f);

    cut.setCutoffs(20.0f, 20000.0f, false);
    const int glideBlocks =
        glideWhileEngaged(cut, 20000.0f, &CutFilterPair::getHighCutHz, &CutFilterPair::getHighCutEnable);
    EXPECT_NEAR(glideBlocks * blockSamples, decadeGlideSamples(), blockSamples);
    EXPECT_NEAR(fadeOutBlocks(cut, &CutFilterPair::getHighCutEnable), fadeBlocks(), 1);
    EXPECT_TRUE(passesUnchanged(10));
}

// A reset during a glide jumps the cutoffs to their targets; the sections must be designed
// for those, exactly as if the targets had been set immediately.
TEST_P(CutFilterPairTest, ResetDuringAGlideFiltersAtTheTargets)
{
    cut.setCutoffs(1000.0f, 2000.0f, false);
    for (int b = 0; b < 3; ++b)
        cut.advance(blockSamples, false);
    ASSERT_LT(cut.getLowCutHz(), 500.0f) << "mid-glide";
    ASSERT_GT(cut.getHighCutHz(), 4000.0f) << "mid-glide";

    cut.reset();
    EXPECT_EQ(cut.getLowCutHz(), 1000.0f);
    EXPECT_EQ(cut.getHighCutHz(), 2000.0f);

    CutFilterPair fresh;
    fresh.prepare(sampleRate());
    fresh.setCutoffs(1000.0f, 2000.0f, true);
    for (int b = 0; b < 20; ++b)
    {
        cut.advance(blockSamples, false);
        fresh.advance(blockSamples, false);
        for (int i = 0; i < blockSamples; ++i)
        {
            const auto x = static_cast<float>(noise.nextSigned());
            ASSERT_EQ(cut.process(x, 0), fresh.process(x, 0)) << "block " << b << " sample " << i;
        }
    }

    // Butterworth high-pass at 1 kHz times low-pass at 2 kHz, both bilinear.
    const auto warped = [&](double hz) { return std::tan(test::pi * hz / sampleRate()); };
    const double ratio = warped(1000.0) / warped(2000.0);
    EXPECT_NEAR(measureGain(1000.0), std::sqrt(0.5) / std::sqrt(1.0 + std::pow(ratio, 4.0)), 1.0e-5);
}

// Both channels side by side give exactly the samples of per-channel calls, with the cuts off,
// fading in, gliding and settled.
TEST_P(CutFilterPairTest, StereoBlocksGiveTheSamplesOfChannelCalls)
{
    CutFilterPair reference;
    reference.prepare(sampleRate());
    for (auto* pair : { &cut, &reference })
        pair->setCutoffs(20.0f, 20000.0f, true);
    alignas(16) float frames[2 * blockSamples];
    alignas(16) double work[2 * blockSamples];
    for (int b = 0; b < 3 * fadeBlocks() + 4; ++b)
    {
        if (b == 2)
            for (auto* pair : { &cut, &reference })
                pair->setCutoffs(300.0f, 5000.0f, false);
        const int count = b % 3 == 1 ? 7 : blockSamples;
        cut.advance(count, false);
        reference.advance(count, false);
        for (int n = 0; n < 2 * count; ++n)
            frames[n] = static_cast<float>(noise.nextSigned());
        float expected[2 * blockSamples];
        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < 2; ++ch)
                expected[2 * i + ch] = reference.process(frames[2 * i + ch], ch);
        cut.processStereo(frames, work, count);
        for (int n = 0; n < 2 * count; ++n)
            ASSERT_EQ(frames[n], expected[n]) << "block " << b << ", value " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRates, CutFilterPairTest, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& caseInfo) { return std::to_string(static_cast<int>(caseInfo.param)); });
} // namespace
} // namespace corvane::dsp

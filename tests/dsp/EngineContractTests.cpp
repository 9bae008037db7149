// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/EngineContract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace corvane::dsp
{
namespace
{
// Tests the per-block bookkeeping of an engine: a silence counter that allows idle blocks to be
// skipped, the glide of slow settings towards their targets, and the replacement of non-finite
// samples. The idle tests call prepare with the sample rate, then hand endBlock the input gain
// ramp, peak and length of one block at a time. Once it returns true they call markIdle, after
// which canSkip depends on the next block's gain ramp. The glide tests pass the fraction from
// glideFraction to glide, once per block, until it returns false.
struct IdleCase
{
    double sampleRate;
    int blockSamples;
    long expectedSilentSamples; // the first block total above round(fs), ties to even
};

class IdleTrackerTest : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P(IdleTrackerTest, ResetsAfterJustOverOneSecondOfSilentBlocksWithZeroInputGain)
{
    const auto [sampleRate, blockSamples, expectedSilentSamples] = GetParam();
    IdleTracker tracker;
    tracker.prepare(sampleRate);
    EXPECT_TRUE(tracker.isIdle()) << "a new engine is idle";

    // The peak is 0 here, so the rising input gain alone has to wake the tracker and keep this
    // block from counting as silence.
    ASSERT_FALSE(tracker.endBlock({ 0.0f, 1.0f }, 0.0f, blockSamples));
    EXPECT_FALSE(tracker.isIdle()) << "input gain wakes it";
    EXPECT_FALSE(tracker.canSkip({ 0.0f, 0.0f })) << "an awake engine processes its tail";

    long silentSamples = 0;
    // endBlock returns true on the block that takes the count over the limit, and the loop body
    // does not run for that block, so its samples are added after the loop. The assertion ends the
    // loop after two seconds if endBlock never returns true.
    while (! tracker.endBlock({ 0.0f, 0.0f }, 0.0f, blockSamples))
    {
        silentSamples += blockSamples;
        ASSERT_LE(silentSamples, 2 * static_cast<long>(sampleRate));
    }
    silentSamples += blockSamples;
    EXPECT_EQ(silentSamples, expectedSilentSamples);

    tracker.markIdle();
    EXPECT_TRUE(tracker.isIdle());
    EXPECT_EQ(tracker.getSilenceCounter(), 0);
    EXPECT_TRUE(tracker.canSkip({ 0.0f, 0.0f }));
    // A negative gain counts as no input, just like 0.
    EXPECT_TRUE(tracker.canSkip({ -1.0f, 0.0f }));
    EXPECT_FALSE(tracker.canSkip({ 0.0f, 0.5f })) << "rising input gain";
    EXPECT_FALSE(tracker.canSkip({ 0.5f, 0.0f })) << "falling input gain";
}

// The count must exceed one second, not just reach it: 48000 / 32 is exactly 1500 blocks, so block
// 1501 ends the wait at 48032. With blocks of 7, 6857 blocks give 47999 and the next one gives
// 48006.
INSTANTIATE_TEST_SUITE_P(SampleRatesAndBlocks, IdleTrackerTest,
                         ::testing::Values(IdleCase { 44100.0, 32, 44128 }, IdleCase { 48000.0, 32, 48032 },
                                           IdleCase { 96000.0, 32, 96032 }, IdleCase { 48000.0, 7, 48006 },
                                           IdleCase { 44100.5, 1, 44101 }, // round(44100.5) = 44100
                                           IdleCase { 44101.5, 1, 44103 }), // round(44101.5) = 44102
                         [](const auto& caseInfo) {
                             // Test names cannot hold a decimal point, so the rate is cut to whole
                             // Hz, and the index keeps the names unique.
                             return "case" + std::to_string(caseInfo.index) + "_" +
                                    std::to_string(static_cast<long>(caseInfo.param.sampleRate)) + "Hz_" +
                                    std::to_string(caseInfo.param.blockSamples);
                         });

TEST(IdleTracker, InputGainOrAnAudiblePeakRestartsTheCount)
{
    IdleTracker tracker;
    tracker.prepare(48000.0);
    ASSERT_FALSE(tracker.endBlock({ 0.0f, 0.0f }, 0.0f, 32));
    EXPECT_EQ(tracker.getSilenceCounter(), 32);

    const struct
    {
        GainRamp inputGain;
        float peak;
        const char* what;
    } wakers[] = {
        { { 0.0f, 0.01f }, 0.0f, "input gain at the end of the block" },
        { { 0.01f, 0.0f }, 0.0f, "input gain at the start of the block" },
        { { 0.0f, 0.0f }, 1.0e-6f, "a peak of 1e-6" },
        { { 0.0f, 0.0f }, std::numeric_limits<float>::quiet_NaN(), "a non-finite peak" },
    };
    for (const auto& waker : wakers)
    {
        // One silent block first brings the counter above 0, so the 0 checked after the waking
        // block shows a real restart.
        tracker.markIdle();
        ASSERT_FALSE(tracker.endBlock({ 0.0f, 0.0f }, 0.0f, 32));
        EXPECT_FALSE(tracker.endBlock(waker.inputGain, waker.peak, 32)) << waker.what;
        EXPECT_EQ(tracker.getSilenceCounter(), 0) << waker.what;
        EXPECT_FALSE(tracker.isIdle()) << waker.what;
    }
}

// Fifty milliseconds are 2400 samples at 48000 Hz and 2205 at 44100 Hz. A block of 4096 would give
// 1.71, which has to be limited to 1 so that a glide cannot overshoot its target.
TEST(GlideFraction, IsTheBlockOverFiftyMillisecondsAtMostOne)
{
    EXPECT_DOUBLE_EQ(glideFraction(32, 48000.0), 32.0 / 2400.0);
    EXPECT_DOUBLE_EQ(glideFraction(7, 44100.0), 7.0 / 2205.0);
    EXPECT_EQ(glideFraction(2400, 48000.0), 1.0);
    EXPECT_EQ(glideFraction(4096, 48000.0), 1.0);
}

struct GlideCase
{
    double sampleRate;
    float start;
    float target;
};

class SlowSettingGlide : public ::testing::TestWithParam<GlideCase>
{
};

// Each 32-sample block takes the fraction m of the distance left, so after k blocks the
// distance is (1 - m)^k of the start; the value lands exactly on the target once it is
// within 1e-4, or once a step no longer changes the float, whichever comes first. Near the
// end, float steps are whole multiples of the float spacing, which may cost a block or two.
TEST_P(SlowSettingGlide, GlidesGeometricallyAndArrivesExactly)
{
    const auto [sampleRate, start, target] = GetParam();
    const double fraction = glideFraction(32, sampleRate);
    const double distance = double { target } - start;
    // Solves |distance| * (1 - m)^k = 1e-4 for k. From 0 to 1 at 48000 Hz, m is 32 / 2400 =
    // 0.01333, which gives about 686 blocks or 0.46 s.
    const double expectedBlocks = std::log(1.0e-4 / std::fabs(distance)) / std::log(1.0 - fraction);

    SlowSetting setting;
    setting.setImmediately(start);
    setting.target = target;
    int blocks = 0;
    while (setting.glide(fraction))
    {
        ++blocks;
        // The block that lands on the target still returns true but leaves the geometric curve, so
        // the closed form is checked only before it. The tolerance grows with the block count
        // because each block can add its own float rounding error.
        if (! setting.isSettled())
        {
            ASSERT_NEAR(setting.current, target - distance * std::pow(1.0 - fraction, blocks),
                        1.0e-6 * std::max(std::fabs(start), std::fabs(target)) * blocks)
                << "block " << blocks;
        }
        ASSERT_LE(blocks, 1.01 * expectedBlocks + 2.0) << "the glide must arrive";
    }
    EXPECT_EQ(setting.current, target);
    // The lower bound leaves room for an early landing. Towards 18 at 192000 Hz, m is 1 / 300 and
    // floats lie about 1.9e-6 apart, so steps round away some 2.9e-4 short of the target, before
    // the 1e-4 limit is reached.
    EXPECT_GE(blocks, 0.8 * expectedBlocks);
    EXPECT_FALSE(setting.glide(fraction)) << "nothing moves once settled";
    EXPECT_FALSE(setting.glide(0.0)) << "an empty block moves nothing";

    // A fraction of 0 leaves the float unchanged, yet it must not count as a stalled glide that
    // lands on the target. That snap then returns true shows that the value had not moved.
    setting.target = target + 1.0f;
    EXPECT_FALSE(setting.glide(0.0)) << "an empty block moves nothing";
    EXPECT_TRUE(setting.snap());
    EXPECT_EQ(setting.current, target + 1.0f);
    EXPECT_FALSE(setting.snap());
}

INSTANTIATE_TEST_SUITE_P(RatesAndRanges, SlowSettingGlide,
                         ::testing::Values(GlideCase { 48000.0, 0.0f, 1.0f }, GlideCase { 48000.0, 0.2f, 20.0f },
                                           GlideCase { 96000.0, 0.2f, 20.0f }, GlideCase { 96000.0, 20.0f, 0.5f },
                                           GlideCase { 192000.0, 1.0f, 18.0f }, GlideCase { 44100.0, 1.0f, 0.0f }),
                         [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

TEST(FiniteOrZero, ReplacesOnlyNonFiniteSamples)
{
    EXPECT_EQ(finiteOrZero(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(finiteOrZero(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(finiteOrZero(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(finiteOrZero(-1.5f), -1.5f);
    // Even the smallest denormal is finite and passes through unchanged.
    EXPECT_EQ(finiteOrZero(std::numeric_limits<float>::denorm_min()), std::numeric_limits<float>::denorm_min());
}
} // namespace
} // namespace corvane::dsp

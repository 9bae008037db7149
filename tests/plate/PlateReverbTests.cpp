// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/EngineSignals.h"
#include "dsp/Dwell.h"
#include "dsp/Random.h"
#include "dsp/Saturation.h"
#include "engines/plate/PlateReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
using dsp::GainRamp;
using testing::firstDifference;
using testing::noiseBurst;
using testing::peakOf;
using testing::silence;
using testing::Stereo;

// Default call size for the helpers below. The idle test counts in these blocks and needs a whole
// number of them per second: 48000 / 32 = 1500.
constexpr int subBlock = 32;
// Equal ends hold the gain steady through a call, so these two can be passed to call after call
// without a jump.
constexpr GainRamp on { 1.0f, 1.0f };
constexpr GainRamp off { 0.0f, 0.0f };

// Runs `in` through the engine in calls of `blockSize` and returns what it adds to silence.
Stereo runStereo(PlateReverb& plate, const Stereo& in, GainRamp input = on, GainRamp wet = on, int blockSize = subBlock)
{
    const int length = static_cast<int>(in.left.size());
    // The engine adds to its output, so starting from silence leaves exactly the wet signal in the
    // result.
    auto out = silence(length);
    for (int start = 0; start < length; start += blockSize)
    {
        const float* const inputs[2] = { in.left.data() + start, in.right.data() + start };
        float* const outputs[2] = { out.left.data() + start, out.right.data() + start };
        // The last call is cut to what is left: 8000 samples in calls of 7 end with one of 6. Each
        // call gets the whole gain ramp again, so a ramp with unequal ends repeats per call and
        // does not stretch over the signal.
        plate.process(inputs, outputs, 2, std::min(blockSize, length - start), input, wet);
    }
    return out;
}

// Builds an engine with its cut filters open. The order matters: prepare() puts settings back to
// their defaults, so the parameters must follow it. The closing `true` puts the values in force at
// once; with `false` the pre-delay glides to its new value, which would blur tests that count
// samples from the start.
std::unique_ptr<PlateReverb> makePlate(double sampleRate, float dwell = 0.5f, float decaySeconds = 2.0f,
                                       float tone = 0.5f, double preDelaySeconds = 0.0)
{
    auto plate = std::make_unique<PlateReverb>();
    plate->prepare(sampleRate);
    plate->setParameters(dwell, decaySeconds, tone, preDelaySeconds, true);
    plate->setCutoffs(20.0f, 20000.0f, true);
    return plate;
}

//==============================================================================
TEST(PlateLengths, AtTheReferenceRateEveryLengthIsItsReferenceValue)
{
    PlateReverb plate;
    // At this rate the scale factor is 1, so rounding plays no part and the raw table shows
    // through. The tank delays are asked for by half (0 or 1) and then by a number that starts at
    // 1, while the taps count from 0.
    plate.prepare(PlateReverb::referenceRate);
    EXPECT_EQ(plate.getTankDelayLength(0, 1), 4453);
    EXPECT_EQ(plate.getTankDelayLength(0, 2), 3720);
    EXPECT_EQ(plate.getTankDelayLength(1, 1), 4217);
    EXPECT_EQ(plate.getTankDelayLength(1, 2), 3163);
    const int left[PlateReverb::numTapsPerOutput] = { 266, 2974, 1913, 1996, 1990, 187, 1066 };
    const int right[PlateReverb::numTapsPerOutput] = { 353, 3627, 1228, 2673, 2111, 335, 121 };
    for (int t = 0; t < PlateReverb::numTapsPerOutput; ++t)
    {
        EXPECT_EQ(plate.getTapDistance(0, t), left[t]) << "left tap " << t;
        EXPECT_EQ(plate.getTapDistance(1, t), right[t]) << "right tap " << t;
    }
}

struct LengthCase
{
    double sampleRate;
    int reference;
    int expected;
};

class PlateScaledLength : public ::testing::TestWithParam<LengthCase>
{
};

// Rounded to nearest, ties to even; never below 1.
TEST_P(PlateScaledLength, RoundsTheScaledReferenceLength)
{
    // The rule is static and needs no prepared engine. The scaled value is reference * sampleRate
    // / 29761, so 4453 at 48 kHz gives 7182.02 and rounds to 7182.
    const auto [sampleRate, reference, expected] = GetParam();
    EXPECT_EQ(PlateReverb::scaledLength(reference, sampleRate), expected);
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndLengths, PlateScaledLength,
    ::testing::Values(LengthCase { 48000.0, 4453, 7182 },          // 7182.02
                      LengthCase { 44100.0, 266, 394 },            // 394.16
                      LengthCase { 44100.0, 121, 179 },            // 179.30
                      LengthCase { 48000.0, 1913, 3085 },          // 3085.38
                      LengthCase { 48000.0, 335, 540 },            // 540.31
                      LengthCase { 96000.0, 2974, 9593 },          // 9593.23
                      LengthCase { 96000.0, 187, 603 },            // 603.20
                      LengthCase { 59522.0, 67, 134 },             // exactly twice the reference
                      LengthCase { 2.5 * 29761.0 / 67.0, 1, 1 },   // 0.037 rounds to 0, held at 1
                      LengthCase { 29761.0 / 2.0, 5, 2 },          // 2.5 rounds to the even 2
                      LengthCase { 29761.0 / 2.0, 7, 4 }),         // 3.5 rounds to the even 4
    [](const auto& testCase) {
        // Test names must be unique and hold only letters, digits and underscores. The cast drops
        // the fraction, so both half-rate cases become Rate14880, and only the reference length (5
        // or 7) tells them apart.
        return "Rate" + std::to_string(static_cast<long>(testCase.param.sampleRate)) + "_"
               + std::to_string(testCase.param.reference);
    });

TEST(PlateLengths, TapsAt48kHzFollowTheRoundingRule)
{
    PlateReverb plate;
    // Checks that prepare() really uses the scaling rule for its own lengths: these three are the
    // reference values 4453, 1913 (left tap 2) and 335 (right tap 5) from the first test, scaled
    // as in the table above.
    plate.prepare(48000.0);
    EXPECT_EQ(plate.getTankDelayLength(0, 1), 7182);
    EXPECT_EQ(plate.getTapDistance(0, 2), 3085);
    EXPECT_EQ(plate.getTapDistance(1, 5), 540);
}

//==============================================================================
struct DensityCase
{
    float knob;
    // One factor scales all the coefficients from their values at knob 7, where it is 1. At knob 0
    // it is 0.25, so 0.75 becomes 0.1875 and the tank's 0.55 becomes 0.1375.
    float factor;
    float input[6];
    float tank;
};

class PlateDensity : public ::testing::TestWithParam<DensityCase>
{
};

TEST_P(PlateDensity, SetsEveryDiffusionCoefficient)
{
    const auto& expected = GetParam();
    PlateReverb plate;
    plate.prepare(48000.0);
    plate.setDensity(expected.knob);
    EXPECT_FLOAT_EQ(plate.getDensityFactor(), expected.factor);
    for (int s = 0; s < 6; ++s)
        EXPECT_FLOAT_EQ(plate.getInputDiffusion(s), expected.input[s]) << "input diffuser " << s;
    // The three tank diffusers share a single coefficient, unlike the input diffusers, which go in
    // pairs of equal value.
    for (int s = 0; s < 3; ++s)
        EXPECT_FLOAT_EQ(plate.getTankDiffusion(s), expected.tank) << "tank diffuser " << s;
}

// The last two cases lie outside the knob's range and must act as its ends: -3 gives the same
// numbers as 0, and 40 the same as 10.
INSTANTIATE_TEST_SUITE_P(
    Knob, PlateDensity,
    ::testing::Values(DensityCase { 0.0f, 0.25f, { 0.1875f, 0.1875f, 0.15625f, 0.15625f, 0.15f, 0.15f }, 0.1375f },
                      DensityCase { 7.0f, 1.0f, { 0.75f, 0.75f, 0.625f, 0.625f, 0.6f, 0.6f }, 0.55f },
                      DensityCase { 10.0f, 1.12f, { 0.84f, 0.84f, 0.7f, 0.7f, 0.672f, 0.672f }, 0.616f },
                      DensityCase { -3.0f, 0.25f, { 0.1875f, 0.1875f, 0.15625f, 0.15625f, 0.15f, 0.15f }, 0.1375f },
                      DensityCase { 40.0f, 1.12f, { 0.84f, 0.84f, 0.7f, 0.7f, 0.672f, 0.672f }, 0.616f }),
    [](const auto& testCase) {
        const float knob = testCase.param.knob;
        // A minus sign is not allowed in a test name, so -3 becomes Minus3.
        return (knob < 0.0f ? "Minus" : "") + std::to_string(static_cast<int>(std::abs(knob)));
    });

TEST(PlateDensity, ANewRateKeepsTheDefaultUntilTheKnobIsSetAgain)
{
    PlateReverb plate;
    plate.prepare(48000.0);
    plate.setDensity(0.0f);
    // A second prepare() drops the density back to the knob 7 value, so a caller has to send it
    // again after each rate change. The repeated setDensity(0) must take effect although the knob
    // value is the one last sent; an engine that skipped unchanged values across prepare() would
    // fail here.
    plate.prepare(96000.0);
    EXPECT_FLOAT_EQ(plate.getTankDiffusion(0), 0.55f);
    plate.setDensity(0.0f);
    EXPECT_FLOAT_EQ(plate.getTankDiffusion(0), 0.1375f);
}

//==============================================================================
TEST(PlateChannels, AMonoCallFeedsBothHalvesFromChannelZeroAndWritesOnlyIt)
{
    auto stereo = makePlate(48000.0);
    auto mono = makePlate(48000.0);

    const auto burst = noiseBurst(9600, 2400, 0.3f, 1);
    // A mono call feeds channel 0 to both halves of the tank, so its stereo twin needs the same
    // signal on both sides.
    const Stereo both { burst.left, burst.left };
    const auto stereoOut = runStereo(*stereo, both);

    std::vector<float> monoOut(burst.left.size(), 0.0f);
    // The filler value shows up a write to channel 1, and the loud constant in its input would
    // change the tank's answer if it were read.
    std::vector<float> untouched(burst.left.size(), 123.0f);
    const std::vector<float> garbage(burst.left.size(), 7.0f);
    // Full blocks can be passed without a length check because 9600 is a multiple of 32.
    for (size_t start = 0; start < monoOut.size(); start += subBlock)
    {
        const float* const inputs[2] = { burst.left.data() + start, garbage.data() + start };
        float* const outputs[2] = { monoOut.data() + start, untouched.data() + start };
        mono->process(inputs, outputs, 1, subBlock, on, on);
    }

    EXPECT_EQ(firstDifference(monoOut, stereoOut.left), -1) << "channel 0 of a mono call is the left output of L = R";
    EXPECT_EQ(firstDifference(untouched, std::vector<float>(untouched.size(), 123.0f)), -1)
        << "channel 1 is neither read nor written";
    // Looks only after the burst has ended, so two silent outputs cannot pass as a match.
    EXPECT_GT(peakOf(monoOut, 2400), 1e-3f) << "the tank should answer the burst";
}

TEST(PlateChannels, AddsIntoTheOutputAndDoesNotDependOnHowTheBlockIsSplit)
{
    auto whole = makePlate(44100.0);
    auto split = makePlate(44100.0);
    const auto burst = noiseBurst(8000, 3000, 0.4f, 2);
    const auto a = runStereo(*whole, burst, on, { 0.7f, 0.7f }, 32);

    // The same engine run in odd calls into an output that already holds a signal.
    const int length = static_cast<int>(burst.left.size());
    auto b = silence(length);
    for (auto& x : b.left)
        x = 0.25f;
    for (int start = 0; start < length; start += 7)
    {
        const float* const inputs[2] = { burst.left.data() + start, burst.right.data() + start };
        float* const outputs[2] = { b.left.data() + start, b.right.data() + start };
        // The gain is flat here because a ramp would start again in each call, and calls of 7 and
        // of 32 would then differ for that reason alone.
        split->process(inputs, outputs, 2, std::min(7, length - start), on, { 0.7f, 0.7f });
    }
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        // Exact equality is fair: the wet sample is added once to 0 in one run and once to 0.25 in
        // the other, and the expected value makes that same addition.
        ASSERT_EQ(b.left[i], 0.25f + a.left[i]) << "sample " << i;
        ASSERT_EQ(b.right[i], a.right[i]) << "sample " << i;
    }
}

//==============================================================================
TEST(PlatePreDelay, AtZeroTheLineReturnsTheSampleJustWritten)
{
    auto plate = makePlate(48000.0);
    auto in = silence(64);
    in.left[10] = 0.5f;
    runStereo(*plate, in);
    // The line runs even at zero pre-delay: the saturated impulse sits 54 samples back.
    const auto& line = plate->getPreDelayLine(0);
    // After 64 samples the impulse written at index 10 is 64 - 10 = 54 back, which makes tap(1)
    // the newest sample. The drive sits before the line, so the stored value is the saturated one:
    // at a dwell of 0.5 the impulse is raised by 3 dB before the biased tanh.
    EXPECT_NEAR(line.tap(54), dsp::biasedTanh(0.5f * dsp::decibelsToGain(3.0f), 0.08f), 1e-6f);

    // Zero pre-delay against the same impulse a sample later: outputs one sample apart.
    auto now = makePlate(48000.0), later = makePlate(48000.0);
    auto a = silence(2000), b = silence(2000);
    a.left[0] = a.right[0] = 0.5f;
    b.left[1] = b.right[1] = 0.5f;
    const auto outA = runStereo(*now, a), outB = runStereo(*later, b);
    // The small tolerance is needed because the modulation runs from the engine's start, not from
    // the impulse, and so stands one sample further on in the later run.
    for (size_t i = 0; i + 1 < outA.left.size(); ++i)
        ASSERT_NEAR(outB.left[i + 1], outA.left[i], 1e-7f) << "sample " << i;
}

TEST(PlatePreDelay, FiftyMillisecondsShiftsTheTankInputByExactlyThatManySamples)
{
    constexpr double rate = 48000.0;
    constexpr int shift = 2400; // 50 ms
    auto early = silence(12000), late = silence(12000);
    early.left[0] = early.right[0] = 0.5f;
    late.left[shift] = late.right[shift] = 0.5f;

    auto delayed = makePlate(rate, 0.5f, 2.0f, 0.5f, 0.05);
    auto direct = makePlate(rate);
    const auto a = runStereo(*delayed, early);
    const auto b = runStereo(*direct, late);

    float largest = 0.0f;
    // Takes the worst difference over both sides, to be judged below against the peak of the
    // output and not as an absolute level.
    for (size_t i = 0; i < a.left.size(); ++i)
        largest = std::max({ largest, std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i]) });
    // Equal but for the modulation, which runs from the start in both.
    EXPECT_LT(largest, 2e-3f * peakOf(a.left));
    EXPECT_LT(peakOf(a.left, 0, shift), 1e-9f) << "nothing before the pre-delay";
    EXPECT_GT(peakOf(a.left), 1e-2f);
}

//==============================================================================
// The modulated allpasses at their deepest and fastest, at the highest rate: the read
// never reaches the end of its buffer (where the line would have to hold it back), and the
// output stays finite. Run under AddressSanitizer, this also proves every access in bounds.
TEST(PlateModulation, DeepestAndFastestReadsStayInsideTheBuffersForAMinute)
{
    constexpr double rate = 192000.0;
    auto plate = makePlate(rate, 0.5f, 20.0f);
    plate->setModulation(4.0f, 4.0f);
    // Checked on both sides before any audio runs: even the longest read must stay more than two
    // samples short of the buffer's size.
    for (int side = 0; side < 2; ++side)
        EXPECT_LT(plate->getLongestModulatedRead(side) + 2.0, plate->getModulatedBufferSize(side)) << "side " << side;

    const int seconds = 60;
    const int chunk = static_cast<int>(rate);
    // One second of noise is played 60 times into the same engine, whose state carries over from
    // pass to pass.
    auto noise = noiseBurst(chunk, chunk, 0.5f, 3);
    for (int s = 0; s < seconds; ++s)
    {
        const auto out = runStereo(*plate, noise);
        // Checking each 97th sample keeps the cost down. A NaN that enters a feedback loop keeps
        // circulating, so a sparse look still finds it.
        for (size_t i = 0; i < out.left.size(); i += 97)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "second " << s;
    }
}

TEST(PlateModulation, DepthAndSpeedChangeTheSoundAndAreClampedToTheirRanges)
{
    const auto burst = noiseBurst(24000, 4800, 0.4f, 4);
    auto still = makePlate(48000.0), deep = makePlate(48000.0), beyond = makePlate(48000.0);
    deep->setModulation(4.0f, 4.0f);
    beyond->setModulation(40.0f, 400.0f);
    const auto a = runStereo(*still, burst), b = runStereo(*deep, burst), c = runStereo(*beyond, burst);
    // This check gives the next one its meaning: if modulation settings were ignored, the deep and
    // the out-of-range engines would match as well.
    EXPECT_NE(firstDifference(a.left, b.left), -1);
    EXPECT_EQ(firstDifference(b.left, c.left), -1) << "depth 40 and speed 400 act as 4 and 4";
}

//==============================================================================
TEST(PlateIdle, ResetsOnceAfterJustOverOneSecondOfSilenceThenTakesTheQuietPath)
{
    constexpr double rate = 48000.0;
    constexpr int blocksPerSecond = 48000 / subBlock;
    // The short decay lets the tail fall below the threshold well within the loop's limit of four
    // seconds.
    auto plate = makePlate(rate, 0.5f, 0.2f);
    ASSERT_TRUE(plate->isIdle()) << "a prepared engine starts idle";

    runStereo(*plate, noiseBurst(4800, 4800, 0.5f, 5));
    ASSERT_FALSE(plate->isIdle());

    int silentBlocks = 0;
    int block = 0;
    for (; block < 4 * blocksPerSecond && !plate->isIdle(); ++block)
    {
        const auto out = runStereo(*plate, silence(subBlock), off);
        // Counts only the unbroken run of quiet blocks; one block at or above 1e-6 starts the
        // count again.
        silentBlocks = std::max(peakOf(out.left), peakOf(out.right)) < 1e-6f ? silentBlocks + 1 : 0;
    }
    ASSERT_TRUE(plate->isIdle()) << "still ringing after " << block << " blocks";
    // 1500 blocks are exactly 48000 samples, which is not yet more than a second, so the reset
    // comes with block 1501, at 48032.
    EXPECT_EQ(silentBlocks, blocksPerSecond + 1) << "idle once more than 48000 silent samples have passed";

    // The quiet path leaves the output alone, whatever the input holds.
    auto loud = noiseBurst(subBlock, subBlock, 0.5f, 6);
    // The output starts with noise so that clearing it would be noticed as surely as adding to it.
    auto out = noiseBurst(subBlock, subBlock, 0.5f, 7);
    const auto before = out;
    const float* const inputs[2] = { loud.left.data(), loud.right.data() };
    float* const outputs[2] = { out.left.data(), out.right.data() };
    plate->process(inputs, outputs, 2, subBlock, off, on);
    EXPECT_EQ(firstDifference(out.left, before.left), -1);
    EXPECT_EQ(firstDifference(out.right, before.right), -1);
    EXPECT_TRUE(plate->isIdle());

    // The reset cleared the tank: opening the input on silence stays silent.
    const auto reopened = runStereo(*plate, silence(4800));
    // Exactly zero, not merely quiet: leftovers below the idle threshold would still come out of
    // the delays if the reset had missed them.
    EXPECT_EQ(peakOf(reopened.left), 0.0f);
    EXPECT_EQ(peakOf(reopened.right), 0.0f);
}

TEST(PlateIdle, TheQuietPathStillMovesThePreDelay)
{
    // Two engines asked for 100 ms of pre-delay while running: one spends the glide idle,
    // the other takes the same glide while running on silence. Both then delay alike.
    auto idle = makePlate(48000.0), running = makePlate(48000.0);
    idle->setParameters(0.5f, 2.0f, 0.5f, 0.1, false);
    running->setParameters(0.5f, 2.0f, 0.5f, 0.1, false);
    runStereo(*idle, silence(4800), off);
    // A tiny input gain keeps this engine running, while silence times that gain is still zero, so
    // its tank stays as empty as the idle one.
    runStereo(*running, silence(4800), { 1e-9f, 1e-9f });
    ASSERT_TRUE(idle->isIdle());

    auto impulse = silence(9600);
    impulse.left[0] = 0.5f;
    const auto a = runStereo(*idle, impulse), b = runStereo(*running, impulse);
    // 0.1 s at 48 kHz is 4800 samples, so the glide must be complete by the time the impulse
    // arrives.
    EXPECT_LT(peakOf(a.left, 0, 4800), 1e-9f) << "nothing before the 100 ms pre-delay";
    EXPECT_GT(peakOf(a.left), 1e-3f);
    // The match is bit for bit, so whatever else shapes this output must also end up the same on
    // the quiet path as on the running one.
    EXPECT_EQ(firstDifference(a.left, b.left), -1);
}

TEST(PlateIdle, NeverGoesIdleWhileTheInputIsOpen)
{
    auto plate = makePlate(48000.0, 0.5f, 0.2f);
    runStereo(*plate, noiseBurst(4800, 4800, 0.5f, 8));
    // The ramp starts each call at zero yet ends above it, and that must count as open. Three
    // seconds is far longer than the idle test needs with the same decay and burst length.
    runStereo(*plate, silence(3 * 48000), { 0.0f, 1e-3f });
    EXPECT_FALSE(plate->isIdle());
}

//==============================================================================
struct ExtremeCase
{
    double sampleRate;
    float tone;
    float density;
};

class PlateExtremes : public ::testing::TestWithParam<ExtremeCase>
{
};

// Dwell and decay at their ends, deepest modulation, longest pre-delay: full-scale noise,
// clicks and a held low tone. The wet output stays finite and under the soft clip's ceiling
// of 2 times the make-up gain, and never holds a subnormal.
TEST_P(PlateExtremes, StayFiniteAndBounded)
{
    const auto [sampleRate, tone, density] = GetParam();
    constexpr float dwell = 1.0f, decaySeconds = 20.0f;
    auto plate = makePlate(sampleRate, dwell, decaySeconds, tone, 0.2);
    plate->setModulation(4.0f, 4.0f);
    plate->setDensity(density);

    const int length = static_cast<int>(1.5 * sampleRate);
    // Noise fills the first third and the loop below overwrites the rest with the tone.
    auto signal = noiseBurst(length, length / 3, 1.0f, 9);
    for (int i = length / 3; i < length; ++i)
    {
        const auto x = static_cast<float>(std::sin(2.0 * 3.141592653589793 * 60.0 * i / sampleRate));
        // The sides have opposite signs. At 48 kHz, 4800 samples hold six whole cycles of 60 Hz,
        // so the tone is near zero at each click and the click is a full-scale jump.
        signal.left[static_cast<size_t>(i)] = i % 4800 == 0 ? 1.0f : x;
        signal.right[static_cast<size_t>(i)] = i % 4800 == 0 ? -1.0f : -x;
    }
    const auto out = runStereo(*plate, signal);

    // The make-up gain comes from the same dwell as the engine's, so the limit follows the
    // setting. The last factor leaves room for float rounding.
    const float ceiling = 2.0f * dsp::decibelsToGain(dsp::dwellMakeupDb(dwell, 30.0f)) * 1.0001f;
    for (const auto* channel : { &out.left, &out.right })
        for (size_t i = 0; i < channel->size(); ++i)
        {
            ASSERT_TRUE(std::isfinite((*channel)[i])) << "sample " << i;
            ASSERT_LE(std::abs((*channel)[i]), ceiling) << "sample " << i;
            ASSERT_NE(std::fpclassify((*channel)[i]), FP_SUBNORMAL) << "sample " << i;
        }
    EXPECT_GT(peakOf(out.left), 0.05f) << "the tank should be ringing";
}

// The pairing of tone and density swaps from one rate to the next, so all four corners are
// covered, each at two rates.
INSTANTIATE_TEST_SUITE_P(RatesTonesDensities, PlateExtremes,
                         ::testing::Values(ExtremeCase { 44100.0, 0.0f, 10.0f }, ExtremeCase { 44100.0, 1.0f, 0.0f },
                                           ExtremeCase { 48000.0, 0.0f, 0.0f }, ExtremeCase { 48000.0, 1.0f, 10.0f },
                                           ExtremeCase { 96000.0, 0.0f, 10.0f }, ExtremeCase { 96000.0, 1.0f, 0.0f },
                                           ExtremeCase { 192000.0, 0.0f, 0.0f }, ExtremeCase { 192000.0, 1.0f, 10.0f }),
                         [](const auto& testCase) {
                             // Tone is multiplied by ten to keep a decimal point out of the name,
                             // as in 44100_Tone10_Density0.
                             return std::to_string(static_cast<int>(testCase.param.sampleRate)) + "_Tone"
                                    + std::to_string(static_cast<int>(testCase.param.tone * 10.0f)) + "_Density"
                                    + std::to_string(static_cast<int>(testCase.param.density));
                         });
} // namespace
} // namespace corvane

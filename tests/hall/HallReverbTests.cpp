// SPDX-License-Identifier: GPL-3.0-or-later
#include "HallTestSignals.h"
#include "dsp/Dwell.h"
#include "dsp/OnePole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

namespace corvane
{
namespace
{
using namespace testing::hall;
using dsp::GainRamp;

//==============================================================================
TEST(HallFeedbackMatrix, IsOrthonormalAndFeedsEveryLineFromEveryLine)
{
    // mixFeedback is probed with unit vectors: row k starts as 1 in line k and 0 elsewhere, and
    // the in-place mix turns it into the gains from line k into every line j. After the loop,
    // columns holds the whole matrix without the test needing to know how the mix is calculated.
    constexpr int n = HallReverb::numLines;
    float columns[n][n];
    for (int k = 0; k < n; ++k)
    {
        for (int j = 0; j < n; ++j)
            columns[k][j] = j == k ? 1.0f : 0.0f;
        HallReverb::mixFeedback(columns[k]);
    }

    // The dot product is symmetric, so q starts at p and each pair is checked once. A column with
    // itself must give 1 and two different columns 0. A matrix like this passes the lines' energy
    // on unchanged, which leaves the decay to the loop gains. If it added energy, the tail could
    // grow instead of dying away.
    for (int p = 0; p < n; ++p)
        for (int q = p; q < n; ++q)
        {
            double dot = 0.0;
            for (int j = 0; j < n; ++j)
                dot += static_cast<double>(columns[p][j]) * columns[q][j];
            // The products are summed in double, so the 1e-6 tolerance only has to cover the float
            // rounding inside mixFeedback.
            EXPECT_NEAR(dot, p == q ? 1.0 : 0.0, 1e-6) << "columns " << p << " and " << q;
        }

    // Each column spreads its line over all 16 with magnitudes 0.35 (cos 0.42 or sin 0.42).
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            EXPECT_GT(std::abs(columns[k][j]), 0.1f) << "line " << k << " into line " << j;
}

//==============================================================================
class HallEarlyReflections : public ::testing::TestWithParam<double>
{
};

// Turns a tap's delay in samples into milliseconds, so that sets made for different rates can be
// compared. A delay of 480 samples at 48 kHz gives 10 ms.
double tapMs(const HallReverb::EarlyReflectionTap& tap, double sampleRate)
{
    return 1000.0 * tap.delay / sampleRate;
}

// The image-source taps depend on the rate only through the rounding of their delays.
TEST_P(HallEarlyReflections, KeepTheirTimesGainsAndEnergyAtEveryRate)
{
    const double rate = GetParam();
    constexpr double referenceRate = 48000.0;
    for (int listener = 0; listener < 2; ++listener)
    {
        SCOPED_TRACE("listener " + std::to_string(listener));
        const auto reference = HallReverb::computeEarlyReflections(listener, referenceRate);
        const auto set = HallReverb::computeEarlyReflections(listener, rate);
        // These are assertions, not expectations, because the loop below indexes both sets up to
        // set.count. Unequal counts would compare real taps with unused slots, and a count above
        // the maximum would run past the array.
        ASSERT_EQ(set.count, reference.count);
        ASSERT_GT(set.count, 16) << "a 34 m hall has plenty of reflections within 90 ms";
        ASSERT_LE(set.count, HallReverb::maxEarlyReflections);

        // Half a sample in milliseconds, the largest error that rounding a delay to whole samples
        // can make: about 0.0113 ms at 44.1 kHz and 0.0026 ms at 192 kHz.
        const double halfSampleMs = 500.0 / rate;
        double energy = 0.0;
        for (int t = 0; t < set.count; ++t)
        {
            const auto& tap = set.taps[static_cast<size_t>(t)];
            const auto& expected = reference.taps[static_cast<size_t>(t)];
            const double ms = tapMs(tap, rate);
            // Both delays are rounded, each at its own rate, so the two half-sample errors add up.
            // At 44.1 kHz the allowance is 0.0113 + 0.0104, about 0.022 ms.
            EXPECT_NEAR(ms, tapMs(expected, referenceRate), halfSampleMs + 500.0 / referenceRate) << "tap " << t;
            EXPECT_GE(ms, 5.0 - halfSampleMs) << "tap " << t;
            EXPECT_LE(ms, 90.0 + halfSampleMs) << "tap " << t;
            if (t > 0)
            {
                // Equal delays are allowed, since two reflections that arrive close together can
                // round to the same sample.
                EXPECT_GE(tap.delay, set.taps[static_cast<size_t>(t - 1)].delay) << "taps are sorted by arrival";
            }
            // Gains are compared exactly, so they must not depend on the sample rate. A gain
            // worked out from the rounded delay would differ slightly from one rate to the next
            // and fail here.
            EXPECT_EQ(tap.gain, expected.gain) << "tap " << t;
            EXPECT_EQ(tap.band, expected.band) << "tap " << t;
            // The upper limits belong to the earlier band: a tap at exactly 20 ms is in band 0 and
            // one just after it in band 1. Bands therefore never go down along the sorted taps.
            EXPECT_EQ(tap.band, ms <= 20.0 ? 0 : ms <= 40.0 ? 1 : ms <= 65.0 ? 2 : 3) << "tap " << t;

            // Without the weighting that lifts later taps, the amplitudes have unit energy.
            const double weight = 0.4 + 0.6 * std::min(ms / 60.0, 1.0);
            // Dividing by the weight recovers the plain amplitude. A tap at 30 ms was scaled by
            // 0.4 + 0.6 * 0.5 = 0.7, and one at 60 ms or later by 1.
            energy += (tap.gain / weight) * (tap.gain / weight);
        }
        // The weight above comes from the rounded arrival time, so the energy is slightly off by
        // an amount that shrinks as the rate rises. The tolerance follows it: 0.0021 at 48 kHz and
        // 0.0006 at 192 kHz.
        EXPECT_NEAR(energy, 1.0, 2e-3 * 48000.0 / rate + 1e-4);

        for (int t = set.count; t < HallReverb::maxEarlyReflections; ++t)
        {
            // Slots past the count must hold a delay of 1 and a gain of 0, so that summing them as
            // well would add nothing to the output.
            const auto& unused = set.taps[static_cast<size_t>(t)];
            EXPECT_EQ(unused.delay, 1);
            EXPECT_EQ(unused.gain, 0.0f);
            EXPECT_EQ(unused.band, 0);
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in a case name, so the rate is printed
// as a whole number without a decimal point.
INSTANTIATE_TEST_SUITE_P(SampleRates, HallEarlyReflections, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0),
                         [](const auto& testCase) { return std::to_string(static_cast<int>(testCase.param)); });

class HallReflectionDamping : public ::testing::TestWithParam<double>
{
};

// The later a reflection arrives, the darker its band: one-pole low-passes with corners at 15,
// 10, 7 and 4.8 kHz. At its corner each band loses what such a one-pole loses there: 3 dB for a
// corner far below the Nyquist frequency, less nearer it.
TEST_P(HallReflectionDamping, EachBandLosesAtItsCornerWhatAOnePoleLosesThere)
{
    const double rate = GetParam();
    HallReverb hall;
    hall.prepare(rate);
    constexpr double cornersHz[HallReverb::numErBands] = { 15000.0, 10000.0, 7000.0, 4800.0 };
    for (int b = 0; b < HallReverb::numErBands; ++b)
    {
        // c / (1 - (1 - c) z^-1) with c = 1 - exp(-w), at w: the one-pole's own corner.
        const double w = 2.0 * 3.141592653589793 * cornersHz[b] / rate;
        // The pole sits at exp(-w), and c makes the gain 1 at 0 Hz. For the 4.8 kHz band at 48
        // kHz, w is 0.628 and c is 0.467, which gives a loss of about 2.87 dB at the corner.
        const double c = 1.0 - std::exp(-w);
        const double designedLossDb = 20.0 * std::log10(c / std::abs(1.0 - (1.0 - c) * std::polar(1.0, -w)));

        dsp::OnePoleLowpass damping;
        // The engine's own coefficient goes into a separate filter, so the loss is read from the
        // filter's response and not from rendered audio.
        damping.setCoefficient(hall.getEarlyReflectionDamping(b));
        const double lossDb = 20.0 * std::log10(damping.magnitudeAt(cornersHz[b], rate));
        EXPECT_NEAR(lossDb, designedLossDb, 0.01) << "band " << b << " at " << cornersHz[b] << " Hz";
        // These bounds hold whatever the formula above says. The corner nearest the Nyquist
        // frequency, 15 kHz at 44.1 kHz, loses only about 1.7 dB, while the low corners approach
        // 3.01 dB, the half-power point, without passing it.
        EXPECT_LT(lossDb, -1.5) << "band " << b;
        EXPECT_GT(lossDb, -3.02) << "band " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRates, HallReflectionDamping, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& testCase) { return std::to_string(static_cast<int>(testCase.param)); });

//==============================================================================
class HallLines : public ::testing::TestWithParam<double>
{
};

// Sixteen lines read 31.3 to 106.1 ms back in rising order, so the left (even) and right (odd)
// lines interleave; the allpass inside each line has its own length, rising within the first
// eight lines and again within the last eight. The allpass lengths are rounded to samples.
TEST_P(HallLines, ReadEachLineAndItsAllpassAtTheirDesignedDelays)
{
    const double rate = GetParam();
    HallReverb hall;
    hall.prepare(rate);
    constexpr double lineMs[HallReverb::numLines] = { 31.3, 34.7, 37.9, 41.3, 44.9, 48.7, 52.9, 57.1,
                                                      61.7, 66.7, 72.1, 77.9, 84.1, 90.7, 98.3, 106.1 };
    constexpr double allpassMs[HallReverb::numLines] = { 3.1, 3.7, 4.3, 4.9, 5.3, 5.9, 6.7, 7.3,
                                                         2.9, 3.3, 4.1, 4.7, 5.1, 5.7, 6.1, 6.9 };
    for (int k = 0; k < HallReverb::numLines; ++k)
    {
        // The line delays keep their fraction, hence the tight tolerance: 31.3 ms at 44.1 kHz is
        // 1380.33 samples. The allpass lengths are whole samples, so 3.1 ms at the same rate,
        // 136.71 samples, becomes 137.
        EXPECT_NEAR(hall.getLineDelaySamples(k), lineMs[k] * rate / 1000.0, 1e-9) << "line " << k;
        EXPECT_EQ(hall.getLoopAllpassLength(k), static_cast<int>(std::lrint(allpassMs[k] * rate / 1000.0))) << "line " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRates, HallLines, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& testCase) { return std::to_string(static_cast<int>(testCase.param)); });

//==============================================================================
struct DensityCase
{
    float density;
    // Expected values after setDensity. The coefficients are the factor times 0.7 for the first
    // two diffusers, 0.6 for the last two and 0.5 for the loop allpasses, so a factor of 0.25
    // gives 0.175, 0.15 and 0.125.
    float factor, firstDiffusers, lastDiffusers, loopAllpasses;
};

class HallDensity : public ::testing::TestWithParam<DensityCase>
{
};

TEST_P(HallDensity, SetsTheDiffuserAndLoopAllpassCoefficients)
{
    const auto c = GetParam();
    HallReverb hall;
    hall.prepare(48000.0);
    // The getters are read straight after the call with no audio processed in between, so the new
    // density must take effect at once and on both sides.
    hall.setDensity(c.density);
    EXPECT_FLOAT_EQ(hall.getDensityFactor(), c.factor);
    for (int side = 0; side < 2; ++side)
    {
        EXPECT_FLOAT_EQ(hall.getDiffuserCoefficient(side, 0), c.firstDiffusers);
        EXPECT_FLOAT_EQ(hall.getDiffuserCoefficient(side, 1), c.firstDiffusers);
        EXPECT_FLOAT_EQ(hall.getDiffuserCoefficient(side, 2), c.lastDiffusers);
        EXPECT_FLOAT_EQ(hall.getDiffuserCoefficient(side, 3), c.lastDiffusers);
    }
    for (int k = 0; k < HallReverb::numLines; ++k)
        EXPECT_FLOAT_EQ(hall.getLoopAllpassCoefficient(k), c.loopAllpasses) << "line " << k;

    // A new prepare restores the default density whatever was set before.
    hall.prepare(44100.0);
    EXPECT_FLOAT_EQ(hall.getDensityFactor(), 1.0f);
    EXPECT_FLOAT_EQ(hall.getLoopAllpassCoefficient(0), 0.5f);
}

// Density 7 gives a factor of 1, the same as the default that prepare restores. The last two cases
// lie outside the knob's range and must be held to its ends: -3 behaves like 0, and 25 like 10.
INSTANTIATE_TEST_SUITE_P(Knob, HallDensity,
                         ::testing::Values(DensityCase { 0.0f, 0.25f, 0.175f, 0.15f, 0.125f },
                                           DensityCase { 7.0f, 1.0f, 0.7f, 0.6f, 0.5f },
                                           DensityCase { 10.0f, 1.15f, 0.805f, 0.69f, 0.575f },
                                           DensityCase { -3.0f, 0.25f, 0.175f, 0.15f, 0.125f },
                                           DensityCase { 25.0f, 1.15f, 0.805f, 0.69f, 0.575f }),
                         [](const auto& testCase) {
                             const float d = testCase.param.density;
                             // A minus sign is not allowed in a case name, so -3 becomes "Minus3".
                             return (d < 0.0f ? "Minus" : "") + std::to_string(static_cast<int>(std::abs(d)));
                         });

//==============================================================================
struct TiltCase
{
    // Lows ring 1.35 times the decay and highs 0.16 + 0.46 * tone times it: 4 s at tone 0.5 gives
    // 5.4 s and 0.39 * 4 = 1.56 s. The 0.1 s case expects 0.675 s and 0.31 s, which are the
    // figures for 0.5 s, so shorter decays are raised to that. Each tilt is the square root of
    // decay over band decay, which balances a band's level against how long it rings.
    float decaySeconds, tone;
    double lowSeconds, highSeconds;
    float lowTilt, highTilt;
};

class HallDecayBands : public ::testing::TestWithParam<TiltCase>
{
};

TEST_P(HallDecayBands, LowsRingLongerAndHighsShorterWithTheTone)
{
    const auto c = GetParam();
    auto hall = makeHall(48000.0, 0.5f, c.decaySeconds, c.tone);
    EXPECT_NEAR(hall->getLowDecaySeconds(), c.lowSeconds, 1e-5);
    EXPECT_NEAR(hall->getHighDecaySeconds(), c.highSeconds, 1e-5);
    EXPECT_FLOAT_EQ(hall->getLowTilt(), c.lowTilt);
    EXPECT_FLOAT_EQ(hall->getHighTilt(), c.highTilt);
}

// Tone 0 would lift the highs by sqrt(1 / 0.16) = 2.5; the tilt stops at 1.3.
INSTANTIATE_TEST_SUITE_P(ToneEnds, HallDecayBands,
                         ::testing::Values(TiltCase { 20.0f, 1.0f, 27.0, 12.4, std::sqrt(1.0f / 1.35f), std::sqrt(1.0f / 0.62f) },
                                           TiltCase { 20.0f, 0.0f, 27.0, 3.2, std::sqrt(1.0f / 1.35f), 1.3f },
                                           TiltCase { 4.0f, 0.5f, 5.4, 1.56, std::sqrt(1.0f / 1.35f), 1.3f },
                                           TiltCase { 0.1f, 1.0f, 0.675, 0.31, std::sqrt(1.0f / 1.35f), std::sqrt(1.0f / 0.62f) }),
                         [](const auto& testCase) {
                             // The decay is printed in tenths of a second, so that 0.1 s reads as
                             // 1 and not as 0.
                             return "Decay" + std::to_string(static_cast<int>(10.0f * testCase.param.decaySeconds)) + "Tone"
                                    + std::to_string(static_cast<int>(testCase.param.tone));
                         });

//==============================================================================
TEST(HallReset, RestartsTheModulationAndTheResponseIdentically)
{
    auto hall = makeHall(48000.0);
    hall->setModulation(4.0f, 4.0f);
    std::vector<dsp::RandomSegmentLfo> first;
    // Copies each line's modulation state before any audio has run, as the reference for the state
    // after the reset.
    for (int k = 0; k < HallReverb::numLines; ++k)
        first.push_back(hall->getLfo(k));

    const auto burst = noiseBurst(24000, 4800, 0.5f, 1);
    const auto before = run(*hall, burst);
    // Without this check the comparison after the reset would also pass if the modulation had
    // stood still all along.
    EXPECT_NE(hall->getLfo(0).phase, first[0].phase) << "the modulation should have moved";

    hall->reset();
    for (int k = 0; k < HallReverb::numLines; ++k)
    {
        const auto& lfo = hall->getLfo(k);
        EXPECT_EQ(lfo.phase, first[static_cast<size_t>(k)].phase) << "line " << k;
        EXPECT_EQ(lfo.increment, first[static_cast<size_t>(k)].increment) << "line " << k;
        // Each line's random walk must restart from the centre, so previous is compared with 0 and
        // not with the copy. The target must match the copy, which means that the reset also
        // rewinds the random sequence.
        EXPECT_EQ(lfo.previous, 0.0) << "line " << k;
        EXPECT_EQ(lfo.target, first[static_cast<size_t>(k)].target) << "line " << k;
    }
    // The lines wander independently.
    EXPECT_NE(hall->getLfo(0).target, hall->getLfo(1).target);

    // The same burst must give exactly the same samples again. Anything left in a delay line,
    // filter or modulator by the first run would show up as a difference.
    const auto after = run(*hall, burst);
    EXPECT_EQ(firstDifference(after.left, before.left), -1);
    EXPECT_EQ(firstDifference(after.right, before.right), -1);
}

//==============================================================================
TEST(HallChannels, AMonoCallFeedsBothSidesFromChannelZeroAndWritesOnlyIt)
{
    auto stereo = makeHall(48000.0);
    auto mono = makeHall(48000.0);

    const auto burst = noiseBurst(9600, 2400, 0.3f, 2);
    const auto both = run(*stereo, { burst.left, burst.left });

    // The outputs start at values other than 0 on purpose: 0.25 shows that the hall adds to
    // channel 0 and does not overwrite it, and 123 would reveal any write to channel 1.
    std::vector<float> monoOut(burst.size(), 0.25f), untouched(burst.size(), 123.0f);
    // Every call takes a full subBlock, so the burst's length must be a multiple of it, or the
    // last call would run past the vectors.
    for (size_t start = 0; start < burst.size(); start += subBlock)
    {
        // The null pointer makes any read of a second input channel crash the test. The second
        // output is a real buffer, so a stray write is reported by the check below.
        const float* const in[2] = { burst.left.data() + start, nullptr };
        float* const out[2] = { monoOut.data() + start, untouched.data() + start };
        mono->process(in, out, 1, subBlock, on, on);
    }

    // Channel 0 is the left output of L = R, added to what was there.
    for (size_t i = 0; i < monoOut.size(); ++i)
        ASSERT_EQ(monoOut[i], 0.25f + both.left[i]) << "sample " << i;
    EXPECT_EQ(firstDifference(untouched, std::vector<float>(untouched.size(), 123.0f)), -1)
        << "channel 1 is neither read nor written";
    // Guards the comparison above, which two silent engines would also pass.
    EXPECT_GT(peakOf(both.left, 2400), 1e-3f) << "the hall should answer the burst";
    EXPECT_NE(firstDifference(both.left, both.right), -1) << "the sides differ even for a mono source";
}

TEST(HallChannels, OutputDoesNotDependOnHowTheBlockIsSplit)
{
    auto whole = makeHall(44100.0);
    auto split = makeHall(44100.0);
    // 8000 samples make 250 blocks of 32, but 1142 blocks of 7 with 6 left over, so the second run
    // also ends on an odd remainder. The wet gain is the same at both ends of its ramp, because a
    // ramp spans one call and a changing one would itself depend on the split.
    const auto burst = noiseBurst(8000, 3000, 0.4f, 3);
    const auto a = run(*whole, burst, on, { 0.7f, 0.7f }, 32);
    const auto b = run(*split, burst, on, { 0.7f, 0.7f }, 7);
    EXPECT_EQ(firstDifference(a.left, b.left), -1);
    EXPECT_EQ(firstDifference(a.right, b.right), -1);
}

//==============================================================================
// Index of the first sample of either channel that is not exactly 0.
long firstSound(const Stereo& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x.left[i] != 0.0f || x.right[i] != 0.0f)
            return static_cast<long>(i);
    // No case expects -1, so a hall that stays silent fails the test and is not mistaken for one
    // that answers at sample 0.
    return -1;
}

struct PreDelayCase
{
    // With D = seconds * 48000, the first sound is at D - 1, and at 0 when D is 0 or 1: 0.002 s is
    // 96 samples and sounds at 95.
    double seconds;
    long firstSoundingSample; // for an impulse at sample 0, 48 kHz
};

class HallPreDelay : public ::testing::TestWithParam<PreDelayCase>
{
};

// A read at distance D returns the sample pushed D - 1 samples ago; 0 reads the sample just
// pushed, so the direct diffuser path answers at once.
TEST_P(HallPreDelay, HoldsBackTheWholeResponseBySamplesMinusOne)
{
    const auto [seconds, firstSoundingSample] = GetParam();
    // The render must outlast the longest pre-delay, which first sounds at sample 9599, hence
    // 12000 samples. The impulse is on the left only, and a sound on either side counts.
    auto hall = makeHall(48000.0, 0.5f, 2.0f, 0.5f, seconds);
    auto impulse = silence(12000);
    impulse.left[0] = 0.5f;
    EXPECT_EQ(firstSound(run(*hall, impulse)), firstSoundingSample);
}

INSTANTIATE_TEST_SUITE_P(Times, HallPreDelay,
                         ::testing::Values(PreDelayCase { 0.0, 0 }, PreDelayCase { 1.0 / 48000.0, 0 },
                                           PreDelayCase { 0.002, 95 }, PreDelayCase { 0.2, 9599 }),
                         [](const auto& testCase) { return std::to_string(static_cast<int>(testCase.param.seconds * 48000.0)) + "Samples"; });

//==============================================================================
TEST(HallIdle, ResetsOnceAfterJustOverOneSecondOfSilenceThenAddsNothing)
{
    constexpr double rate = 48000.0;
    constexpr int blocksPerSecond = 48000 / subBlock;
    auto hall = makeHall(rate, 0.5f, 0.5f);
    ASSERT_TRUE(hall->isIdle()) << "a prepared engine starts idle";

    run(*hall, noiseBurst(4800, 4800, 0.5f, 4));
    ASSERT_FALSE(hall->isIdle());

    int silentBlocks = 0;
    int block = 0;
    // Stops after six seconds, so a hall that never falls idle fails the assertion below and does
    // not hang the test.
    for (; block < 6 * blocksPerSecond && ! hall->isIdle(); ++block)
    {
        const auto quiet = run(*hall, silence(subBlock), off);
        // Counts silent blocks in a row: one block that peaks at 1e-6 or more starts the count
        // again, so quiet gaps within the tail do not add up.
        silentBlocks = std::max(peakOf(quiet.left), peakOf(quiet.right)) < 1e-6f ? silentBlocks + 1 : 0;
    }
    ASSERT_TRUE(hall->isIdle()) << "still ringing after " << block << " blocks";
    // blocksPerSecond silent blocks make exactly 48000 samples when subBlock divides that number,
    // which is not yet more than a second. The next block passes the limit, hence the + 1.
    EXPECT_EQ(silentBlocks, blocksPerSecond + 1) << "idle once more than 48000 silent samples have passed";

    // Idle with the input shut: nothing is added, even for loud input.
    const auto ignored = run(*hall, noiseBurst(4 * subBlock, 4 * subBlock, 0.5f, 5), off);
    EXPECT_EQ(peakOf(ignored.left) + peakOf(ignored.right), 0.0f);
    EXPECT_TRUE(hall->isIdle());

    // Any opening of the input processes.
    run(*hall, silence(subBlock), { 0.0f, 1e-3f });
    // The input here is silent and its gain only reaches 0.001, so it is the open gain, not the
    // signal, that wakes the engine.
    EXPECT_FALSE(hall->isIdle());
}

//==============================================================================
struct ExtremeCase
{
    double sampleRate;
    float tone;
};

class HallExtremes : public ::testing::TestWithParam<ExtremeCase>
{
};

// Every knob at an end: full-scale noise, clicks and a held low tone. The wet output stays
// finite and under the soft clip's ceiling of 2 times the make-up gain.
TEST_P(HallExtremes, StayFiniteAndBounded)
{
    const auto [sampleRate, tone] = GetParam();
    constexpr float dwell = 1.0f, decaySeconds = 20.0f;
    auto hall = makeHall(sampleRate, dwell, decaySeconds, tone, 0.2);
    hall->setModulation(4.0f, 4.0f);
    hall->setDensity(10.0f);
    // The low cut lies above the high cut, so the two filters overlap and both work on the whole
    // band.
    hall->setCutoffs(2000.0f, 1000.0f, true);

    const auto length = static_cast<size_t>(1.5 * sampleRate);
    auto signal = noiseBurst(length, length / 3, 1.0f, 6);
    // The first third is noise. The rest is a 60 Hz tone in opposite polarity on the two sides,
    // with a full-scale click every 4800 samples.
    for (size_t i = length / 3; i < length; ++i)
    {
        const auto x = static_cast<float>(std::sin(2.0 * 3.141592653589793 * 60.0 * static_cast<double>(i) / sampleRate));
        signal.left[i] = i % 4800 == 0 ? 1.0f : x;
        signal.right[i] = i % 4800 == 0 ? -1.0f : -x;
    }
    const auto output = run(*hall, signal);
    // Wide open again, with the pre-delay gliding down to 0 and the tail left to ring.
    hall->setCutoffs(20.0f, 20000.0f, false);
    hall->setParameters(0.0f, 0.5f, 1.0f - tone, 0.0, false);
    hall->setDensity(0.0f);
    hall->setModulation(1.0f, 0.25f);
    const auto tail = run(*hall, noiseBurst(length / 2, length / 8, 1.0f, 7));

    // The factor 1.0001 leaves room for float rounding. The tail has its own ceiling because it
    // runs at dwell 0 and the make-up gain depends on the dwell.
    const float ceiling = 2.0f * dsp::decibelsToGain(dsp::dwellMakeupDb(dwell, 30.0f)) * 1.0001f;
    const float tailCeiling = 2.0f * dsp::decibelsToGain(dsp::dwellMakeupDb(0.0f, 30.0f)) * 1.0001f;
    for (const auto* channel : { &output.left, &output.right, &tail.left, &tail.right })
        for (size_t i = 0; i < channel->size(); ++i)
        {
            ASSERT_TRUE(std::isfinite((*channel)[i])) << "sample " << i;
            // The channel's address tells which run it came from and so which ceiling applies.
            ASSERT_LE(std::abs((*channel)[i]), channel == &output.left || channel == &output.right ? ceiling : tailCeiling)
                << "sample " << i;
        }
    // Silence would meet every bound above, so the hall must also be heard.
    EXPECT_GT(peakOf(output.left), 0.01f) << "the hall should be ringing";
}

// A swing far wider than the lines leave room for (the processor never asks for one) holds
// every read to 1 sample .. the line's length: the output stays finite and bounded.
TEST(HallModulation, ASwingBeyondTheLinesIsHeldInsideThem)
{
    auto hall = makeHall(48000.0);
    hall->setModulation(100.0f, 4.0f);
    const auto output = run(*hall, noiseBurst(48000, 12000, 1.0f, 8));
    // The ceiling has to use the dwell that makeHall sets when none is given, so a change to that
    // default must be carried over to the 0.5 here.
    const float ceiling = 2.0f * dsp::decibelsToGain(dsp::dwellMakeupDb(0.5f, 30.0f)) * 1.0001f;
    for (const auto* channel : { &output.left, &output.right })
        for (size_t i = 0; i < channel->size(); ++i)
        {
            ASSERT_TRUE(std::isfinite((*channel)[i])) << "sample " << i;
            ASSERT_LE(std::abs((*channel)[i]), ceiling) << "sample " << i;
        }
    EXPECT_GT(peakOf(output.left), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(RatesAndTones, HallExtremes,
                         ::testing::Values(ExtremeCase { 44100.0, 0.0f }, ExtremeCase { 48000.0, 1.0f },
                                           ExtremeCase { 96000.0, 0.0f }, ExtremeCase { 192000.0, 1.0f }),
                         [](const auto& testCase) {
                             // The tone is printed in tenths, so the two ends read as Tone0 and
                             // Tone10.
                             return std::to_string(static_cast<int>(testCase.param.sampleRate)) + "_Tone"
                                    + std::to_string(static_cast<int>(testCase.param.tone * 10.0f));
                         });
} // namespace
} // namespace corvane

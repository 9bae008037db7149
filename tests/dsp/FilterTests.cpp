// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Biquad.h"
#include "dsp/FirstOrderShelf.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "tests/dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace corvane::dsp
{
namespace
{
using test::measureGain;
using test::toDb;

// The textbook gains of one design at DC, at its design frequency and at Nyquist.
struct BiquadCase
{
    const char* name;
    // Applied to a newly made Biquad for each measurement, so no filter state carries over from
    // one frequency to the next.
    std::function<void(Biquad&)> design;
    double frequencyHz;
    double sampleRate;
    double gainAtDc;
    // The three gains are linear factors, not decibels: the 2.5 dB peak is 10^(2.5 / 20) = 1.334
    // and the -2.8 dB cut is 0.724.
    double gainAtFrequency;
    double gainAtNyquist;
};

class BiquadDesign : public ::testing::TestWithParam<BiquadCase>
{
};

TEST_P(BiquadDesign, HasTheTextbookGainsWhenMeasuredWithSines)
{
    const auto& c = GetParam();
    // One second of samples at the case's own rate, for the start-up transient to die away before
    // the gain is taken.
    const int settleSamples = static_cast<int>(c.sampleRate);
    const auto measure = [&](double frequencyHz) {
        Biquad filter;
        c.design(filter);
        // This test runs channel 1 and the analytic one below runs channel 0, so both channels are
        // measured against every design.
        return measureGain([&](double x) { return filter.process(x, 1); }, frequencyHz, c.sampleRate, settleSamples);
    };
    EXPECT_NEAR(measure(0.0), c.gainAtDc, 1.0e-6) << "DC";
    EXPECT_NEAR(measure(c.frequencyHz), c.gainAtFrequency, 1.0e-6) << "design frequency";
    EXPECT_NEAR(measure(0.5 * c.sampleRate), c.gainAtNyquist, 1.0e-6) << "Nyquist";
}

TEST_P(BiquadDesign, AnalyticMagnitudeMatchesTheMeasuredOne)
{
    const auto& c = GetParam();
    // This filter never processes a sample, so magnitudeAt has to get its result from the designed
    // coefficients alone.
    Biquad analytic;
    c.design(analytic);
    for (const double ratio : { 0.1, 0.5, 0.9, 1.0, 1.3, 2.0, 4.0 })
    {
        // Keeps the test frequency below Nyquist. It takes effect for the 10 kHz low-pass at 44100
        // Hz, where ratio 4 would ask for 40000 Hz and gets 21609 Hz.
        const double frequencyHz = std::min(ratio * c.frequencyHz, 0.49 * c.sampleRate);
        Biquad filter;
        c.design(filter);
        const double measured = measureGain([&](double x) { return filter.process(x, 0); }, frequencyHz, c.sampleRate,
                                            static_cast<int>(c.sampleRate));
        EXPECT_NEAR(analytic.magnitudeAt(frequencyHz, c.sampleRate), measured, 1.0e-6) << frequencyHz << " Hz";
    }
}

// RBJ low- and high-pass sections have gain Q at their design frequency: -3.01 dB for
// Q = 0.7071. A peak has its full gain there and unity at both ends.
INSTANTIATE_TEST_SUITE_P(
    Designs, BiquadDesign,
    ::testing::Values(
        BiquadCase { "LowPass1k_48k", [](Biquad& b) { b.designLowPass(1000.0, 0.7071, 48000.0); }, 1000.0, 48000.0,
                     1.0, 0.7071, 0.0 },
        BiquadCase { "LowPass10k_44k1", [](Biquad& b) { b.designLowPass(10000.0, 0.7071, 44100.0); }, 10000.0,
                     44100.0, 1.0, 0.7071, 0.0 },
        BiquadCase { "LowPassQ2_96k", [](Biquad& b) { b.designLowPass(3000.0, 2.0, 96000.0); }, 3000.0, 96000.0, 1.0,
                     2.0, 0.0 },
        BiquadCase { "HighPass150_48k", [](Biquad& b) { b.designHighPass(150.0, 0.7071, 48000.0); }, 150.0, 48000.0,
                     0.0, 0.7071, 1.0 },
        BiquadCase { "HighPass5k_96k", [](Biquad& b) { b.designHighPass(5000.0, 0.7071, 96000.0); }, 5000.0, 96000.0,
                     0.0, 0.7071, 1.0 },
        BiquadCase { "Peak2400Boost_48k", [](Biquad& b) { b.designPeak(2400.0, 1.0, 2.5, 48000.0); }, 2400.0,
                     48000.0, 1.0, std::pow(10.0, 2.5 / 20.0), 1.0 },
        BiquadCase { "Peak280Cut_44k1", [](Biquad& b) { b.designPeak(280.0, 0.9, -2.8, 44100.0); }, 280.0, 44100.0,
                     1.0, std::pow(10.0, -2.8 / 20.0), 1.0 }),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// One section takes all four values in turn, so the exact comparison also shows that no earlier
// input leaks into a later output.
TEST(Biquad, NewSectionIsTheIdentity)
{
    Biquad filter;
    for (const double x : { 1.0, -0.25, 0.0, 3.5 })
        EXPECT_EQ(filter.process(x, 0), x);
}

TEST(Biquad, ChannelsKeepSeparateStates)
{
    Biquad filter;
    filter.designLowPass(500.0, 0.7071, 48000.0);
    // Copied after the design and before any input, so it has the same coefficients and a fresh
    // state. It sees only the constant 0.5, while the filter's channel 0 gets an impulse; a shared
    // state would make the impulse response show up in channel 1.
    Biquad reference = filter;
    for (int n = 0; n < 64; ++n)
    {
        filter.process(n == 0 ? 1.0 : 0.0, 0);
        EXPECT_EQ(filter.process(0.5, 1), reference.process(0.5, 0)) << "sample " << n;
    }
}

// processStereo runs both channels side by side: it must give exactly the samples of
// per-channel process calls, block after block, and leave the same states behind.
template <typename Section>
void expectStereoBlocksMatchChannelCalls(Section section, const char* name)
{
    Section reference = section;
    RandomLcg random(21);
    // Interleaved frames, channel 0 then channel 1, with room for the longest block of 32. The
    // alignment puts each pair of doubles on a 16-byte boundary.
    alignas(16) double frames[2 * 32];
    // The section is not reset between blocks, so a state left wrong by one block shows up as a
    // mismatch in the next. The sizes mix odd and even lengths.
    for (const int blockSize : { 1, 7, 32, 5, 32 })
    {
        for (int n = 0; n < 2 * blockSize; ++n)
            frames[n] = random.nextSigned();
        double expected[2 * 32];
        // The expected values must be worked out first, because processStereo overwrites the
        // frames in place.
        for (int n = 0; n < blockSize; ++n)
            for (int ch = 0; ch < 2; ++ch)
                expected[2 * n + ch] = reference.process(frames[2 * n + ch], ch);
        section.processStereo(frames, blockSize);
        // The values must be equal to the last bit, with no tolerance. A failed assertion leaves
        // only this helper, so the caller still goes on to its next section.
        for (int n = 0; n < 2 * blockSize; ++n)
            ASSERT_EQ(frames[n], expected[n]) << name << ", block of " << blockSize << ", value " << n;
    }
}

// Each section is passed by value with its design already set, and the helper takes its reference
// copy from that. The shelf goes through the same template as the biquads.
TEST(Biquad, StereoBlocksGiveTheSamplesOfChannelCalls)
{
    Biquad peak;
    peak.designPeak(280.0, 0.9, -2.8, 44100.0);
    expectStereoBlocksMatchChannelCalls(peak, "peak");
    Biquad lowPass;
    lowPass.designLowPass(9800.0, 2.5629, 48000.0);
    expectStereoBlocksMatchChannelCalls(lowPass, "low-pass");
    FirstOrderShelf shelf;
    shelf.designHighShelf(1400.0, -3.5, 96000.0);
    expectStereoBlocksMatchChannelCalls(shelf, "shelf");
}

// An 8th-order Butterworth low-pass from four RBJ sections: the bilinear transform of
// 1 / sqrt(1 + (W / Wc)^16) with W = tan(pi f / fs), -3.01 dB at its corner.
TEST(Biquad, EighthOrderButterworthSetIsThreeDbDownAtItsCorner)
{
    constexpr double sampleRate = 48000.0;
    constexpr double cornerHz = 4000.0;
    // Each section has gain Q at the shared corner, so the gain of the cascade there is the
    // product of the four: 0.5098 * 0.6013 * 0.9 * 2.5629 = 0.7071, which is -3.01 dB.
    constexpr std::array<double, 4> butterworthQs { 0.5098, 0.6013, 0.9, 2.5629 };
    // The bilinear transform squeezes the frequency axis towards Nyquist, so the expected curve
    // needs warped frequencies. At 8000 Hz the ratio is 0.5774 / 0.2679 = 2.155 rather than 2,
    // which gives -53.3 dB where the unwarped formula would give -48.2 dB.
    const auto warped = [&](double hz) { return std::tan(test::pi * hz / sampleRate); };

    for (const double ratio : { 0.25, 0.5, 0.8, 0.95, 1.0, 1.1, 1.5, 2.0 })
    {
        // Built anew for each frequency so that every measurement starts from cleared states.
        std::array<Biquad, 4> sections;
        for (size_t k = 0; k < sections.size(); ++k)
            sections[k].designLowPass(cornerHz, butterworthQs[k], sampleRate);
        // Captures the sections by reference, because their states have to carry on from one
        // sample to the next.
        const auto cascade = [&](double x) {
            for (auto& section : sections)
                x = section.process(x, 0);
            return x;
        };
        const double frequencyHz = ratio * cornerHz;
        const double expectedDb = -10.0 * std::log10(1.0 + std::pow(warped(frequencyHz) / warped(cornerHz), 16.0));
        EXPECT_NEAR(toDb(measureGain(cascade, frequencyHz, sampleRate, 24000)), expectedDb, 0.01)
            << frequencyHz << " Hz";
    }
}

// The first two cases keep the corner they ask for. The third asks for 30000 Hz, above Nyquist at
// 48000 Hz, and has to end up at 0.49 * 48000 = 23520 Hz.
struct ShelfCase
{
    const char* name;
    double cornerHz;
    double gainDb;
    double sampleRate;
    double expectedCornerHz; // the corner after the limit to 0.49 fs
};

class HighShelfDesign : public ::testing::TestWithParam<ShelfCase>
{
};

// Unity at DC, G at Nyquist and the geometric midpoint sqrt(G) at the (limited) corner.
TEST_P(HighShelfDesign, HasUnityAtDcGainAtNyquistAndTheMidpointAtItsCorner)
{
    const auto& c = GetParam();
    // Linear gain from decibels: 10 dB gives 3.162, whose square root 1.778 is 5 dB, so the corner
    // sits at half the shelf's gain in decibels.
    const double g = std::pow(10.0, c.gainDb / 20.0);
    const auto measure = [&](double frequencyHz) {
        FirstOrderShelf shelf;
        shelf.designHighShelf(c.cornerHz, c.gainDb, c.sampleRate);
        return measureGain([&](double x) { return shelf.process(x, 1); }, frequencyHz, c.sampleRate, 48000);
    };
    EXPECT_NEAR(measure(0.0), 1.0, 1.0e-9) << "DC";
    EXPECT_NEAR(measure(c.expectedCornerHz), std::sqrt(g), 1.0e-9) << "corner";
    EXPECT_NEAR(measure(0.5 * c.sampleRate), g, 1.0e-9) << "Nyquist";

    FirstOrderShelf analytic;
    analytic.designHighShelf(c.cornerHz, c.gainDb, c.sampleRate);
    // All four frequencies lie below the lowest Nyquist among the cases, 22050 Hz, so none needs a
    // limit.
    for (const double frequencyHz : { 100.0, 1000.0, 5000.0, 15000.0 })
        EXPECT_NEAR(analytic.magnitudeAt(frequencyHz, c.sampleRate), measure(frequencyHz), 1.0e-9) << frequencyHz;
}

INSTANTIATE_TEST_SUITE_P(Designs, HighShelfDesign,
                         ::testing::Values(ShelfCase { "Boost1500_48k", 1500.0, 10.0, 48000.0, 1500.0 },
                                           ShelfCase { "Cut1400_44k1", 1400.0, -3.5, 44100.0, 1400.0 },
                                           ShelfCase { "CornerAboveNyquist_48k", 30000.0, 6.0, 48000.0, 23520.0 }),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct OnePoleCase
{
    double cornerHz;
    double sampleRate;
};

// This is only the test fixture; the filter under test is OnePoleLowpass.
class OnePole : public ::testing::TestWithParam<OnePoleCase>
{
};

// The step response of y += c (x - y) with c = 1 - exp(-2 pi f / fs) is
// 1 - exp(-2 pi f n / fs): a time constant of 1 / (2 pi f).
TEST_P(OnePole, StepResponseHasTheTimeConstantOfItsCorner)
{
    const auto [cornerHz, sampleRate] = GetParam();
    OnePoleLowpass lowpass;
    lowpass.setCorner(cornerHz, sampleRate);
    // Compared exactly: the stored coefficient must be the very value that the free function
    // returns for the same corner and rate.
    EXPECT_EQ(lowpass.getCoefficient(), onePoleCoefficient(cornerHz, sampleRate));
    // Counts from 1 because process moves the state before returning it, so the first output is
    // already c. For 400 Hz at 48000 Hz that is 1 - exp(-0.05236) = 0.0510.
    for (int n = 1; n <= 2000; ++n)
    {
        const float y = lowpass.process(1.0f);
        ASSERT_NEAR(y, 1.0 - std::exp(-2.0 * test::pi * cornerHz * n / sampleRate), 2.0e-6) << "sample " << n;
    }
}

TEST_P(OnePole, AnalyticMagnitudeMatchesTheMeasuredOne)
{
    const auto [cornerHz, sampleRate] = GetParam();
    // Three times the corner stays below Nyquist in every case, the closest being 42000 Hz against
    // 48000 Hz, so no limit is needed here.
    for (const double frequencyHz : { 0.0, 0.3 * cornerHz, cornerHz, 3.0 * cornerHz, 0.5 * sampleRate })
    {
        OnePoleLowpass lowpass;
        lowpass.setCorner(cornerHz, sampleRate);
        // The filter takes float samples, which is why the tolerance below is wider than the one
        // for the double-precision biquads.
        const double measured = measureGain([&](double x) { return lowpass.process(static_cast<float>(x)); },
                                            frequencyHz, sampleRate, 20000);
        EXPECT_NEAR(lowpass.magnitudeAt(frequencyHz, sampleRate), measured, 1.0e-5) << frequencyHz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Corners, OnePole,
                         ::testing::Values(OnePoleCase { 400.0, 48000.0 }, OnePoleCase { 5500.0, 44100.0 },
                                           OnePoleCase { 14000.0, 96000.0 }),
                         [](const auto& caseInfo) {
                             // The corners and rates are whole numbers, so the casts lose nothing
                             // and the names stay distinct, as in 400Hz_48000.
                             return std::to_string(static_cast<int>(caseInfo.param.cornerHz)) + "Hz_" +
                                    std::to_string(static_cast<int>(caseInfo.param.sampleRate));
                         });
} // namespace
} // namespace corvane::dsp

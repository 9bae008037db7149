// SPDX-License-Identifier: GPL-3.0-or-later
// The hall heard through the whole plug-in: an impulse at the Hall type with the mix at 100 %
// rings out at the rate the decay knob asks for, measured per octave band on the rendered
// output by Schroeder backward integration.
#include "../core/ProcessorHarness.h"
#include "analysis/DecayAnalysis.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace corvane
{
namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlockSamples = 512;
constexpr float impulseLevel = 0.5f;
// The measured T30 at 500 Hz lies within 2 % of the knob's time in every case below; a fault
// in the loop gains or loop delays moves it beyond this.
constexpr double decayTolerance = 0.05;

struct DecayCase
{
    float decayPosition;
    double decaySeconds;
    float toneKnob;
};

analysis::DecayReport renderHallImpulse(const DecayCase& c)
{
    testing::ProcessorHarness host;
    host.set(ids::reverbType, 2.0f);
    host.set(ids::reverbMix, 100.0f);
    host.set(ids::hallDecay, c.decayPosition);
    host.set(ids::reverbTone, c.toneKnob);
    host.prepare(rate, hostBlockSamples);

    auto input = host.constant(static_cast<int>((1.3 * c.decaySeconds + 1.0) * rate), 0.0f);
    for (auto& channel : input)
        channel[0] = impulseLevel;
    const auto output = host.run(input, hostBlockSamples);

    const float* channels[2] = { output[0].data(), output[1].data() };
    return analysis::measureDecay(channels, 2, output[0].size(), rate);
}

double t30At(const analysis::DecayReport& report, double centreHz)
{
    for (const auto& band : report.bands)
        if (band.centreHz == centreHz && band.t30.valid)
            return band.t30.decaySeconds;
    ADD_FAILURE() << "no valid T30 in the " << centreHz << " Hz band";
    return 0.0;
}

class HallDecay : public ::testing::TestWithParam<DecayCase>
{
};

// The mid band of every line loses 60 dB in the decay time; lows take 1.35 times as long,
// highs 0.16 .. 0.62 of it as the tone goes from 0 to 10. The one-pole band split lets 1 kHz
// decay somewhat faster than 500 Hz.
TEST_P(HallDecay, FollowsTheDecayKnobAt500HzWithLongerLowsAndShorterHighs)
{
    const auto c = GetParam();
    const auto report = renderHallImpulse(c);

    EXPECT_NEAR(t30At(report, 500.0), c.decaySeconds, decayTolerance * c.decaySeconds);
    EXPECT_GT(t30At(report, 125.0), 1.1 * t30At(report, 500.0));
    EXPECT_GT(t30At(report, 500.0), t30At(report, 2000.0));
    EXPECT_GT(t30At(report, 2000.0), t30At(report, 8000.0));
    // The one-pole split at 3 kHz still lets some of the mid band's slower decay into 8 kHz.
    const double highSeconds = (0.16 + 0.046 * c.toneKnob) * c.decaySeconds;
    EXPECT_GT(t30At(report, 8000.0), 0.95 * highSeconds);
    EXPECT_LT(t30At(report, 8000.0), highSeconds + 0.22 * c.decaySeconds);
}

INSTANTIATE_TEST_SUITE_P(DecayPositions, HallDecay,
                         ::testing::Values(DecayCase { 0.0f, 1.0, 5.0f }, DecayCase { 4.0f, 4.0, 5.0f },
                                           DecayCase { 6.0f, 10.0, 5.0f }, DecayCase { 4.0f, 4.0, 10.0f }),
                         [](const auto& testCase) {
                             return "Decay" + std::to_string(static_cast<int>(testCase.param.decaySeconds)) + "sTone"
                                    + std::to_string(static_cast<int>(testCase.param.toneKnob));
                         });
} // namespace
} // namespace corvane

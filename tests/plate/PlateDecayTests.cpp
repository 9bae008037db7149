// SPDX-License-Identifier: GPL-3.0-or-later
// The plate heard through the whole plug-in: an impulse at the Plate type with the mix at
// 100 % rings out at the rate the decay knob asks for, measured per octave band on the
// rendered output by Schroeder backward integration; and the engine on its own, for the ratio
// of its two decay bands.
#include "../common/ImpulseDecay.h"
#include "core/Parameters.h"
#include "engines/plate/PlateReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
// A fault in the loop gains or loop delays moves the measured decay well beyond this.
constexpr double decayTolerance = 0.15;

struct DecayCase
{
    float decayPosition;
    double decaySeconds;
};

class PlateDecay : public ::testing::TestWithParam<DecayCase>
{
};

// The tank's highs die in 0.91 T and its lows below the 400 Hz split 1.35 times later, so
// 1 kHz, between the two, lands near T; 4 kHz is shorter, 250 Hz longer.
TEST_P(PlateDecay, FollowsTheDecayKnobAtOneKilohertzWithLongerLowsAndShorterHighs)
{
    const auto [position, decaySeconds] = GetParam();
    const auto report = testing::measureImpulseDecay(
        1.0f, { { ids::platePreDelay, 0.0f }, { ids::plateLowCut, 20.0f }, { ids::reverbDecay, position } },
        1.6 * decaySeconds + 1.0);
    auto t30At = [&report](double centreHz) { return testing::t30At(report, centreHz); };

    EXPECT_NEAR(t30At(1000.0), decaySeconds, decayTolerance * decaySeconds);
    EXPECT_GT(t30At(250.0), t30At(1000.0));
    EXPECT_GT(t30At(1000.0), t30At(4000.0));
}

INSTANTIATE_TEST_SUITE_P(DecayPositions, PlateDecay,
                         ::testing::Values(DecayCase { 1.0f, 1.0 }, DecayCase { 3.0f, 2.0 }, DecayCase { 6.0f, 6.0 }),
                         [](const auto& testCase) {
                             return "Decay" + std::to_string(static_cast<int>(testCase.param.decaySeconds)) + "s";
                         });

// An impulse of 0.5 into both sides of the engine on its own, at the default settings but for
// the decay and open cut filters.
analysis::DecayReport measurePlateImpulse(double rate, float decaySeconds)
{
    PlateReverb plate;
    plate.prepare(rate);
    plate.setParameters(0.5f, decaySeconds, 0.5f, 0.0, true);
    plate.setCutoffs(20.0f, 20000.0f, true);

    const auto length = static_cast<size_t>((1.35 * 1.3 * decaySeconds + 0.5) * rate);
    std::vector<float> impulse(length, 0.0f), left(length, 0.0f), right(length, 0.0f);
    impulse[0] = 0.5f;
    for (size_t start = 0; start < length; start += 32)
    {
        const auto n = static_cast<int>(std::min<size_t>(32, length - start));
        const float* const in[2] = { impulse.data() + start, impulse.data() + start };
        float* const out[2] = { left.data() + start, right.data() + start };
        plate.process(in, out, 2, n, { 1.0f, 1.0f }, { 1.0f, 1.0f });
    }
    const float* channels[2] = { left.data(), right.data() };
    return analysis::measureDecay(channels, 2, length, rate);
}

class PlateLowDecay : public ::testing::TestWithParam<double>
{
};

// The two-band damping lets the lows below its 400 Hz split ring 1.35 times as long as the
// mids above it. Measured as T30 at 125 Hz against 2 kHz: there the 5.5 kHz damping, which
// shortens 2 kHz a little, and the gentle one-pole split, which leaves 2 kHz a little of the
// lows' slower decay, cancel at a decay of 1.6 s, and the ratio lands within 1 % of 1.35 at
// every rate. A ratio of 1.2 measures 1.21.
TEST_P(PlateLowDecay, LowsBelowTheSplitRingOnePointThreeFiveTimesAsLongAsTheMids)
{
    const double rate = GetParam();
    const auto report = measurePlateImpulse(rate, 1.6f);
    EXPECT_NEAR(testing::t30At(report, 125.0) / testing::t30At(report, 2000.0), 1.35, 0.06);
}

INSTANTIATE_TEST_SUITE_P(SampleRates, PlateLowDecay, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& testCase) { return std::to_string(static_cast<int>(testCase.param)); });
} // namespace
} // namespace corvane

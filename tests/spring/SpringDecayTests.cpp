// SPDX-License-Identifier: GPL-3.0-or-later
// The spring heard through the whole plug-in: an impulse at the Spring type with the mix at
// 100 % rings out at the rate the decay knob asks for, measured per octave band on the
// rendered output by Schroeder backward integration.
#include "../common/ImpulseDecay.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace corvane
{
namespace
{
// The measured T30 at 1 kHz lies within 3.3 % of the knob's time at every rate and length in
// the table below; this leaves room for the rate. (At 96 kHz a 6 s decay reads 7 % long: the
// lower half of the octave rings longer and dominates the late slope.) A loop gain that misses
// its damping make-up comes out 7 % short at 1 s and 13 % short at 2 s.
constexpr double decayTolerance = 0.05;

struct DecayCase
{
    float decayPosition;
    double decaySeconds;
    double sampleRate;
};

void PrintTo(const DecayCase& c, std::ostream* os)
{
    *os << c.decaySeconds << " s at " << c.sampleRate << " Hz";
}

class SpringDecay : public ::testing::TestWithParam<DecayCase>
{
};

// The loop gains are set for 1 kHz, so that band follows the knob; the loop damping makes
// the higher bands shorter (and the high chirp rings out in half the time), the lower ones
// longer.
TEST_P(SpringDecay, FollowsTheDecayKnobAtOneKilohertzAndShortensTowardsTheTop)
{
    const auto [position, decaySeconds, sampleRate] = GetParam();
    const auto report = testing::measureImpulseDecay(0.0f, { { ids::reverbDecay, position } },
                                                     1.6 * decaySeconds + 1.0, sampleRate);
    auto t30At = [&report](double centreHz) { return testing::t30At(report, centreHz); };

    EXPECT_NEAR(t30At(1000.0), decaySeconds, decayTolerance * decaySeconds);
    EXPECT_GT(t30At(500.0), t30At(1000.0));
    EXPECT_GT(t30At(1000.0), t30At(2000.0));
    EXPECT_GT(t30At(2000.0), t30At(4000.0));
}

INSTANTIATE_TEST_SUITE_P(DecayPositions, SpringDecay,
                         ::testing::Values(DecayCase { 1.0f, 1.0, 48000.0 }, DecayCase { 3.0f, 2.0, 48000.0 },
                                           DecayCase { 6.0f, 6.0, 48000.0 }, DecayCase { 1.0f, 1.0, 44100.0 },
                                           DecayCase { 3.0f, 2.0, 96000.0 }),
                         [](const auto& testCase) {
                             return "Decay" + std::to_string(static_cast<int>(testCase.param.decaySeconds)) + "s_"
                                    + std::to_string(static_cast<int>(testCase.param.sampleRate));
                         });
} // namespace
} // namespace corvane

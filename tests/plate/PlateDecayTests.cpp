// The plate heard through the whole plug-in: an impulse at the Plate type with the mix at
// 100 % rings out at the rate the decay knob asks for, measured per octave band on the
// rendered output by Schroeder backward integration.
#include "../common/ImpulseDecay.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
} // namespace
} // namespace corvane

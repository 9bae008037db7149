// The spring heard through the whole plug-in: an impulse at the Spring type with the mix at
// 100 % rings out at the rate the decay knob asks for, measured per octave band on the
// rendered output by Schroeder backward integration.
#include "../common/ImpulseDecay.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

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

class SpringDecay : public ::testing::TestWithParam<DecayCase>
{
};

// The loop gains are set for 1 kHz, so that band follows the knob; the loop damping makes
// the higher bands shorter (and the high chirp rings out in half the time), the lower ones
// longer.
TEST_P(SpringDecay, FollowsTheDecayKnobAtOneKilohertzAndShortensTowardsTheTop)
{
    const auto [position, decaySeconds] = GetParam();
    const auto report = testing::measureImpulseDecay(0.0f, { { ids::reverbDecay, position } },
                                                     1.6 * decaySeconds + 1.0);
    auto t30At = [&report](double centreHz) { return testing::t30At(report, centreHz); };

    EXPECT_NEAR(t30At(1000.0), decaySeconds, decayTolerance * decaySeconds);
    EXPECT_GT(t30At(500.0), t30At(1000.0));
    EXPECT_GT(t30At(1000.0), t30At(2000.0));
    EXPECT_GT(t30At(2000.0), t30At(4000.0));
}

INSTANTIATE_TEST_SUITE_P(DecayPositions, SpringDecay,
                         ::testing::Values(DecayCase { 1.0f, 1.0 }, DecayCase { 3.0f, 2.0 }, DecayCase { 6.0f, 6.0 }),
                         [](const auto& testCase) {
                             return "Decay" + std::to_string(static_cast<int>(testCase.param.decaySeconds)) + "s";
                         });
} // namespace
} // namespace corvane

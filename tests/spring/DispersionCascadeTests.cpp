// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Random.h"
#include "engines/spring/DispersionCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
// Checks DispersionCascade in two ways. Pseudo-random frames run through it and through a plain
// scalar model, and the outputs must be equal to the bit; an impulse then gives its magnitude and
// group delay, compared with the closed form. Both tests configure the cascade before setting one
// coefficient per lane, and process in place, so inputs and expectations are taken before the
// call.
constexpr int numLanes = LaneFrame::numLanes;

// Each lane on its own, one frame after the other, straight from the stage formula
// w = x - a m; m := w; x = a w + m_old.
class ScalarCascade
{
public:
    // Copies numLanes coefficients and starts from zeroed memory. The stretch must be at least 1,
    // since it is the modulus of the ring position.
    ScalarCascade(int numStages, int stretch, const float* coefficients)
        : stages(numStages), stretchSamples(stretch),
          memory(static_cast<size_t>(numStages * stretch * numLanes), 0.0f),
          a(coefficients, coefficients + numLanes)
    {
    }

    void processFrame(float* lanes)
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            float x = lanes[lane];
            for (int stage = 0; stage < stages; ++stage)
            {
                // Slots are ordered by stage, then ring position, then lane. With 6 lanes and
                // stretch 6, stage 2 at position 3, lane 1 is (2 * 6 + 3) * 6 + 1 = 91.
                float& m = memory[static_cast<size_t>((stage * stretchSamples + position) * numLanes + lane)];
                // A copy, because m is a reference and is overwritten before the output needs its
                // previous value.
                const float old = m;
                const float w = x - a[static_cast<size_t>(lane)] * old;
                m = w;
                // With a = 0.5 and an impulse of 1, the first visit gives w = 1 and output 0.5;
                // the next visit to that slot gives w = -0.5 and output 0.75.
                x = a[static_cast<size_t>(lane)] * w + old;
            }
            lanes[lane] = x;
        }
        // Moves once per frame, after every lane and stage, so each slot is read again exactly
        // stretchSamples frames after it was written.
        position = (position + 1) % stretchSamples;
    }

private:
    int stages;
    int stretchSamples;
    int position = 0;
    std::vector<float> memory;
    std::vector<float> a;
};

struct CascadeCase
{
    int numStages;
    int stretch;
    int framesPerCall;
};

class CascadeAgainstScalar : public ::testing::TestWithParam<CascadeCase>
{
};

TEST_P(CascadeAgainstScalar, MatchesTheScalarFormulaLaneForLaneBitForBit)
{
    const auto [numStages, stretch, framesPerCall] = GetParam();
    const float coefficients[numLanes] = { 0.62f, 0.71f, 0.55f, 0.66f, 0.75f, -0.55f };

    DispersionCascade cascade;
    cascade.configure(numStages, stretch);
    for (int lane = 0; lane < numLanes; ++lane)
        cascade.setCoefficient(lane, coefficients[lane]);
    ScalarCascade reference(numStages, stretch, coefficients);

    dsp::RandomLcg random(99);
    constexpr int totalFrames = 600;
    std::vector<LaneFrame> frames(static_cast<size_t>(framesPerCall));
    // The last call is full length too, so slightly more than totalFrames may run: 19 calls of 32
    // make 608.
    for (int start = 0; start < totalFrames; start += framesPerCall)
    {
        std::vector<std::vector<float>> expected;
        for (auto& frame : frames)
        {
            for (float& x : frame.lanes)
                x = static_cast<float>(random.nextSigned());
            std::vector<float> lanes(frame.lanes, frame.lanes + numLanes);
            reference.processFrame(lanes.data());
            expected.push_back(lanes);
        }
        cascade.process(frames.data(), framesPerCall);

        // The recursion carries an error forward, so the test stops at the first mismatch.
        for (int f = 0; f < framesPerCall; ++f)
            for (int lane = 0; lane < numLanes; ++lane)
                ASSERT_EQ(frames[static_cast<size_t>(f)].lanes[lane], expected[static_cast<size_t>(f)][static_cast<size_t>(lane)])
                    << "frame " << start + f << ", lane " << lane;
    }
}

// Stretch 1 and 2 let frames of one call share ring slots; 5, 6, 11 and 22 are the stretches
// of the common sample rates. Calls of 1, 3, 13 and 32 frames cover whole groups and
// remainders.
INSTANTIATE_TEST_SUITE_P(StretchesAndCallSizes, CascadeAgainstScalar,
                         ::testing::Values(CascadeCase { 40, 1, 32 }, CascadeCase { 40, 1, 13 },
                                           CascadeCase { 70, 2, 32 }, CascadeCase { 70, 5, 3 },
                                           CascadeCase { 70, 6, 32 }, CascadeCase { 70, 6, 1 },
                                           CascadeCase { 70, 11, 13 }, CascadeCase { 70, 22, 32 }),
                         [](const auto& testCase) {
                             // Gives names such as 40Stages_Stretch1_32Frames.
                             const auto& c = testCase.param;
                             return std::to_string(c.numStages) + "Stages_Stretch" + std::to_string(c.stretch) + "_"
                                    + std::to_string(c.framesPerCall) + "Frames";
                         });

// The impulse response of every lane has unit magnitude and the group delay of the closed
// form N S (1 - a^2) / (1 + 2 a cos(w S) + a^2) at every frequency.
TEST(DispersionCascade, IsAnAllpassWithTheClosedFormGroupDelay)
{
    constexpr double sampleRate = 48000.0;
    constexpr int numStages = 70;
    constexpr int stretch = 6;
    // Long enough for the tails to die out: the slowest lane, a = 0.71, peaks at about 2480
    // samples of delay near 4 kHz.
    constexpr int length = 1 << 15;
    const float coefficients[numLanes] = { 0.62f, 0.71f, 0.55f, 0.0f, -0.3f, -0.55f };

    DispersionCascade cascade;
    cascade.configure(numStages, stretch);
    for (int lane = 0; lane < numLanes; ++lane)
        cascade.setCoefficient(lane, coefficients[lane]);

    std::vector<LaneFrame> response(static_cast<size_t>(length), LaneFrame {});
    for (float& x : response[0].lanes)
        x = 1.0f;
    cascade.process(response.data(), length);

    for (const double frequencyHz : { 250.0, 1000.0, 2500.0, 3900.0 })
    {
        const double w = 2.0 * 3.141592653589793 * frequencyHz / sampleRate;
        for (int lane = 0; lane < numLanes; ++lane)
        {
            std::complex<double> spectrum, weighted;
            for (int n = 0; n < length; ++n)
            {
                const auto term = static_cast<double>(response[static_cast<size_t>(n)].lanes[lane])
                                  * std::polar(1.0, -w * n);
                spectrum += term;
                weighted += static_cast<double>(n) * term;
            }
            // Weighting by n differentiates the spectrum over frequency, so the real part of the
            // ratio is the group delay. A lone 1 at n = 3 gives exactly 3.
            const double groupDelay = (weighted / spectrum).real();
            const double expected = DispersionCascade::groupDelaySamples(numStages, stretch, coefficients[lane],
                                                                         frequencyHz, sampleRate);
            EXPECT_NEAR(std::abs(spectrum), 1.0, 1e-4) << frequencyHz << " Hz, lane " << lane;
            // The tolerance is relative plus a small floor: the lane with a = 0 delays by 70 * 6 =
            // 420 samples and may be off by 0.43.
            EXPECT_NEAR(groupDelay, expected, 1e-3 * expected + 0.01) << frequencyHz << " Hz, lane " << lane;
        }
    }
}
} // namespace
} // namespace corvane

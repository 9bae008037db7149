// SPDX-License-Identifier: GPL-3.0-or-later
// Decay times measured on rendered responses (Schroeder backward integration): the shaped
// responses, and the room heard through the whole plug-in at the Room type.
#include "../core/ProcessorHarness.h"
#include "RoomTestSignals.h"
#include "analysis/DecayAnalysis.h"
#include "core/Parameters.h"
#include "engines/room/RoomResponses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
constexpr double rate = 48000.0;
constexpr int directWindowSamples = 1440; // shaping leaves the first 30 ms alone

// The four channels of pair p, from `offset` on.
analysis::DecayReport measurePair(const RoomResponses::ResponseSet& set, int pair, int offset)
{
    const float* channels[4];
    for (int c = 0; c < 4; ++c)
        channels[c] = set[static_cast<size_t>(2 * pair + c / 2)].getReadPointer(c % 2) + offset;
    return analysis::measureDecay(channels, 4, static_cast<size_t>(set[static_cast<size_t>(2 * pair)].getNumSamples() - offset), rate);
}

// 0.1 s asks for 0.4 times each room's nominal decay: booth 0.1 s, closet 0.072 s, small
// room 0.136 s, measured after the untouched first 30 ms.
TEST(RoomShaping, ShorteningTapersEachRoomToItsShareOfTheRequestedDecay)
{
    RoomResponses::ResponseSet shaped;
    RoomResponses::embedded().shapeResponses(0.1f, shaped);
    for (int p = 0; p < RoomResponses::numPairs; ++p)
    {
        const double expected = 0.1 * RoomResponses::nominalDecayFactor(p);
        const auto report = measurePair(shaped, p, directWindowSamples);
        ASSERT_TRUE(report.broadband.t20.valid);
        EXPECT_NEAR(report.broadband.t20.decaySeconds, expected, 0.15 * expected) << "pair " << p;
    }
}

// 1 s is four times the booth's scale: the analysis finds each band four times as long as in
// the recording. The two top bands come out longer: their second-order band filters also
// pass the skirts of the slower bands below them, in the synthetic tail as in the analysis.
TEST(RoomShaping, ExtendingMakesEveryBandFourTimesItsMeasuredDecay)
{
    const auto& base = RoomResponses::embedded();
    RoomResponses::ResponseSet shaped;
    base.shapeResponses(1.0f, shaped);

    std::array<juce::MemoryBlock, RoomResponses::numPairs> files;
    for (int p = 0; p < RoomResponses::numPairs; ++p)
    {
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < 4; ++c)
        {
            const auto& response = shaped[static_cast<size_t>(2 * p + c / 2)];
            channels.emplace_back(response.getReadPointer(c % 2), response.getReadPointer(c % 2) + response.getNumSamples());
        }
        files[static_cast<size_t>(p)] = testing::makeWavFile(channels);
    }
    const RoomResponses extended(files);
    for (int p = 0; p < RoomResponses::numPairs; ++p)
        for (int band = 0; band < RoomResponses::numBands; ++band)
        {
            const double expected = 4.0 * base.getBandDecays()[static_cast<size_t>(p)][static_cast<size_t>(band)];
            const double measured = extended.getBandDecays()[static_cast<size_t>(p)][static_cast<size_t>(band)];
            const double longest = (band >= 5 ? 1.3 : 1.15) * expected;
            EXPECT_GT(measured, 0.85 * expected) << "pair " << p << " band " << band;
            EXPECT_LT(measured, longest) << "pair " << p << " band " << band;
        }
}

// The room through the whole plug-in, rendered offline (so the shaped responses are in place
// before the impulse), 100 % wet, the booth.
analysis::DecayReport renderRoomImpulse(float decayPosition, float sizeControl, double seconds)
{
    testing::ProcessorHarness host;
    host.processor.setNonRealtime(true);
    host.set(ids::reverbType, 3.0f);
    host.set(ids::reverbMix, 100.0f);
    host.set(ids::roomDecay, decayPosition);
    host.set(ids::roomSize, sizeControl);
    host.prepare(rate, 512);
    auto input = host.constant(static_cast<int>(seconds * rate), 0.0f);
    for (auto& channel : input)
        channel[0] = 0.5f;
    const auto output = host.run(input, 512);
    const float* channels[2] = { output[0].data(), output[1].data() };
    return analysis::measureDecay(channels, 2, output[0].size(), rate);
}

struct ProcessorDecayCase
{
    const char* name;
    float decayPosition;
    double decaySeconds;
};

class RoomThroughProcessor : public ::testing::TestWithParam<ProcessorDecayCase>
{
};

TEST_P(RoomThroughProcessor, BoothMidBandsRingForTheDecayTheKnobShows)
{
    const auto& testCase = GetParam();
    const auto report = renderRoomImpulse(testCase.decayPosition, 5.0f, 2.5);
    for (const auto& band : report.bands)
    {
        if (band.centreHz != 500.0 && band.centreHz != 1000.0)
            continue;
        ASSERT_TRUE(band.t30.valid) << band.centreHz << " Hz";
        EXPECT_NEAR(band.t30.decaySeconds, testCase.decaySeconds, 0.2 * testCase.decaySeconds) << band.centreHz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(DecayPositions, RoomThroughProcessor,
                         ::testing::Values(ProcessorDecayCase { "Shortest", 0.0f, 0.1 },
                                           ProcessorDecayCase { "AsRecorded", 2.0f, 0.25 },
                                           ProcessorDecayCase { "Longest", 5.0f, 1.0 }),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The room responses: how files are read into six responses, what the analysis measures and
// how shaping keeps, tapers or extends them.
#include "RoomTestSignals.h"
#include "dsp/Random.h"
#include "engines/room/RoomResponses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
constexpr double rate = 48000.0;

// Noise of `seconds` whose amplitude falls 60 dB in `decaySeconds` (none when 0).
std::vector<float> decayingNoise(double seconds, double decaySeconds, std::uint64_t seed)
{
    dsp::RandomLcg random(seed);
    std::vector<float> x(static_cast<size_t>(seconds * rate));
    for (size_t k = 0; k < x.size(); ++k)
    {
        const double envelope = decaySeconds > 0.0 ? std::exp(-6.9078 * k / (decaySeconds * rate)) : 1.0;
        x[k] = static_cast<float>(0.1 * envelope * random.nextSigned());
    }
    return x;
}

std::array<juce::MemoryBlock, RoomResponses::numPairs> threeFiles(const juce::MemoryBlock& file)
{
    return { file, file, file };
}

TEST(RoomResponses, EmbeddedRecordingsAreSixStereoResponsesOfPointEightSecondsAt48kHz)
{
    const auto& responses = RoomResponses::embedded();
    EXPECT_EQ(responses.getResponseRate(), 48000.0);
    for (const auto& response : responses.getBaseResponses())
    {
        EXPECT_EQ(response.getNumChannels(), 2);
        EXPECT_EQ(response.getNumSamples(), 38400);
    }
}

// The knob's 0.25 s is the booth as recorded, so the recordings measure their nominal decays
// (0.18, 0.25, 0.34 s) in the mid bands.
TEST(RoomResponses, MidBandsOfTheRecordingsMeasureTheirNominalDecays)
{
    const auto& decays = RoomResponses::embedded().getBandDecays();
    for (int p = 0; p < RoomResponses::numPairs; ++p)
    {
        const double nominal = 0.25 * RoomResponses::nominalDecayFactor(p);
        for (int band : { 2, 3, 4 }) // 500 Hz, 1 kHz, 2 kHz
            EXPECT_NEAR(decays[static_cast<size_t>(p)][static_cast<size_t>(band)], nominal, 0.15 * nominal)
                << "pair " << p << " band " << band;
        // Longer in the low mids than at the top.
        EXPECT_GT(decays[static_cast<size_t>(p)][1], decays[static_cast<size_t>(p)][6]) << "pair " << p;
    }
}

TEST(RoomResponses, AQuarterSecondGivesTheRecordingsUnchanged)
{
    const auto& responses = RoomResponses::embedded();
    RoomResponses::ResponseSet shaped;
    responses.shapeResponses(0.25f, shaped);
    for (size_t r = 0; r < shaped.size(); ++r)
    {
        const auto& base = responses.getBaseResponses()[r];
        ASSERT_EQ(shaped[r].getNumSamples(), base.getNumSamples());
        ASSERT_EQ(shaped[r].getNumChannels(), base.getNumChannels());
        for (int c = 0; c < base.getNumChannels(); ++c)
            for (int k = 0; k < base.getNumSamples(); ++k)
                ASSERT_EQ(shaped[r].getSample(c, k), base.getSample(c, k)) << "response " << r;
    }
}

TEST(RoomResponses, ShorteningKeepsTheFirstThirtyMillisecondsAndTheLength)
{
    const auto& responses = RoomResponses::embedded();
    RoomResponses::ResponseSet shaped;
    responses.shapeResponses(0.1f, shaped);
    for (size_t r = 0; r < shaped.size(); ++r)
    {
        const auto& base = responses.getBaseResponses()[r];
        ASSERT_EQ(shaped[r].getNumSamples(), base.getNumSamples());
        for (int k = 0; k <= 1440; ++k)
            ASSERT_EQ(shaped[r].getSample(0, k), base.getSample(0, k)) << "response " << r << " sample " << k;
        EXPECT_LT(std::abs(shaped[r].getSample(0, 20000)), std::abs(base.getSample(0, 20000)) + 1.0e-12);
    }
}

struct TaperCase
{
    const char* name;
    double rate;        // the recordings' rate
    float decaySeconds; // below 0.25 s: shorter than recorded
};

class RoomShortening : public ::testing::TestWithParam<TaperCase>
{
};

// Four channels of decaying noise at `fileRate`, for shaping responses recorded at other rates.
juce::MemoryBlock noiseFileAt(double fileRate)
{
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < 4; ++c)
    {
        dsp::RandomLcg random(31 + static_cast<std::uint64_t>(c));
        std::vector<float> x(static_cast<size_t>(0.6 * fileRate));
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = static_cast<float>(0.2 * std::exp(-6.9078 * static_cast<double>(k) / (0.3 * fileRate)) * random.nextSigned());
        channels.push_back(std::move(x));
    }
    return testing::makeWavFile(channels, fileRate);
}

// A shorter decay keeps each response as recorded for its first 30 ms and from there on
// multiplies it by an exponential envelope that turns the room's nominal decay D (0.72, 1 and
// 1.36 times 0.25 s) into 4 * decay * D: exp(-6.9078 (1 / (4 decay D) - 1 / D) (k - w) / rate)
// at sample k, w being the first sample after the 30 ms. Sample by sample, to float accuracy.
TEST_P(RoomShortening, IsTheResponseTimesItsEnvelopeSampleBySample)
{
    const auto& testCase = GetParam();
    // The product's recordings at their own rate; noise files at the others.
    std::unique_ptr<RoomResponses> fromNoise;
    if (testCase.rate != 48000.0)
        fromNoise = std::make_unique<RoomResponses>(threeFiles(noiseFileAt(testCase.rate)));
    const auto& responses = fromNoise != nullptr ? *fromNoise : RoomResponses::embedded();
    ASSERT_EQ(responses.getResponseRate(), testCase.rate);

    RoomResponses::ResponseSet shaped;
    ASSERT_TRUE(responses.shapeResponses(testCase.decaySeconds, shaped));
    const int w = static_cast<int>(0.03 * testCase.rate);
    const double stretch = 4.0 * static_cast<double>(testCase.decaySeconds);
    for (int r = 0; r < RoomResponses::numResponses; ++r)
    {
        const auto& base = responses.getBaseResponses()[static_cast<size_t>(r)];
        const auto& out = shaped[static_cast<size_t>(r)];
        ASSERT_EQ(out.getNumChannels(), base.getNumChannels());
        ASSERT_EQ(out.getNumSamples(), base.getNumSamples());
        ASSERT_GT(base.getNumSamples(), w);
        const double nominalSeconds = 0.25 * RoomResponses::nominalDecayFactor(r / 2);
        const double nepersPerSecond = 6.9078 * (1.0 / (stretch * nominalSeconds) - 1.0 / nominalSeconds);
        for (int c = 0; c < base.getNumChannels(); ++c)
            for (int k = 0; k < base.getNumSamples(); ++k)
            {
                const double envelope = k < w ? 1.0 : std::exp(-nepersPerSecond * (k - w) / testCase.rate);
                const double expected = static_cast<double>(base.getSample(c, k)) * envelope;
                ASSERT_NEAR(out.getSample(c, k), expected,
                            std::numeric_limits<float>::epsilon() * std::abs(expected) + std::numeric_limits<float>::denorm_min())
                    << "response " << r << " channel " << c << " sample " << k << " (envelope " << envelope << ")";
            }
    }
}

INSTANTIATE_TEST_SUITE_P(DecaysAndRates, RoomShortening,
                         ::testing::Values(TaperCase { "Recordings48000_0_1s", 48000.0, 0.1f },
                                           TaperCase { "Recordings48000_0_24s", 48000.0, 0.24f },
                                           TaperCase { "Noise44100_0_17s", 44100.0, 0.17f },
                                           TaperCase { "Noise96000_0_12s", 96000.0, 0.12f }),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The shaper thread must end promptly when its engine goes: a long extension gives up at
// the next look after being asked to stop, and says so.
TEST(RoomResponses, ExtendingGivesUpSoonAfterBeingAskedToStop)
{
    const auto& responses = RoomResponses::embedded();
    RoomResponses::ResponseSet shaped;
    int looks = 0;
    EXPECT_FALSE(responses.shapeResponses(1.0f, shaped, [&looks] { return ++looks >= 3; }));
    EXPECT_EQ(looks, 3);

    looks = 0;
    EXPECT_TRUE(responses.shapeResponses(1.0f, shaped, [&looks] { return ++looks < 0; }));
    EXPECT_GE(looks, RoomResponses::numResponses * 2 * RoomResponses::numBands) << "a look per response, channel and band";
}

TEST(RoomResponses, ExtendingKeepsTheStartAndEndsInAFade)
{
    const auto& responses = RoomResponses::embedded();
    RoomResponses::ResponseSet shaped;
    responses.shapeResponses(1.0f, shaped);
    for (size_t r = 0; r < shaped.size(); ++r)
    {
        const auto& base = responses.getBaseResponses()[r];
        const int length = shaped[r].getNumSamples();
        EXPECT_GT(length, base.getNumSamples());
        EXPECT_LE(length, 96000);
        for (int c = 0; c < 2; ++c)
        {
            for (int k = 0; k < 1440; ++k)
                ASSERT_EQ(shaped[r].getSample(c, k), base.getSample(c, k)) << "response " << r;
            EXPECT_LT(std::abs(shaped[r].getSample(c, length - 1)), 1.0e-6);
        }
    }
}

// A response whose energy never falls 25 dB (all of it in the last sample) or that has none
// gives nothing to measure: each pair keeps its nominal decay.
TEST(RoomResponses, ABandThatNeverFallsTwentyFiveDecibelsKeepsTheNominalDecay)
{
    for (bool silent : { false, true })
    {
        std::vector<std::vector<float>> channels(4, std::vector<float>(4800, 0.0f));
        if (! silent)
            for (auto& channel : channels)
                channel.back() = 0.5f;
        const RoomResponses responses(threeFiles(testing::makeWavFile(channels)));
        for (int p = 0; p < RoomResponses::numPairs; ++p)
            for (double decay : responses.getBandDecays()[static_cast<size_t>(p)])
                EXPECT_DOUBLE_EQ(decay, 0.25 * RoomResponses::nominalDecayFactor(p)) << "pair " << p << (silent ? " silent" : "");
    }
}

TEST(RoomResponses, ExtensionIsCappedAtTwoSeconds)
{
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < 4; ++c)
        channels.push_back(decayingNoise(0.8, 1.0, 21 + static_cast<std::uint64_t>(c)));
    const RoomResponses responses(threeFiles(testing::makeWavFile(channels)));
    RoomResponses::ResponseSet shaped;
    responses.shapeResponses(1.0f, shaped);
    for (const auto& response : shaped)
        EXPECT_EQ(response.getNumSamples(), 96000);
}

TEST(RoomResponses, AFileWithTwoChannelsFeedsBothInputsAtHalfLevel)
{
    const std::vector<std::vector<float>> channels { decayingNoise(0.5, 0.2, 1), decayingNoise(0.5, 0.2, 2) };
    const RoomResponses responses(threeFiles(testing::makeWavFile(channels)));
    for (const auto& response : responses.getBaseResponses())
    {
        ASSERT_EQ(response.getNumSamples(), 24000);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 24000; k += 97)
                ASSERT_EQ(response.getSample(c, k), 0.5f * channels[static_cast<size_t>(c)][static_cast<size_t>(k)]);
    }
}

TEST(RoomResponses, AnUnreadableFileGivesEmptyResponsesThatShapeToEmptyResponses)
{
    const char garbage[] = "RIFF this is not a wave file at all";
    std::array<juce::MemoryBlock, RoomResponses::numPairs> files { juce::MemoryBlock(garbage, sizeof garbage), juce::MemoryBlock(),
                                                                   juce::MemoryBlock(garbage, 4) };
    const RoomResponses responses(files);
    RoomResponses::ResponseSet shaped;
    for (float decay : { 0.1f, 0.25f, 1.0f })
    {
        responses.shapeResponses(decay, shaped);
        for (size_t r = 0; r < shaped.size(); ++r)
        {
            EXPECT_EQ(responses.getBaseResponses()[r].getNumSamples(), 0);
            EXPECT_EQ(shaped[r].getNumSamples(), 0) << "decay " << decay;
        }
    }
}
} // namespace
} // namespace corvane

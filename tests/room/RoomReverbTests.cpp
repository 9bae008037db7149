// SPDX-License-Identifier: GPL-3.0-or-later
// The room engine alone: a Dirac returns the recordings (true stereo, no latency), the size
// control runs only the pairs it needs and blends them with equal power, and the shaper's
// hand-off never holds up the audio side.
#include "RoomTestSignals.h"
#include "dsp/Biquad.h"
#include "dsp/Random.h"
#include "dsp/Saturation.h"
#include "engines/room/RoomReverb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace corvane
{
namespace
{
constexpr double rate = 48000.0;
constexpr float neutralDwell = 0.5f; // 0 dB drive, 0 dB make-up
constexpr float openTone = 1.0f;     // tone low-pass at 16 kHz
constexpr float boothSize = 0.5f;    // the size control's middle: the booth alone
constexpr float referenceDecay = 0.25f;

std::vector<std::vector<float>> impulseOn(int side, int length, float level)
{
    std::vector<std::vector<float>> input(2, std::vector<float>(static_cast<size_t>(length), 0.0f));
    input[static_cast<size_t>(side)][0] = level;
    return input;
}

// A Dirac into one input side comes back as that side's booth responses at both outputs,
// through the output stage's fixed gains and the open tone low-pass, from the first sample on.
TEST(RoomReverb, DiracReturnsTheBoothResponsesOfEachInputAtBothOutputsWithoutLatency)
{
    const auto& booth = RoomResponses::embedded().getBaseResponses();
    RoomReverb engine;
    engine.prepare(rate);
    engine.setParameters(neutralDwell, referenceDecay, openTone, 0.0, boothSize, true);
    engine.setCutoffs(20.0f, 20000.0f, true);

    constexpr float level = 0.5f;
    // Drive (saturator slope 1 at 0, but not linear at 0.5), half level per input, soft-clip drive.
    const double gain = dsp::biasedTanh(level, 0.04f) * 0.5 * 2.32;
    for (int side = 0; side < 2; ++side)
    {
        engine.reset();
        const auto& response = booth[static_cast<size_t>(2 + side)];
        const auto output = testing::runRoom(engine, impulseOn(side, response.getNumSamples(), level));

        for (int c = 0; c < 2; ++c)
        {
            dsp::Biquad tone;
            tone.designLowPass(16000.0, 0.7071068, rate);
            double peak = 0.0, worst = 0.0;
            for (int i = 0; i < response.getNumSamples(); ++i)
            {
                const double expected = tone.process(gain * response.getSample(c, i), 0);
                peak = std::max(peak, std::abs(expected));
                worst = std::max(worst, std::abs(output[static_cast<size_t>(c)][static_cast<size_t>(i)] - expected));
            }
            EXPECT_GT(peak, 0.005) << "input " << side << " output " << c;
            EXPECT_LT(peak, 1.0) << "the soft clip's linear range";
            EXPECT_LT(worst, 1.0e-4 * peak) << "input " << side << " output " << c;
        }
    }
}

struct SizeCase
{
    const char* name;
    float size;               // control 0 .. 1
    bool pairRuns[3];         // closet, booth, small room
};

class RoomSizeAtRest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(RoomSizeAtRest, RunsOnlyThePairsWithinOnePositionOfTheSize)
{
    const auto& testCase = GetParam();
    RoomReverb engine;
    engine.prepare(rate);
    engine.setParameters(neutralDwell, referenceDecay, openTone, 0.0, testCase.size, true);
    testing::runRoom(engine, impulseOn(0, 256, 0.5f));
    for (int k = 0; k < RoomReverb::numConvolutions; ++k)
        EXPECT_EQ(engine.isConvolutionActive(k), testCase.pairRuns[k / 2]) << "convolution " << k;
}

INSTANTIATE_TEST_SUITE_P(Positions, RoomSizeAtRest,
                         ::testing::Values(SizeCase { "Closet", 0.0f, { true, false, false } },
                                           SizeCase { "ClosetToBooth", 0.25f, { true, true, false } },
                                           SizeCase { "Booth", 0.5f, { false, true, false } },
                                           SizeCase { "BoothToRoom", 0.75f, { false, true, true } },
                                           SizeCase { "Room", 1.0f, { false, false, true } }),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(RoomReverb, PairWeightsAreEqualPowerHalfWayAndOneOnAPosition)
{
    EXPECT_FLOAT_EQ(RoomReverb::pairWeight(0.5f, 0), std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(RoomReverb::pairWeight(0.5f, 1), std::sqrt(0.5f));
    EXPECT_EQ(RoomReverb::pairWeight(0.5f, 2), 0.0f);
    EXPECT_EQ(RoomReverb::pairWeight(1.0f, 1), 1.0f);
    EXPECT_EQ(RoomReverb::pairWeight(1.0f, 0), 0.0f);
    EXPECT_EQ(RoomReverb::pairWeight(1.0f, 2), 0.0f);
}

TEST(RoomReverb, AGlideFromClosetToRoomRunsAllThreePairs)
{
    RoomReverb engine;
    engine.prepare(rate);
    engine.setParameters(neutralDwell, referenceDecay, openTone, 0.0, 0.0f, true);
    engine.setParameters(neutralDwell, referenceDecay, openTone, 0.0, 1.0f, false);
    testing::runRoom(engine, impulseOn(0, 64, 0.5f));
    for (int k = 0; k < RoomReverb::numConvolutions; ++k)
        EXPECT_TRUE(engine.isConvolutionActive(k)) << "convolution " << k;
}

TEST(RoomReverb, MonoFeedsBothInputsFromChannelZeroAndWritesOnlyChannelZero)
{
    RoomReverb engine;
    engine.prepare(rate);
    engine.setParameters(neutralDwell, referenceDecay, openTone, 0.0, boothSize, true);

    std::vector<float> input(4800, 0.0f), output(4800, 0.0f), untouched(4800, 0.25f);
    input[0] = 0.5f;
    for (int start = 0; start < 4800; start += 32)
    {
        const float* in[1] = { input.data() + start };
        float* out[2] = { output.data() + start, untouched.data() + start };
        engine.process(in, out, 1, 32, { 1.0f, 1.0f }, { 1.0f, 1.0f });
    }
    for (float x : untouched)
        ASSERT_EQ(x, 0.25f);

    // Channel 0 hears both inputs' responses at the left output.
    const auto& booth = RoomResponses::embedded().getBaseResponses();
    const double gain = dsp::biasedTanh(0.5f, 0.04f) * 0.5 * 2.32;
    dsp::Biquad tone;
    tone.designLowPass(16000.0, 0.7071068, rate);
    for (int i = 0; i < 4800; ++i)
    {
        const double expected = tone.process(gain * (booth[2].getSample(0, i) + booth[3].getSample(0, i)), 0);
        ASSERT_NEAR(output[static_cast<size_t>(i)], expected, 1.0e-6) << "sample " << i;
    }
}

TEST(RoomReverb, PreDelayShiftsTheWholeResponse)
{
    auto render = [](double preDelaySeconds) {
        RoomReverb engine;
        engine.prepare(rate);
        engine.setParameters(neutralDwell, referenceDecay, openTone, preDelaySeconds, boothSize, true);
        return testing::runRoom(engine, impulseOn(0, 9600, 0.5f));
    };
    const auto direct = render(0.0);
    const auto delayed = render(0.05);
    for (size_t i = 0; i < 2400; ++i)
        ASSERT_EQ(delayed[0][i], 0.0f) << "sample " << i;
    for (size_t i = 0; i + 2400 < 9600; ++i)
        ASSERT_NEAR(delayed[0][i + 2400], direct[0][i], 1.0e-6) << "sample " << i;
}

TEST(RoomReverb, ResetSilencesTheTailAndSilenceMakesTheEngineIdle)
{
    RoomReverb engine;
    engine.prepare(rate);
    engine.setParameters(neutralDwell, referenceDecay, openTone, 0.0, boothSize, true);
    testing::runRoom(engine, impulseOn(0, 320, 0.5f));
    EXPECT_FALSE(engine.isIdle());
    engine.reset();
    const auto after = testing::runRoom(engine, impulseOn(0, 4800, 0.0f));
    for (const auto& channel : after)
        for (float x : channel)
            ASSERT_EQ(x, 0.0f);

    // With the input gain at zero, the tail rings out and one more second of silence makes
    // the engine idle.
    testing::runRoom(engine, impulseOn(0, 320, 0.5f));
    float silence[32] = {}, out[2][32] = {};
    const float* in[2] = { silence, silence };
    float* outs[2] = { out[0], out[1] };
    for (int i = 0; i < 38400 / 32; ++i)
        engine.process(in, outs, 2, 32, { 0.0f, 0.0f }, { 1.0f, 1.0f });
    EXPECT_FALSE(engine.isIdle());
    for (int i = 0; i < 96000 / 32; ++i)
        engine.process(in, outs, 2, 32, { 0.0f, 0.0f }, { 1.0f, 1.0f });
    EXPECT_TRUE(engine.isIdle());
}

// The audio side only looks at a flag: the call right after a decay change returns with the
// old responses while the shaper is still building (a full extension takes far longer than
// one call), and a later call takes the new set.
TEST(RoomReverbShaper, HandsNewResponsesOverWithoutHoldingUpTheAudioSide)
{
    RoomReverb engine;
    engine.prepare(rate);
    engine.setParameters(neutralDwell, 1.0f, openTone, 0.0, boothSize, false);
    testing::runRoom(engine, impulseOn(0, 32, 0.5f));
    EXPECT_EQ(engine.getShapedDecay(), referenceDecay);

    ASSERT_TRUE(testing::waitForShapedDecay(engine, 1.0f));
    EXPECT_EQ(engine.getResponseSetsBuilt(), 1);
}

TEST(RoomReverbShaper, BuildsNothingForTheSameDecayOrAChangeOfFiveMillisecondsOrLess)
{
    RoomReverb engine;
    engine.prepare(rate);
    engine.setParameters(neutralDwell, 0.6f, openTone, 0.0, boothSize, false);
    ASSERT_TRUE(testing::waitForShapedDecay(engine, 0.6f));
    ASSERT_EQ(engine.getResponseSetsBuilt(), 1);

    for (float decay : { 0.6f, 0.604f, 0.596f, 0.6f })
    {
        engine.setParameters(neutralDwell, decay, openTone, 0.0, boothSize, false);
        testing::runRoom(engine, impulseOn(0, 3200, 0.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(40)); // several of the shaper's looks
        testing::runRoom(engine, impulseOn(0, 32, 0.0f));
    }
    EXPECT_EQ(engine.getResponseSetsBuilt(), 1);
    EXPECT_EQ(engine.getShapedDecay(), 0.6f);
}

// The decay moves every few blocks for three seconds while an audio thread plays noise through
// two pairs: the shaper builds set after set, the audio side takes each one (crossfading the
// running pairs) and never goes non-finite. The hand-off's race check is this test
// under ThreadSanitizer.
TEST(RoomReverbShaper, RapidDecayChangesWhileAudioRunsHandOverSetAfterSet)
{
    RoomReverb engine;
    engine.prepare(rate);
    engine.setParameters(neutralDwell, referenceDecay, openTone, 0.0, 0.25f, true);

    std::atomic<bool> allFinite { true };
    std::thread audio([&] {
        const float decays[] = { 0.1f, 0.6f, 1.0f, 0.3f, 0.8f, 0.15f, 0.45f };
        float in[2][32] = {}, out[2][32] = {};
        const float* inputs[2] = { in[0], in[1] };
        float* outputs[2] = { out[0], out[1] };
        juce::Random random(3);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int block = 0; std::chrono::steady_clock::now() < end; ++block)
        {
            if (block % 40 == 0)
                engine.setParameters(neutralDwell, decays[(block / 40) % 7], openTone, 0.0, block % 80 == 0 ? 0.25f : 0.3f, false);
            for (auto& channel : in)
                for (float& x : channel)
                    x = 0.2f * (random.nextFloat() - 0.5f);
            engine.process(inputs, outputs, 2, 32, { 1.0f, 1.0f }, { 1.0f, 1.0f });
            for (const auto& channel : out)
                for (float x : channel)
                    if (! std::isfinite(x))
                        allFinite = false;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        engine.setParameters(neutralDwell, 0.5f, openTone, 0.0, 0.25f, false);
        EXPECT_TRUE(testing::waitForShapedDecay(engine, 0.5f));
    });
    audio.join();

    EXPECT_TRUE(allFinite.load());
    EXPECT_GE(engine.getResponseSetsBuilt(), 3);
}

// Steady noise through the booth, offline (each decay change waits for its responses), with
// the decay moved from `firstDecay` to `secondDecay` at `changeAt` samples.
std::vector<std::vector<float>> renderDecayChange(float firstDecay, float secondDecay, int changeAt, int length)
{
    RoomReverb engine;
    engine.prepare(rate);
    engine.setOfflineRendering(true);
    engine.setParameters(neutralDwell, firstDecay, openTone, 0.0, boothSize, true);
    engine.setCutoffs(20.0f, 20000.0f, true);

    dsp::RandomLcg random(77);
    std::vector<std::vector<float>> input(2, std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : input)
        for (float& x : channel)
            x = static_cast<float>(0.05 * random.nextSigned()); // the output stays in the soft clip's linear range
    std::vector<std::vector<float>> output(2, std::vector<float>(static_cast<size_t>(length), 0.0f));
    for (int start = 0; start < length; start += 32)
    {
        if (start == changeAt)
            engine.setParameters(neutralDwell, secondDecay, openTone, 0.0, boothSize, false);
        const float* in[2] = { input[0].data() + start, input[1].data() + start };
        float* out[2] = { output[0].data() + start, output[1].data() + start };
        engine.process(in, out, 2, 32, { 1.0f, 1.0f }, { 1.0f, 1.0f });
    }
    return output;
}

// A decay change fades the running room from its old responses to the new ones linearly over
// 50 ms. Measured on the output: in each millisecond, how far the changed render has moved
// from a render that kept the old decay towards one that had the new decay all along; that
// share rises from 10 % to 90 % in 40 ms, and stays at 100 % after.
TEST(RoomReverbShaper, AHandOverWhileRunningFadesToTheNewResponsesInFiftyMilliseconds)
{
    constexpr double designedFadeSeconds = 0.05;
    constexpr int length = 72000; // 1.5 s
    constexpr int changeAt = 9600;
    const auto before = renderDecayChange(referenceDecay, referenceDecay, changeAt, length);
    const auto after = renderDecayChange(0.1f, 0.1f, changeAt, length);
    const auto changed = renderDecayChange(referenceDecay, 0.1f, changeAt, length);

    constexpr int window = 48; // 1 ms
    std::vector<double> share; // per window: 0 the old responses, 1 the new ones
    for (int start = 0; start + window <= length; start += window)
    {
        double moved = 0.0, apart = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (int i = start; i < start + window; ++i)
            {
                const double difference = after[c][static_cast<size_t>(i)] - before[c][static_cast<size_t>(i)];
                moved += (changed[c][static_cast<size_t>(i)] - before[c][static_cast<size_t>(i)]) * difference;
                apart += difference * difference;
            }
        share.push_back(apart > 0.0 ? moved / apart : 0.0);
    }

    // Where the share first reaches `level`, in seconds from the start (between window centres).
    auto crossing = [&share](double level) {
        for (size_t w = 1; w < share.size(); ++w)
            if (share[w] >= level && share[w - 1] < level)
                return ((static_cast<double>(w) - 1.0 + (level - share[w - 1]) / (share[w] - share[w - 1])) * window + 0.5 * window) / rate;
        return -1.0;
    };
    const double rise10 = crossing(0.1), rise90 = crossing(0.9);
    ASSERT_GT(rise10, static_cast<double>(changeAt) / rate) << "the old responses play until the change";
    ASSERT_GT(rise90, rise10);
    RecordProperty("handOverSeconds", std::to_string((rise90 - rise10) / 0.8));
    EXPECT_NEAR((rise90 - rise10) / 0.8, designedFadeSeconds, 0.1 * designedFadeSeconds)
        << "10 % at " << rise10 << " s, 90 % at " << rise90 << " s";
    for (size_t w = static_cast<size_t>((rise90 + designedFadeSeconds) * rate / window); w < share.size(); ++w)
        ASSERT_NEAR(share[w], 1.0, 0.01) << "window " << w;
}

// The quiet path still takes new responses, so an idle engine wakes up with the right room.
TEST(RoomReverbShaper, AnIdleEngineStillTakesNewResponses)
{
    RoomReverb engine;
    engine.prepare(rate);
    ASSERT_TRUE(engine.isIdle());
    engine.setParameters(neutralDwell, 0.4f, openTone, 0.0, boothSize, false);
    ASSERT_TRUE(testing::waitForShapedDecay(engine, 0.4f));
    EXPECT_TRUE(engine.isIdle());
}
} // namespace
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// Behaviour of the summed wet signal on the wide path: width and ducking, measured on the
// spring's real output.

#include "ProcessorHarness.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace corvane
{
namespace
{
using testing::ProcessorHarness;

constexpr double rate = 48000.0;

constexpr size_t burstLength = 2400;

// A short stereo burst with different noise on each side, then silence.
std::vector<std::vector<float>> decorrelatedBurst(int length)
{
    std::vector<std::vector<float>> signal(2, std::vector<float>((size_t) length, 0.0f));
    juce::Random random(42);
    for (size_t i = 0; i < burstLength; ++i)
        for (auto& channel : signal)
            channel[i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
    return signal;
}

std::vector<std::vector<float>> render(float reverbType, float mixPercent, const std::vector<std::vector<float>>& input,
                                       float widthPercent = 100.0f, float duckDb = 0.0f)
{
    ProcessorHarness h;
    h.set(ids::reverbType, reverbType);
    h.set(ids::reverbMix, mixPercent);
    h.set(ids::reverbWidth, widthPercent);
    h.set(ids::reverbDuck, duckDb);
    h.prepare(rate);
    return h.run(input, 256);
}

std::vector<std::vector<float>> renderSpring(float widthPercent, float duckDb,
                                             const std::vector<std::vector<float>>& input, float mixPercent = 100.0f)
{
    return render(0.0f, mixPercent, input, widthPercent, duckDb);
}

float peakOf(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::abs(v));
    return peak;
}

TEST(Width, ZeroMakesTheWetSumMonoAndTwoHundredDoublesItsSide)
{
    const auto input = decorrelatedBurst(24000);
    const auto normal = renderSpring(100.0f, 0.0f, input);
    const auto mono = renderSpring(0.0f, 0.0f, input);
    const auto wide = renderSpring(200.0f, 0.0f, input);

    const float scale = peakOf(normal[0]);
    ASSERT_GT(scale, 1e-3f) << "the spring should answer the burst";

    double sideEnergy = 0.0;
    for (size_t i = 0; i < input[0].size(); ++i)
    {
        // While the dry input is present the output stage's crossfade arithmetic rounds at
        // the input's scale; once it has passed, a mono wet sum is exactly mono.
        if (i >= burstLength)
            ASSERT_EQ(mono[0][i], mono[1][i]) << "sample " << i;
        else
            ASSERT_NEAR(mono[0][i], mono[1][i], 1e-7f) << "sample " << i;

        const float mid = 0.5f * (normal[0][i] + normal[1][i]);
        const float side = 0.5f * (normal[0][i] - normal[1][i]);
        ASSERT_NEAR(0.5f * (wide[0][i] + wide[1][i]), mid, 1e-5f * scale) << "sample " << i;
        ASSERT_NEAR(0.5f * (wide[0][i] - wide[1][i]), 2.0f * side, 1e-5f * scale) << "sample " << i;
        ASSERT_NEAR(mono[0][i], mid, 1e-5f * scale) << "sample " << i;
        sideEnergy += side * side;
    }
    EXPECT_GT(sideEnergy, 0.0) << "the spring's sides should differ";
}

// Dry and wet levels across the knob: the wet rises to unity at half way and stays there, the
// dry stays at unity to half way and then falls, so the sum never dips in the middle. The
// wet reference is the render at 100 %, where the dry signal is gone. (The room is left out:
// its responses load on other threads, so two of its renders need not match sample for
// sample.)
TEST(MixLaw, DryAndWetFollowTheirLawsAcrossTheKnob)
{
    struct Case
    {
        float mixPercent;
        float dryGain, wetGain;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f }, { 25.0f, 1.0f, 0.5f }, { 50.0f, 1.0f, 1.0f }, { 75.0f, 0.5f, 1.0f }, { 100.0f, 0.0f, 1.0f },
    };
    const std::pair<float, const char*> types[] = { { 0.0f, "Spring" }, { 1.0f, "Plate" }, { 2.0f, "Hall" } };

    const auto input = decorrelatedBurst(4800);
    for (const auto& [type, typeName] : types)
    {
        const auto full = render(type, 100.0f, input);
        ASSERT_GT(peakOf(full[0]), 1e-3f) << typeName;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(typeName) + " at mix " + std::to_string(c.mixPercent));
            const auto mixed = render(type, c.mixPercent, input);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < input[0].size(); ++i)
                {
                    const float expected = c.dryGain * input[ch][i] + c.wetGain * full[ch][i];
                    if (c.wetGain == 0.0f)
                        ASSERT_EQ(mixed[ch][i], expected) << "channel " << ch << " sample " << i;
                    else
                        ASSERT_NEAR(mixed[ch][i], expected, 1e-6f) << "channel " << ch << " sample " << i;
                }
        }
    }
}

// Renders a burst into the spring at mix 100 %, applies `change` while the tail rings, then
// feeds silence and returns the output from 50 ms after the change.
std::vector<std::vector<float>> tailAfter(const char* id, float value)
{
    ProcessorHarness h;
    h.set(ids::reverbType, 0.0f);
    h.set(ids::reverbMix, 100.0f);
    h.prepare(rate);
    h.run(decorrelatedBurst(4800), 256);
    h.set(id, value); // no message loop runs here, so the linked bypass stays off
    const auto out = h.run(std::vector<std::vector<float>>(2, std::vector<float>(24000, 0.0f)), 256);
    return { std::vector<float>(out[0].begin() + 2400, out[0].end()),
             std::vector<float>(out[1].begin() + 2400, out[1].end()) };
}

TEST(Switching, ReverbOffLetsTheTailRingOutWhileATypeChangeCutsIt)
{
    EXPECT_GT(peakOf(tailAfter(ids::reverbOn, 0.0f)[0]), 1e-3f);
    // Plate gets no input after the change, so only what is left of the spring could sound.
    const auto cut = tailAfter(ids::reverbType, 1.0f);
    EXPECT_EQ(peakOf(cut[0]), 0.0f);
    EXPECT_EQ(peakOf(cut[1]), 0.0f);
}

TEST(Ducking, LoudInputPullsTheWetSignalDownByEighteenDecibels)
{
    // A steady -6 dBFS tone is 34 dB above a -40 dB threshold: full ducking.
    std::vector<std::vector<float>> tone(2, std::vector<float>(24000));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = tone[1][i] = 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) i / (float) rate);

    const auto plain = renderSpring(100.0f, 0.0f, tone);
    const auto ducked = renderSpring(100.0f, -40.0f, tone);

    const float scale = peakOf(plain[0]);
    ASSERT_GT(scale, 1e-3f);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 4800; i < tone[0].size(); ++i)
            ASSERT_NEAR(ducked[ch][i], 0.125f * plain[ch][i], 2e-5f * scale) << "channel " << ch << " sample " << i;
}
} // namespace
} // namespace corvane

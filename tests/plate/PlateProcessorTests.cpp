// SPDX-License-Identifier: GPL-3.0-or-later
// The plate as a user hears it: through the whole plug-in at the Plate type, a plucked phrase
// at a usual mix, and the crossfades into and out of the plate.
#include "../common/PluckedPhrase.h"
#include "../core/ProcessorHarness.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace corvane
{
namespace
{
using testing::pluckedPhrase;
using testing::rmsDb;

struct PluckCase
{
    int numChannels;
    double sampleRate;
};

class PlateThroughProcessor : public ::testing::TestWithParam<PluckCase>
{
};

// At a 35 % mix the phrase keeps about its level, a tail outlasts it, and the output never
// clips, never holds a NaN and never a subnormal (which would cost the host a slow path).
// At 100 % the wet signal alone comes back near the dry level, decorrelated between the sides.
TEST_P(PlateThroughProcessor, APluckedPhraseComesBackWithATailOfSensibleLevel)
{
    const auto [numChannels, sampleRate] = GetParam();
    const auto phraseLength = static_cast<size_t>(1.0 * sampleRate);
    const auto input = pluckedPhrase(numChannels, sampleRate, static_cast<int>(3.0 * sampleRate));

    auto render = [&, numChannels = numChannels, sampleRate = sampleRate](float mixPercent) {
        testing::ProcessorHarness host(numChannels);
        host.set(ids::reverbType, 1.0f);
        host.set(ids::reverbMix, mixPercent);
        host.prepare(sampleRate);
        return host.run(input, 480);
    };
    const auto mixed = render(35.0f);
    const auto wet = render(100.0f);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& out = mixed[static_cast<size_t>(ch)];
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out[i])) << "channel " << ch << ", sample " << i;
            ASSERT_NE(std::fpclassify(out[i]), FP_SUBNORMAL) << "channel " << ch << ", sample " << i;
            ASSERT_LT(std::abs(out[i]), 1.0f) << "channel " << ch << ", sample " << i;
        }

        const double dryDb = rmsDb(input[static_cast<size_t>(ch)], 0, phraseLength);
        EXPECT_NEAR(rmsDb(out, 0, phraseLength), dryDb, 3.0) << "channel " << ch;
        const double wetDb = rmsDb(wet[static_cast<size_t>(ch)], 0, phraseLength);
        EXPECT_NEAR(wetDb, dryDb, 6.0) << "channel " << ch;
        // The default decay is 2 s: half a second after the phrase the tail is still there.
        const double tailDb = rmsDb(wet[static_cast<size_t>(ch)], phraseLength + phraseLength / 2, 2 * phraseLength);
        EXPECT_LT(tailDb, wetDb - 6.0) << "channel " << ch;
        EXPECT_GT(tailDb, wetDb - 30.0) << "channel " << ch;
    }

    if (numChannels == 2)
    {
        // The same phrase on both inputs still gives two different tails.
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (size_t i = phraseLength; i < 2 * phraseLength; ++i)
        {
            lr += static_cast<double>(wet[0][i]) * wet[1][i];
            ll += static_cast<double>(wet[0][i]) * wet[0][i];
            rr += static_cast<double>(wet[1][i]) * wet[1][i];
        }
        EXPECT_LT(std::abs(lr) / std::sqrt(ll * rr), 0.5) << "the tail's sides should be decorrelated";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlateThroughProcessor,
                         ::testing::Values(PluckCase { 2, 48000.0 }, PluckCase { 1, 44100.0 }, PluckCase { 2, 96000.0 }),
                         [](const auto& testCase) {
                             return std::string(testCase.param.numChannels == 1 ? "Mono" : "Stereo")
                                    + std::to_string(static_cast<int>(testCase.param.sampleRate));
                         });

//==============================================================================
struct SwitchCase
{
    const char* name;
    float fromType;
    float toType;
};

class PlateTypeSwitch : public ::testing::TestWithParam<SwitchCase>
{
};

float largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        largest = std::max(largest, std::abs(x[i] - x[i - 1]));
    return largest;
}

float peakOf(const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

// A steady low tone, fully wet, switches type half-way. Within the 20 ms crossfade a step from
// one sample to the next is at most the larger of the two types' own steps plus the weights'
// step (1 / 960 at 48 kHz) times the distance between the two signals; a hard switch would
// jump by that whole distance.
TEST_P(PlateTypeSwitch, CrossfadesWithoutAStepLargerThanEitherSignal)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr size_t switchAt = 48000;
    const auto& param = GetParam();

    std::vector<std::vector<float>> tone(2, std::vector<float>(2 * switchAt));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = tone[1][i] = 0.3f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 220.0 * i / rate));

    auto render = [&](float firstType, float secondType) {
        testing::ProcessorHarness host;
        host.set(ids::reverbType, firstType);
        host.set(ids::reverbMix, 100.0f);
        host.prepare(rate, blockSize);
        const std::vector<std::vector<float>> head { { tone[0].begin(), tone[0].begin() + switchAt },
                                                     { tone[1].begin(), tone[1].begin() + switchAt } };
        const std::vector<std::vector<float>> tail { { tone[0].begin() + switchAt, tone[0].end() },
                                                     { tone[1].begin() + switchAt, tone[1].end() } };
        auto out = host.run(head, blockSize);
        host.set(ids::reverbType, secondType);
        const auto rest = host.run(tail, blockSize);
        for (size_t ch = 0; ch < 2; ++ch)
            out[ch].insert(out[ch].end(), rest[ch].begin(), rest[ch].end());
        return out;
    };
    const auto switched = render(param.fromType, param.toType);
    const auto before = render(param.fromType, param.fromType);
    const auto after = render(param.toType, param.toType);

    const size_t window = 4800; // 100 ms either side of the switch
    const float weightStep = 1.0f / std::floor(0.02f * static_cast<float>(rate));
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const size_t from = switchAt - window, to = switchAt + window;
        const float own = std::max(largestStep(before[ch], from, to), largestStep(after[ch], from, to));
        const float distance = peakOf(before[ch], from, to) + peakOf(after[ch], from, to);
        EXPECT_LE(largestStep(switched[ch], from, to), own + weightStep * distance) << "channel " << ch;
    }
    EXPECT_GT(largestStep(switched[0], switchAt - window, switchAt), 1e-3f) << "the first type should be heard";
}

INSTANTIATE_TEST_SUITE_P(Types, PlateTypeSwitch,
                         ::testing::Values(SwitchCase { "SpringToPlate", 0.0f, 1.0f }, SwitchCase { "PlateToHall", 1.0f, 2.0f }),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace
} // namespace corvane

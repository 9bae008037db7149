// SPDX-License-Identifier: GPL-3.0-or-later
// The spring as a user hears it: a plucked phrase through the whole plug-in at the Spring
// type, mono and stereo.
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

class SpringThroughProcessor : public ::testing::TestWithParam<PluckCase>
{
};

// At a 100 % mix the wet signal alone comes back at about the level of the dry phrase, with a
// tail that outlasts it, never clipping, never a NaN, never a subnormal (which would cost the
// host a slow path).
TEST_P(SpringThroughProcessor, APluckedPhraseComesBackAsATailOfSensibleLevel)
{
    const auto [numChannels, sampleRate] = GetParam();
    testing::ProcessorHarness host(numChannels);
    host.set(ids::reverbType, 0.0f);
    host.set(ids::reverbMix, 100.0f);
    host.prepare(sampleRate);

    const auto phraseLength = static_cast<size_t>(1.0 * sampleRate);
    const auto input = pluckedPhrase(numChannels, sampleRate, static_cast<int>(3.0 * sampleRate));
    const auto output = host.run(input, 480);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& wet = output[static_cast<size_t>(ch)];
        for (size_t i = 0; i < wet.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(wet[i])) << "channel " << ch << ", sample " << i;
            ASSERT_NE(std::fpclassify(wet[i]), FP_SUBNORMAL) << "channel " << ch << ", sample " << i;
            ASSERT_LT(std::abs(wet[i]), 1.0f) << "channel " << ch << ", sample " << i;
        }

        const double dryDb = rmsDb(input[static_cast<size_t>(ch)], 0, phraseLength);
        const double wetDb = rmsDb(wet, 0, phraseLength);
        EXPECT_NEAR(wetDb, dryDb, 6.0) << "channel " << ch;
        // The default decay is 2 s: half a second after the phrase the tail is still there,
        // some 15 dB down.
        const double tailDb = rmsDb(wet, phraseLength + phraseLength / 2, 2 * phraseLength);
        EXPECT_LT(tailDb, wetDb - 6.0) << "channel " << ch;
        EXPECT_GT(tailDb, wetDb - 30.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpringThroughProcessor,
                         ::testing::Values(PluckCase { 2, 48000.0 }, PluckCase { 1, 44100.0 }, PluckCase { 2, 96000.0 }),
                         [](const auto& testCase) {
                             return std::string(testCase.param.numChannels == 1 ? "Mono" : "Stereo")
                                    + std::to_string(static_cast<int>(testCase.param.sampleRate));
                         });
} // namespace
} // namespace corvane

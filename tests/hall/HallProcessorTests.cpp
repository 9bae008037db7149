// SPDX-License-Identifier: GPL-3.0-or-later
// The hall as a user hears it: a plucked phrase through the whole plug-in at the Hall type,
// mono and stereo, at the mix a user would set.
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

class HallThroughProcessor : public ::testing::TestWithParam<PluckCase>
{
};

// At a 35 % mix the phrase keeps its level and gains a tail that outlasts it by seconds
// (the default decay is 4 s), never clipping, never a NaN, never a subnormal.
TEST_P(HallThroughProcessor, APluckedPhraseGainsATailOfSensibleLevel)
{
    const auto [numChannels, sampleRate] = GetParam();
    testing::ProcessorHarness host(numChannels);
    host.set(ids::reverbType, 2.0f);
    host.set(ids::reverbMix, 35.0f);
    host.prepare(sampleRate);

    const auto phraseLength = static_cast<size_t>(1.0 * sampleRate);
    const auto input = pluckedPhrase(numChannels, sampleRate, static_cast<int>(4.0 * sampleRate));
    const auto output = host.run(input, 480);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& mixed = output[static_cast<size_t>(ch)];
        for (size_t i = 0; i < mixed.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(mixed[i])) << "channel " << ch << ", sample " << i;
            ASSERT_NE(std::fpclassify(mixed[i]), FP_SUBNORMAL) << "channel " << ch << ", sample " << i;
            ASSERT_LT(std::abs(mixed[i]), 1.0f) << "channel " << ch << ", sample " << i;
        }

        const double dryDb = rmsDb(input[static_cast<size_t>(ch)], 0, phraseLength);
        EXPECT_NEAR(rmsDb(mixed, 0, phraseLength), dryDb, 3.0) << "channel " << ch;
        // One and two seconds after the phrase the tail is still clearly there, and falling.
        const double tail1Db = rmsDb(mixed, 2 * phraseLength, 2 * phraseLength + phraseLength / 4);
        const double tail2Db = rmsDb(mixed, 3 * phraseLength, 3 * phraseLength + phraseLength / 4);
        EXPECT_GT(tail1Db, dryDb - 40.0) << "channel " << ch;
        EXPECT_LT(tail1Db, dryDb - 10.0) << "channel " << ch;
        EXPECT_LT(tail2Db, tail1Db - 5.0) << "channel " << ch;
        EXPECT_GT(tail2Db, tail1Db - 30.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HallThroughProcessor,
                         ::testing::Values(PluckCase { 2, 48000.0 }, PluckCase { 1, 44100.0 }, PluckCase { 2, 96000.0 }),
                         [](const auto& testCase) {
                             return std::string(testCase.param.numChannels == 1 ? "Mono" : "Stereo")
                                    + std::to_string(static_cast<int>(testCase.param.sampleRate));
                         });
} // namespace
} // namespace corvane

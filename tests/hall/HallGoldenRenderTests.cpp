// SPDX-License-Identifier: GPL-3.0-or-later
// Guards speed work on the hall: a fixed render through every part of the engine must come
// out bit-identical to the one recorded from the plain per-sample code. Any change to the
// arithmetic, its order or its precision changes the fingerprint.
#include "../common/SampleFingerprint.h"
#include "HallTestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <string>

namespace corvane
{
namespace
{
using namespace testing::hall;

// Noise, clicks and a low tone, with every setting moving part-way through: decay, tone and
// pre-delay glide (the pre-delay down to 0), density and modulation jump, the cut filters
// fade in, the wet gain ramps, and the last call is a short one.
testing::SampleFingerprint renderScenario(double sampleRate, int numChannels)
{
    auto hall = makeHall(sampleRate, 0.7f, 3.0f, 0.3f, 0.05);
    hall->setModulation(2.5f, 1.7f);
    hall->setDensity(8.5f);

    const auto length = static_cast<size_t>(0.6 * sampleRate);
    auto input = noiseBurst(length, length / 4, 0.6f, 42);
    for (size_t i = length / 4; i < length / 2; ++i)
    {
        const auto x = static_cast<float>(0.3 * std::sin(2.0 * 3.141592653589793 * 110.0 * static_cast<double>(i) / sampleRate));
        input.left[i] = i % 1500 == 0 ? 0.9f : x;
        input.right[i] = i % 2100 == 0 ? -0.9f : 0.5f * x;
    }

    auto output = silence(length);
    testing::SampleFingerprint fingerprint;
    const int total = static_cast<int>(length) - 5;
    for (int start = 0, call = 0; start < total; start += subBlock, ++call)
    {
        if (start >= total / 3 && start - subBlock < total / 3)
        {
            hall->setParameters(0.2f, 9.0f, 0.9f, 0.0, false);
            hall->setCutoffs(250.0f, 6000.0f, false);
            hall->setDensity(2.0f);
            hall->setModulation(4.0f, 0.25f);
        }
        const int n = std::min(subBlock, total - start);
        const float* const in[2] = { input.left.data() + start, input.right.data() + start };
        float* const out[2] = { output.left.data() + start, output.right.data() + start };
        const dsp::GainRamp wet { 0.5f + 0.001f * static_cast<float>(call % 100), 0.5f + 0.001f * static_cast<float>((call + 1) % 100) };
        hall->process(in, out, numChannels, n, start < total * 3 / 4 ? on : off, wet);
    }
    fingerprint.add(output.left);
    if (numChannels > 1)
        fingerprint.add(output.right);
    return fingerprint;
}

class HallGoldenRender : public ::testing::TestWithParam<testing::GoldenCase>
{
};

TEST_P(HallGoldenRender, MatchesTheRecordedRenderBitForBit)
{
    const auto c = GetParam();
    testing::expectRecordedRender(renderScenario(c.sampleRate, c.numChannels), c);
}

INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, HallGoldenRender,
                         ::testing::Values(testing::GoldenCase { 48000.0, 2, 0x57f56f1c35300d93ULL, 697.81404992217415 },
                                           testing::GoldenCase { 44100.0, 1, 0xa99e767e46d1dde8ULL, 419.95577965914049 },
                                           testing::GoldenCase { 96000.0, 2, 0x0fb316c9d64861dfULL, 860.16555547851146 }),
                         testing::goldenCaseName);
} // namespace
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// Guards speed work on the spring: a fixed render through every part of the engine must come
// out bit-identical to the one recorded before the work. Any change to the arithmetic, its
// order or its precision changes the fingerprint.
#include "../common/EngineSignals.h"
#include "../common/SampleFingerprint.h"
#include "engines/spring/SpringReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <string>

namespace corvane
{
namespace
{
using dsp::GainRamp;

using Fingerprint = testing::SampleFingerprint;

// Calls of these lengths in turn: whole sub-blocks, odd remainders and single samples.
constexpr int callLengths[] = { 32, 32, 13, 1, 32, 7, 32, 32, 19 };

// Noise, clicks and a low tone through the whole tank, with every setting moving part-way
// through: dwell, decay, tone and drip glide, the pre-delay glides down to 0 and back up, the
// cut filters fade in, the gains ramp, and the input closes for the tail.
Fingerprint renderScenario(double sampleRate, int numChannels)
{
    SpringReverb spring;
    spring.prepare(sampleRate);
    spring.setParameters(0.7f, 2.5f, 0.4f, 0.8f, true);
    spring.setPreDelay(0.02, true);
    spring.setCutoffs(20.0f, 20000.0f, true);

    const int length = static_cast<int>(0.7 * sampleRate);
    auto signal = testing::noiseBurst(length, length / 4, 0.6f, 42);
    for (int i = length / 4; i < length / 2; ++i)
    {
        const auto x = static_cast<float>(0.3 * std::sin(2.0 * 3.141592653589793 * 110.0 * i / sampleRate));
        signal.left[static_cast<size_t>(i)] = i % 1500 == 0 ? 0.9f : x;
        signal.right[static_cast<size_t>(i)] = i % 2100 == 0 ? -0.9f : 0.5f * x;
    }

    Fingerprint fingerprint;
    int call = 0;
    bool moved = false, preDelayBack = false;
    for (int start = 0; start < length; ++call)
    {
        if (!moved && start >= length / 3)
        {
            spring.setParameters(0.2f, 6.0f, 0.9f, 0.3f, false);
            spring.setPreDelay(0.0, false);
            spring.setCutoffs(250.0f, 6000.0f, false);
            moved = true;
        }
        if (!preDelayBack && start >= length / 2)
        {
            spring.setPreDelay(0.05, false);
            preDelayBack = true;
        }
        const int n = std::min(callLengths[call % std::size(callLengths)], length - start);
        float* const channels[2] = { signal.left.data() + start, signal.right.data() + start };
        const auto step = static_cast<float>(call % 100);
        const GainRamp input = start < length * 3 / 4 ? GainRamp { 1.0f, 1.0f } : GainRamp { 0.0f, 0.0f };
        const GainRamp dry { 0.3f + 0.001f * step, 0.3f + 0.001f * (step + 1.0f) };
        const GainRamp wet { 0.5f + 0.002f * step, 0.5f + 0.002f * (step + 1.0f) };
        spring.process(channels, numChannels, n, input, dry, wet);
        start += n;
    }
    fingerprint.add(signal.left);
    if (numChannels > 1)
        fingerprint.add(signal.right);
    return fingerprint;
}

class SpringGoldenRender : public ::testing::TestWithParam<testing::GoldenCase>
{
};

TEST_P(SpringGoldenRender, MatchesTheRecordedRenderBitForBit)
{
    const auto c = GetParam();
    testing::expectRecordedRender(renderScenario(c.sampleRate, c.numChannels), c);
}

// 48 kHz stretches the low chirp by 6, 44.1 kHz by an odd 5, 96 kHz by 11.
INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, SpringGoldenRender,
                         ::testing::Values(testing::GoldenCase { 48000.0, 2, 0xa80bf93339bc2facULL, 3099.8870878916559 },
                                           testing::GoldenCase { 44100.0, 1, 0xce1fb2ba3d6bd9f3ULL, 2214.4088855793066 },
                                           testing::GoldenCase { 96000.0, 2, 0x13287ca310768196ULL, 3691.8112584618393 }),
                         testing::goldenCaseName);
} // namespace
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// A golden render of the plate: every setting the engine has, moved while it runs, hashed
// bit for bit. It guards speed work on the engine: a faster version must give exactly the
// same samples. The hashes were taken from the plain per-sample version of the engine, and
// taken again each time the input drive's tanh changed: from the C library's float tanh to
// one evaluated in double (the render moved by at most 7.5e-8, 2.5 float steps at its peak),
// then to dsp::floatTanhBlock (at most 6.7e-8, 3 float steps at its peak); both are closer
// to the true tanh than the library's.
#include "../common/SampleFingerprint.h"
#include "dsp/Random.h"
#include "engines/plate/PlateReverb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
using dsp::GainRamp;

struct GoldenCase
{
    const char* name;
    double sampleRate;
    int numChannels;
    std::uint64_t expectedHash;
};

class PlateGolden : public ::testing::TestWithParam<GoldenCase>
{
};

// Three seconds: noise bursts and clicks, then silence with the input shut; the settings
// move while it plays, in calls of changing length, with gains ramping.
std::uint64_t renderGolden(double sampleRate, int numChannels)
{
    PlateReverb plate;
    plate.prepare(sampleRate);
    plate.setParameters(0.6f, 2.5f, 0.4f, 0.01, true);
    plate.setCutoffs(120.0f, 9000.0f, true);
    plate.setModulation(3.0f, 2.0f);
    plate.setDensity(8.0f);

    const int length = static_cast<int>(3.0 * sampleRate);
    std::vector<float> in[2], out[2];
    dsp::RandomLcg random(2024);
    for (auto& channel : in)
    {
        channel.assign(static_cast<size_t>(length), 0.0f);
        for (int i = 0; i < length; ++i)
        {
            const bool burst = (i / 4000) % 7 == 0 && i < length / 2;
            channel[static_cast<size_t>(i)] = burst ? 0.6f * static_cast<float>(random.nextSigned()) : 0.0f;
        }
        channel[static_cast<size_t>(length / 3)] = 0.9f;
    }
    out[0].assign(static_cast<size_t>(length), 0.0f);
    out[1].assign(static_cast<size_t>(length), 0.0f);

    const int blockSizes[] = { 32, 32, 17, 32, 1, 31, 32, 32, 5, 32 };
    int call = 0;
    for (int start = 0; start < length; ++call)
    {
        const int n = std::min(blockSizes[call % 10], length - start);
        const float progress = static_cast<float>(start) / static_cast<float>(length);
        if (call % 200 == 0)
        {
            plate.setParameters(0.3f + 0.5f * progress, 0.5f + 4.0f * progress, 1.0f - progress,
                                0.15 * static_cast<double>(progress), false);
            plate.setCutoffs(progress < 0.5f ? 20.0f + 400.0f * progress : 20.0f, 20000.0f - 12000.0f * progress, false);
            plate.setModulation(1.0f + 3.0f * progress, 0.25f + 3.75f * progress);
            plate.setDensity(10.0f * (1.0f - progress));
        }
        const bool open = start < length * 2 / 3;
        const GainRamp input = open ? GainRamp { 1.0f, 1.0f } : GainRamp { 0.0f, 0.0f };
        const GainRamp wet { 0.5f + 0.5f * progress, 0.5f + 0.5f * progress + 0.001f };
        const float* const inputs[2] = { in[0].data() + start, in[1].data() + start };
        float* const outputs[2] = { out[0].data() + start, out[1].data() + start };
        plate.process(inputs, outputs, numChannels, n, input, wet);
        start += n;
    }

    testing::SampleFingerprint fingerprint;
    for (int ch = 0; ch < numChannels; ++ch)
        fingerprint.add(out[static_cast<size_t>(ch)]);
    return fingerprint.hash;
}

// The hashes depend on the platform's tanh, exp and pow; they were taken on x86-64 Linux.
TEST_P(PlateGolden, RendersBitForBitAsThePlainEngineDid)
{
#if !(defined(__x86_64__) && defined(__linux__))
    GTEST_SKIP() << "golden hashes are for x86-64 Linux";
#endif
    const auto& param = GetParam();
    EXPECT_EQ(renderGolden(param.sampleRate, param.numChannels), param.expectedHash)
        << "0x" << std::hex << renderGolden(param.sampleRate, param.numChannels);
}

INSTANTIATE_TEST_SUITE_P(Renders, PlateGolden,
                         ::testing::Values(GoldenCase { "Stereo48000", 48000.0, 2, 0x35f1c6382d0bd0c7ULL },
                                           GoldenCase { "Stereo44100", 44100.0, 2, 0x8edd927e2ffb2d23ULL },
                                           GoldenCase { "Mono96000", 96000.0, 1, 0x41c0328fedb2afcaULL }),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// A golden render of the room: every setting the engine has, moved while it runs, hashed bit
// for bit. It guards speed work on the engine and its convolver: a faster version must give
// exactly the same samples. Rendered offline, so each decay change waits for its responses
// and the render does not depend on when the shaper thread runs.
#include "../common/SampleFingerprint.h"
#include "dsp/Random.h"
#include "engines/room/RoomReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
using dsp::GainRamp;

// A second and a half: noise bursts and clicks, then silence with the input shut. The size
// sweeps from the closet to the small room, so every pair starts, blends and stops; the decay
// is shortened and then lengthened (two new response sets, each faded in while the room
// plays); dwell, tone, pre-delay, cut filters and wet gain move; calls change length.
testing::SampleFingerprint renderGolden(double sampleRate, int numChannels)
{
    RoomReverb room;
    room.prepare(sampleRate);
    room.setOfflineRendering(true);
    room.setParameters(0.6f, 0.25f, 0.4f, 0.01, 0.0f, true);
    room.setCutoffs(120.0f, 9000.0f, true);

    const int length = static_cast<int>(1.5 * sampleRate);
    std::vector<float> in[2], out[2];
    dsp::RandomLcg random(2025);
    for (auto& channel : in)
    {
        channel.assign(static_cast<size_t>(length), 0.0f);
        for (int i = 0; i < length; ++i)
        {
            const bool burst = (i / 3000) % 5 == 0 && i < length / 2;
            channel[static_cast<size_t>(i)] = burst ? 0.5f * static_cast<float>(random.nextSigned()) : 0.0f;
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
            const float decaySeconds = progress < 0.3f ? 0.25f : progress < 0.6f ? 0.12f : 0.6f;
            room.setParameters(0.3f + 0.5f * progress, decaySeconds, 1.0f - progress, 0.08 * static_cast<double>(progress),
                               progress * 1.2f, false);
            room.setCutoffs(progress < 0.5f ? 20.0f + 400.0f * progress : 20.0f, 20000.0f - 12000.0f * progress, false);
        }
        const bool open = start < length * 2 / 3;
        const GainRamp input = open ? GainRamp { 1.0f, 1.0f } : GainRamp { 0.0f, 0.0f };
        const GainRamp wet { 0.5f + 0.5f * progress, 0.5f + 0.5f * progress + 0.001f };
        const float* const inputs[2] = { in[0].data() + start, in[1].data() + start };
        float* const outputs[2] = { out[0].data() + start, out[1].data() + start };
        room.process(inputs, outputs, numChannels, n, input, wet);
        start += n;
    }

    testing::SampleFingerprint fingerprint;
    for (int ch = 0; ch < numChannels; ++ch)
        fingerprint.add(out[static_cast<size_t>(ch)]);
    return fingerprint;
}

struct GoldenCase
{
    const char* name;
    double sampleRate;
    int numChannels;
    std::uint64_t hash;
    double energy;
};

class RoomGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(RoomGolden, RendersBitForBitAsRecorded)
{
    const auto& c = GetParam();
    const auto fingerprint = renderGolden(c.sampleRate, c.numChannels);
    // The energy holds on every platform; the bits depend on the maths library and the
    // compiler's floating-point code, recorded here with GCC on x86-64 Linux.
    EXPECT_NEAR(fingerprint.energy, c.energy, 1e-4 * c.energy);
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && ! defined(__clang__)
    EXPECT_EQ(fingerprint.hash, c.hash) << std::hex << "0x" << fingerprint.hash << "ULL, energy " << std::dec
                                        << std::setprecision(17) << fingerprint.energy;
#endif
}

INSTANTIATE_TEST_SUITE_P(Renders, RoomGolden,
                         ::testing::Values(GoldenCase { "Stereo48000", 48000.0, 2, 0x4af126baf599ba5aULL, 31.132282598648175 },
                                           GoldenCase { "Mono44100", 44100.0, 1, 0x3cc8a93360545294ULL, 15.881417879765413 },
                                           GoldenCase { "Stereo96000", 96000.0, 2, 0xa3476ebe970335e1ULL, 26.621259969561837 }),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace
} // namespace corvane

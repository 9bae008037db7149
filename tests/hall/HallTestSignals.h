// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/EngineSignals.h"
#include "dsp/GainRamp.h"
#include "engines/hall/HallReverb.h"

#include <algorithm>
#include <memory>
#include <vector>

// Signals and a driver for the hall engine run on its own, as the processor runs it: calls of
// at most 32 samples that add into the output.
namespace corvane::testing::hall
{
constexpr int subBlock = 32;
constexpr dsp::GainRamp on { 1.0f, 1.0f };
constexpr dsp::GainRamp off { 0.0f, 0.0f };

using testing::firstDifference;
using testing::noiseBurst;
using testing::peakOf;
using testing::silence;
using testing::Stereo;

// The engine's wet output for `input` (stereo), in calls of `blockSize` with the same gains.
inline Stereo run(HallReverb& hall, const Stereo& input, dsp::GainRamp inputGain = on, dsp::GainRamp wetGain = on,
                  int blockSize = subBlock)
{
    const int length = static_cast<int>(input.size());
    auto output = silence(length);
    for (int start = 0; start < length; start += blockSize)
    {
        const float* const in[2] = { input.left.data() + start, input.right.data() + start };
        float* const out[2] = { output.left.data() + start, output.right.data() + start };
        hall.process(in, out, 2, std::min(blockSize, length - start), inputGain, wetGain);
    }
    return output;
}

inline std::unique_ptr<HallReverb> makeHall(double sampleRate, float dwell = 0.5f, float decaySeconds = 4.0f,
                                            float tone = 0.5f, double preDelaySeconds = 0.0)
{
    auto hall = std::make_unique<HallReverb>();
    hall->prepare(sampleRate);
    hall->setParameters(dwell, decaySeconds, tone, preDelaySeconds, true);
    hall->setCutoffs(20.0f, 20000.0f, true);
    return hall;
}
} // namespace corvane::testing::hall

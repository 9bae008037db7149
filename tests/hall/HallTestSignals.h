#pragma once

#include "dsp/GainRamp.h"
#include "dsp/Random.h"
#include "engines/hall/HallReverb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Signals and a driver for the hall engine run on its own, as the processor runs it: calls of
// at most 32 samples that add into the output.
namespace corvane::testing::hall
{
constexpr int subBlock = 32;
constexpr dsp::GainRamp on { 1.0f, 1.0f };
constexpr dsp::GainRamp off { 0.0f, 0.0f };

struct Stereo
{
    std::vector<float> left, right;

    size_t size() const { return left.size(); }
};

inline Stereo silence(size_t length)
{
    return { std::vector<float>(length, 0.0f), std::vector<float>(length, 0.0f) };
}

// Independent noise on each side for the first burstLength samples, then silence.
inline Stereo noiseBurst(size_t length, size_t burstLength, float level, std::uint64_t seed)
{
    auto signal = silence(length);
    dsp::RandomLcg random(seed);
    for (size_t i = 0; i < std::min(burstLength, length); ++i)
    {
        signal.left[i] = level * static_cast<float>(random.nextSigned());
        signal.right[i] = level * static_cast<float>(random.nextSigned());
    }
    return signal;
}

// The engine's wet output for `input` (stereo), in calls of `blockSize` with the same gains.
inline Stereo run(HallReverb& hall, const Stereo& input, dsp::GainRamp inputGain = on, dsp::GainRamp wetGain = on,
                  int blockSize = subBlock)
{
    auto output = silence(input.size());
    const int length = static_cast<int>(input.size());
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

inline float peakOf(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

// Index of the first sample where two signals differ, or -1.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}
} // namespace corvane::testing::hall

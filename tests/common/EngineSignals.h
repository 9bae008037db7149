// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvane::testing
{
// Two channels of samples, for driving an engine directly.
struct Stereo
{
    std::vector<float> left, right;

    size_t size() const { return left.size(); }
};

inline Stereo silence(int length)
{
    return { std::vector<float>(static_cast<size_t>(length), 0.0f), std::vector<float>(static_cast<size_t>(length), 0.0f) };
}

// Independent noise on each side for the first burstLength samples, then silence.
inline Stereo noiseBurst(int length, int burstLength, float level, std::uint64_t seed)
{
    auto signal = silence(length);
    dsp::RandomLcg random(seed);
    for (size_t i = 0; i < static_cast<size_t>(burstLength); ++i)
    {
        signal.left[i] = level * static_cast<float>(random.nextSigned());
        signal.right[i] = level * static_cast<float>(random.nextSigned());
    }
    return signal;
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
} // namespace corvane::testing

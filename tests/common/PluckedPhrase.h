// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Random.h"

#include <cmath>
#include <vector>

namespace corvane::testing
{
// Four plucked strings a quarter of a second apart (Karplus-Strong: a noise burst of one
// period circulating through an averaging loop), a G major arpeggio, on every channel.
inline std::vector<std::vector<float>> pluckedPhrase(int numChannels, double sampleRate, int length)
{
    std::vector<float> phrase(static_cast<size_t>(length), 0.0f);
    dsp::RandomLcg random(17);
    const auto spacing = static_cast<size_t>(0.25 * sampleRate);
    const double pitchesHz[4] = { 196.0, 246.9, 293.7, 392.0 };
    for (size_t pluck = 0; pluck < 4; ++pluck)
    {
        const auto period = static_cast<size_t>(sampleRate / pitchesHz[pluck]);
        std::vector<float> string(period);
        for (auto& x : string)
            x = 0.5f * static_cast<float>(random.nextSigned());
        for (size_t i = 0; pluck * spacing + i < phrase.size() && i < 4 * spacing; ++i)
        {
            const size_t slot = i % period;
            const float next = string[(slot + 1) % period];
            phrase[pluck * spacing + i] += string[slot];
            string[slot] = 0.996f * 0.5f * (string[slot] + next);
        }
    }
    return std::vector<std::vector<float>>(static_cast<size_t>(numChannels), phrase);
}

// RMS level of x[from, to) in dB.
inline double rmsDb(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}
} // namespace corvane::testing

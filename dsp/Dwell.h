// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>

namespace corvane::dsp
{
// Levels at or below this are treated as silence.
constexpr float minusInfinityDb = -100.0f;

// 10^(dB / 20), and 0 at or below -100 dB.
inline float decibelsToGain(float levelDb) noexcept
{
    return levelDb > minusInfinityDb ? std::pow(10.0f, levelDb / 20.0f) : 0.0f;
}

// Output make-up in dB for a dwell setting (0 .. 1) whose input drive spans `spanDb`:
// 0 dB at 0.5, a boost below that and a cut above it, both stronger for a larger span.
inline float dwellMakeupDb(float dwell, float spanDb) noexcept
{
    const float c = std::clamp(dwell, 0.0f, 1.0f);
    const float e = std::max(c - 0.5f, 0.0f);
    const float oneMinusC = 1.0f - c;
    return 3.0f * (1.0f - oneMinusC * oneMinusC * oneMinusC) - (c - 0.5f) * spanDb - 2.625f + 22.0f * e * e;
}
} // namespace corvane::dsp

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace corvane::dsp
{
// A gain that moves linearly across one engine call: sample i of an n-sample call gets
// start + (end - start) * (i + 1) / n, so the last sample gets exactly `end`.
struct GainRamp
{
    float start = 0.0f;
    float end = 0.0f;

    float at(int sampleIndex, int numSamples) const noexcept
    {
        return start + (end - start) * static_cast<float>(sampleIndex + 1) / static_cast<float>(numSamples);
    }

    // Whether every sample of a call gets the same gain, steadyGain(): start + 0, which is what
    // at gives when end equals a finite start (a start of -0 gives +0).
    bool isSteady() const noexcept { return start == end && std::isfinite(start); }
    float steadyGain() const noexcept { return start + 0.0f; }

    bool isSilent() const noexcept { return start <= 0.0f && end <= 0.0f; }
};
} // namespace corvane::dsp

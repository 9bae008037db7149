// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace corvane::dsp
{
// Coefficient of a one-pole low-pass with its corner at `cornerHz`: 1 - exp(-2 pi f / fs).
inline float onePoleCoefficient(double cornerHz, double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586476925;
    return static_cast<float>(1.0 - std::exp(-twoPi * cornerHz / sampleRate));
}

// Two one-pole low-passes with the same coefficient c, state += (x - state) c sample by sample,
// over x[0][0 .. n) into y[0] and x[1] into y[1] (y may be x), the two side by side where the
// processor has SSE2: the recursion, not the arithmetic, sets the pace of a one-pole.
void onePoleLowpassPair(float c, float& state0, float& state1, const float* const* x, float* const* y, int n) noexcept;

// One-pole low-pass y += c (x - y), in float.
class OnePoleLowpass
{
public:
    void setCorner(double cornerHz, double sampleRate) noexcept { coefficient = onePoleCoefficient(cornerHz, sampleRate); }
    void setCoefficient(float c) noexcept { coefficient = c; }
    float getCoefficient() const noexcept { return coefficient; }
    void reset() noexcept { state = 0.0f; }

    float process(float x) noexcept
    {
        state += coefficient * (x - state);
        return state;
    }

    // |c / (1 - (1 - c) z^-1)| on the unit circle.
    double magnitudeAt(double frequencyHz, double sampleRate) const noexcept;

private:
    float coefficient = 1.0f;
    float state = 0.0f;
};
} // namespace corvane::dsp

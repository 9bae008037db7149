#pragma once

#include <cmath>

namespace corvane::dsp
{
// Asymmetric input saturation: tanh shifted by `bias` and rescaled so that it passes
// through 0 with slope 1.
inline float biasedTanh(float x, float bias) noexcept
{
    const float tanhBias = std::tanh(bias);
    return (std::tanh(x + bias) - tanhBias) / (1.0f - tanhBias * tanhBias);
}

// Output clipper: linear up to |x| = 1, then a tanh knee that never exceeds 2.
inline float softClip(float x) noexcept
{
    const float magnitude = std::fabs(x);
    if (magnitude <= 1.0f)
        return x;
    return std::copysign(1.0f + std::tanh(magnitude - 1.0f), x);
}
} // namespace corvane::dsp

#pragma once

#include <cmath>

namespace corvane::dsp
{
// Asymmetric input saturation: tanh shifted by `bias` and rescaled so that it passes
// through 0 with slope 1, (tanh(x + b) - tanh(b)) / (1 - tanh(b)^2). Evaluated through the
// addition theorem as tanh(x) / (1 + tanh(x) tanh(b)): the same curve, exactly 0 for silence
// (the direct form leaves a rounding residue there) and one tanh per sample instead of two.
inline float biasedTanh(float x, float bias) noexcept
{
    const float tanhX = std::tanh(x);
    return tanhX / (1.0f + tanhX * std::tanh(bias));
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

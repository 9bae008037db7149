// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace corvane::dsp
{
// Asymmetric input saturation: tanh shifted by `bias` and rescaled so that it passes
// through 0 with slope 1, (tanh(x + b) - tanh(b)) / (1 - tanh(b)^2). Evaluated through the
// addition theorem as tanh(x) / (1 + tanh(x) tanh(b)): the same curve, exactly 0 for silence
// (the direct form leaves a rounding residue there) and one tanh per sample instead of two.
// biasedTanhOfTanh takes tanh(x) already evaluated (by tanhBlock, say); inlined with a
// constant bias, both fold tanh(bias) the same way at compile time.
inline float biasedTanhOfTanh(float tanhX, float bias) noexcept
{
    return tanhX / (1.0f + tanhX * std::tanh(bias));
}

inline float biasedTanh(float x, float bias) noexcept
{
    return biasedTanhOfTanh(std::tanh(x), bias);
}

// tanh of x[0 .. n) into y[0 .. n) (the two may be the same array), four at a time where the
// processor has SSE2. The vector path follows the float tanh of the classic fdlibm library
// (tanh through expm1, the same reduction, polynomial and rounding steps), so on a C library
// built on it, as glibc's is, every value equals std::tanh bit for bit; a group of four with
// a value of 22 or more in size, or NaN, goes through std::tanh.
void tanhBlock(const float* x, float* y, int n) noexcept;

// tanh of x[0 .. n) into y[0 .. n) (the two may be the same array) in float arithmetic, within
// one unit in the last place of the true tanh; four at a time where the processor has SSE2,
// the same operations one by one elsewhere.
void floatTanhBlock(const float* x, float* y, int n) noexcept;

// biasedTanh of x[0 .. n), in place, with floatTanhBlock for the tanh of x.
void biasedTanhBlock(float* x, int n, float bias) noexcept;

// Output clipper: linear up to |x| = 1, then a tanh knee that never exceeds 2.
inline float softClip(float x) noexcept
{
    const float magnitude = std::fabs(x);
    if (magnitude <= 1.0f)
        return x;
    return std::copysign(1.0f + std::tanh(magnitude - 1.0f), x);
}
} // namespace corvane::dsp

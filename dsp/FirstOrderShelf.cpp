// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/FirstOrderShelf.h"

#include "dsp/FilterResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace corvane::dsp
{
// The corner stays below Nyquist, where the bilinear prewarp would blow up.
constexpr double maximumShelfCornerRatio = 0.49;

// The analog prototype is (g s + k) / (s + k) with k = w sqrt(g), which puts gain sqrt(g) at the
// corner w; c = 2 fs carries it to the z-plane. At DC both sums are 2k / (k + c), so the gain is
// 1. At Nyquist it is 2cg / 2c = g. With gainDb 0, b0 is 1 and b1 equals a1, so pole and zero
// cancel.
void FirstOrderShelf::designHighShelf(double cornerHz, double gainDb, double sampleRate) noexcept
{
    constexpr double pi = 3.141592653589793238463;
    const double g = std::pow(10.0, gainDb / 20.0);
    const double fc = std::min(cornerHz, maximumShelfCornerRatio * sampleRate);
    const double k = std::tan(pi * fc / sampleRate) * 2.0 * sampleRate * std::sqrt(g);
    const double c = 2.0 * sampleRate;
    b0 = (c * g + k) / (k + c);
    b1 = (k - c * g) / (k + c);
    a1 = (k - c) / (k + c);
}

void FirstOrderShelf::processStereo(double* frames, int numFrames) noexcept
{
    using Pair = juce::dsp::SIMDRegister<double>;
    if constexpr (Pair::SIMDNumElements == 2)
    {
        // fromRawArray and copyToRawArray need register alignment, so these copies are aligned and
        // frames must itself start on a 16-byte boundary in this branch.
        alignas(16) double input[2] = { x1[0], x1[1] }, output[2] = { y1[0], y1[1] };
        auto xPrevious = Pair::fromRawArray(input), yPrevious = Pair::fromRawArray(output);
        const Pair vb0(b0), vb1(b1), va1(a1);
        for (int i = 0; i < numFrames; ++i)
        {
            const auto x = Pair::fromRawArray(frames + 2 * i);
            const auto y = vb0 * x + vb1 * xPrevious - va1 * yPrevious;
            xPrevious = x;
            yPrevious = y;
            y.copyToRawArray(frames + 2 * i);
        }
        // The last input and output go back to the members, so that process or the next block
        // continues the recursion without a jump.
        xPrevious.copyToRawArray(input);
        yPrevious.copyToRawArray(output);
        x1[0] = input[0], x1[1] = input[1];
        y1[0] = output[0], y1[1] = output[1];
    }
    else
    {
        for (int i = 0; i < numFrames; ++i)
        {
            frames[2 * i] = process(frames[2 * i], 0);
            frames[2 * i + 1] = process(frames[2 * i + 1], 1);
        }
    }
}

void FirstOrderShelf::reset() noexcept
{
    x1[0] = x1[1] = 0.0;
    y1[0] = y1[1] = 0.0;
}

double FirstOrderShelf::magnitudeAt(double frequencyHz, double sampleRate) const noexcept
{
    const auto z1 = unitDelayAt(frequencyHz, sampleRate);
    return std::abs((b0 + b1 * z1) / (1.0 + a1 * z1));
}
} // namespace corvane::dsp

// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Biquad.h"

#include "dsp/FilterResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace corvane::dsp
{
namespace
{
// Turns a frequency, Q and sample rate into second-order filter coefficients, then filters
// interleaved stereo with them or evaluates their complex response. The designs divide through by
// the leading denominator term, so processing and responseAt can take it as 1. Both channels share
// the coefficients but keep separate histories in s1 and s2.
constexpr double twoPi = 6.283185307179586476925;

struct Prewarp
{
    double cosW;
    double alpha;
};

// Needs non-zero q and sampleRate. For 12000 Hz at 48000 Hz with q 0.5, w is pi/2, giving cosW 0
// and alpha 1; designLowPass then yields b = 0.25, 0.5, 0.25, which sums to unity gain at DC.
Prewarp prewarp(double frequencyHz, double q, double sampleRate) noexcept
{
    const double w = twoPi * frequencyHz / sampleRate;
    return { std::cos(w), std::sin(w) / (2.0 * q) };
}
} // namespace

void Biquad::designLowPass(double cutoffHz, double q, double sampleRate) noexcept
{
    const auto [cw, alpha] = prewarp(cutoffHz, q, sampleRate);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 - cw) / 2.0 / a0;
    b1 = (1.0 - cw) / a0;
    b2 = b0;
    a1 = -2.0 * cw / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::designHighPass(double cutoffHz, double q, double sampleRate) noexcept
{
    const auto [cw, alpha] = prewarp(cutoffHz, q, sampleRate);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + cw) / 2.0 / a0;
    b1 = -(1.0 + cw) / a0;
    b2 = b0;
    a1 = -2.0 * cw / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::designPeak(double centreHz, double q, double gainDb, double sampleRate) noexcept
{
    const auto [cw, alpha] = prewarp(centreHz, q, sampleRate);
    // Dividing by 40 gives the square root of the linear gain: the centre gain is a * a, and 0 dB
    // makes numerator and denominator equal.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double d = 1.0 + alpha / a;
    b0 = (1.0 + alpha * a) / d;
    b1 = -2.0 * cw / d;
    b2 = (1.0 - alpha * a) / d;
    a1 = b1;
    a2 = (1.0 - alpha / a) / d;
}

void Biquad::setCoefficients(double newB0, double newB1, double newB2, double newA1, double newA2) noexcept
{
    b0 = newB0;
    b1 = newB1;
    b2 = newB2;
    a1 = newA1;
    a2 = newA2;
}

void Biquad::reset() noexcept
{
    s1[0] = s1[1] = 0.0;
    s2[0] = s2[1] = 0.0;
}

void Biquad::processStereo(double* frames, int numFrames) noexcept
{
    using Pair = juce::dsp::SIMDRegister<double>;
    // Register width depends on the target; other widths take the scalar loop.
    if constexpr (Pair::SIMDNumElements == 2)
    {
        alignas(16) double state1[2] = { s1[0], s1[1] }, state2[2] = { s2[0], s2[1] };
        auto z1 = Pair::fromRawArray(state1), z2 = Pair::fromRawArray(state2);
        const Pair vb0(b0), vb1(b1), vb2(b2), va1(a1), va2(a2);
        for (int i = 0; i < numFrames; ++i)
        {
            const auto x = Pair::fromRawArray(frames + 2 * i);
            const auto y = vb0 * x + z1;
            // Must precede the z2 update, because it needs the previous sample's z2.
            z1 = vb1 * x - va1 * y + z2;
            z2 = vb2 * x - va2 * y;
            y.copyToRawArray(frames + 2 * i);
        }
        z1.copyToRawArray(state1);
        z2.copyToRawArray(state2);
        s1[0] = state1[0], s1[1] = state1[1];
        s2[0] = state2[0], s2[1] = state2[1];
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

std::complex<double> Biquad::responseAt(double frequencyHz, double sampleRate) const noexcept
{
    const auto z1 = unitDelayAt(frequencyHz, sampleRate);
    const auto z2 = z1 * z1;
    return ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}
} // namespace corvane::dsp

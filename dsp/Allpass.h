// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/DelayLine.h"
#include "dsp/Float4.h"

#include <algorithm>


namespace corvane::dsp
{
// Schroeder allpass (z^-L - g) / (1 - g z^-L): reads `length` samples back before writing,
// so an impulse comes out as -g now and 1 - g^2 after exactly L samples.
class Allpass
{
public:
    // Sets the delay (at least 1 sample) and sizes the buffer to max(8, length + 2) zeros.
    // Allocates.
    void setLength(int lengthSamples);
    void setCoefficient(float g) noexcept { coefficient = g; }
    void clear() noexcept { line.clear(); }

    int getLength() const noexcept { return length; }
    float getCoefficient() const noexcept { return coefficient; }
    // The buffer, for output taps inside the allpass (tap(1) is the value just written).
    const DelayLine& getLine() const noexcept { return line; }

    float process(float x) noexcept
    {
        const float v = line.tap(length);
        const float y = v - coefficient * x;
        line.push(x + coefficient * y);
        return y;
    }

    // Runs x[0 .. n) in place, exactly as n calls of process would. Reads within one pass
    // of up to `length` samples reach only samples written before it, so a pass runs as
    // plain array arithmetic, four samples at a time where the processor has SSE2.
    void processBlock(float* x, int numSamples) noexcept
    {
        const float g = coefficient;
        while (numSamples > 0)
        {
            const int count = std::min(numSamples, length);
            line.processRuns(length, count, [g, x](const float* in, float* out, int offset, int n) {
                runStretch(g, in, out, x + offset, n);
            });
            x += count;
            numSamples -= count;
        }
    }

    // processBlock of this allpass over x and of `other` over otherX, in one walk when both
    // have the same length, coefficient, buffer size and write position (as two channels'
    // copies of one allpass do), four samples at a time where the processor has SSE2.
    void processBlockPair(Allpass& other, float* x, float* otherX, int numSamples) noexcept
    {
        if (other.length != length || other.coefficient != coefficient || other.line.size() != line.size()
            || other.line.getWriteIndex() != line.getWriteIndex())
        {
            processBlock(x, numSamples);
            other.processBlock(otherX, numSamples);
            return;
        }
        const float g = coefficient;
        while (numSamples > 0)
        {
            const int count = std::min(numSamples, length);
            line.processRunsWith(other.line, length, count,
                                 [g, x, otherX](const float* in, float* out, const float* otherIn, float* otherOut, int offset, int n) {
                                     runStretch(g, in, out, x + offset, n);
                                     runStretch(g, otherIn, otherOut, otherX + offset, n);
                                 });
            x += count;
            otherX += count;
            numSamples -= count;
        }
    }

private:
    // One stretch of the allpass: each group of four reads all its line samples before it
    // writes any, which keeps to sample order even where the writes run just behind the reads.
    static void runStretch(float g, const float* in, float* out, float* x, int n) noexcept
    {
        int i = 0;
#if CORVANE_SSE2
        const __m128 coefficient4 = _mm_set1_ps(g);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 input = _mm_loadu_ps(x + i);
            const __m128 y = _mm_sub_ps(_mm_loadu_ps(in + i), _mm_mul_ps(coefficient4, input));
            _mm_storeu_ps(out + i, _mm_add_ps(input, _mm_mul_ps(coefficient4, y)));
            _mm_storeu_ps(x + i, y);
        }
#endif
        for (; i < n; ++i)
        {
            const float y = in[i] - g * x[i];
            out[i] = x[i] + g * y;
            x[i] = y;
        }
    }

    DelayLine line;
    int length = 1;
    float coefficient = 0.0f;
};
} // namespace corvane::dsp

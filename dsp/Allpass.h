#pragma once

#include "dsp/DelayLine.h"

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
    // plain array arithmetic.
    void processBlock(float* x, int numSamples) noexcept
    {
        const float g = coefficient;
        while (numSamples > 0)
        {
            const int count = std::min(numSamples, length);
            line.processBlock(length, x, count, [g](float in, float v, float& pushed) {
                const float y = v - g * in;
                pushed = in + g * y;
                return y;
            });
            x += count;
            numSamples -= count;
        }
    }

private:
    DelayLine line;
    int length = 1;
    float coefficient = 0.0f;
};
} // namespace corvane::dsp

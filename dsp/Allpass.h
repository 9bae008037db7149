#pragma once

#include "dsp/DelayLine.h"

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

    float process(float x) noexcept
    {
        const float v = line.tap(length);
        const float y = v - coefficient * x;
        line.push(x + coefficient * y);
        return y;
    }

private:
    DelayLine line;
    int length = 1;
    float coefficient = 0.0f;
};
} // namespace corvane::dsp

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

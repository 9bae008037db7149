// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>

namespace corvane::dsp
{
class BiquadPair;

// One second-order section (a0 = 1) in transposed direct form II, with a state for each of
// up to two channels. Coefficients and states are double; a new section is the identity.
class Biquad
{
public:
    // RBJ cookbook designs. They replace the coefficients and keep the states.
    void designLowPass(double cutoffHz, double q, double sampleRate) noexcept;
    void designHighPass(double cutoffHz, double q, double sampleRate) noexcept;
    void designPeak(double centreHz, double q, double gainDb, double sampleRate) noexcept;
    void setCoefficients(double newB0, double newB1, double newB2, double newA1, double newA2) noexcept;

    void reset() noexcept;

    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };
    Coefficients getCoefficients() const noexcept { return { b0, b1, b2, a1, a2 }; }

    // channel is 0 or 1.
    double process(double x, int channel) noexcept
    {
        const double y = b0 * x + s1[channel];
        s1[channel] = b1 * x - a1 * y + s2[channel];
        s2[channel] = b2 * x - a2 * y;
        return y;
    }

    // Runs interleaved stereo frames in place, frames[2 i] through channel 0 and
    // frames[2 i + 1] through channel 1, exactly as process would, the channels side by side.
    // frames is aligned to 16 bytes.
    void processStereo(double* frames, int numFrames) noexcept;

    // H(e^jw) of the current coefficients, and its magnitude.
    std::complex<double> responseAt(double frequencyHz, double sampleRate) const noexcept;
    double magnitudeAt(double frequencyHz, double sampleRate) const noexcept { return std::abs(responseAt(frequencyHz, sampleRate)); }

private:
    friend class BiquadPair; // runs both channels side by side

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1[2] = { 0.0, 0.0 };
    double s2[2] = { 0.0, 0.0 };
};
} // namespace corvane::dsp

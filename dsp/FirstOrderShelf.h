// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace corvane::dsp
{
// One first-order section y = b0 x + b1 x[-1] - a1 y[-1], with a state for each of up to
// two channels. Coefficients and states are double; a new section is the identity.
class FirstOrderShelf
{
public:
    // Bilinear high shelf: gain 1 at DC, 10^(gainDb / 20) at high frequencies, the geometric
    // midpoint of the two at cornerHz (held below 0.49 fs). Keeps the states.
    void designHighShelf(double cornerHz, double gainDb, double sampleRate) noexcept;

    void reset() noexcept;

    // channel is 0 or 1.
    double process(double x, int channel) noexcept
    {
        const double y = b0 * x + b1 * x1[channel] - a1 * y1[channel];
        x1[channel] = x;
        y1[channel] = y;
        return y;
    }

    // Runs interleaved stereo frames in place, as Biquad::processStereo does.
    void processStereo(double* frames, int numFrames) noexcept;

    // |H(e^jw)| of the current coefficients.
    double magnitudeAt(double frequencyHz, double sampleRate) const noexcept;

private:
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    double x1[2] = { 0.0, 0.0 };
    double y1[2] = { 0.0, 0.0 };
};
} // namespace corvane::dsp

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>

namespace corvane::dsp
{
// z^-1 on the unit circle at `frequencyHz`, for the analytic responses of the filters.
inline std::complex<double> unitDelayAt(double frequencyHz, double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586476925;
    return std::polar(1.0, -twoPi * frequencyHz / sampleRate);
}
} // namespace corvane::dsp

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <functional>

namespace corvane::test
{
constexpr double pi = 3.141592653589793238463;

// Steady-state gain of a per-sample process at one frequency: feeds cos(w n), lets the
// process settle, then fits a cos + b sin to the output by least squares. DC and Nyquist
// (where sin vanishes) fit the cosine alone.
inline double measureGain(const std::function<double(double)>& process, double frequencyHz, double sampleRate,
                          int settleSamples, int measureSamples = 8192)
{
    const double w = 2.0 * pi * frequencyHz / sampleRate;
    for (int n = 0; n < settleSamples; ++n)
        process(std::cos(w * n));

    double cc = 0.0, ss = 0.0, cs = 0.0, yc = 0.0, ys = 0.0;
    for (int n = settleSamples; n < settleSamples + measureSamples; ++n)
    {
        const double c = std::cos(w * n);
        const double s = std::sin(w * n);
        const double y = process(c);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y * c;
        ys += y * s;
    }
    if (ss < 1.0e-9 * cc)
        return std::fabs(yc / cc);
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    return std::hypot(a, b);
}

inline double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}
} // namespace corvane::test

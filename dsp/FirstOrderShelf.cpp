#include "dsp/FirstOrderShelf.h"

#include "dsp/FilterResponse.h"

#include <algorithm>
#include <cmath>

namespace corvane::dsp
{
// The corner stays below Nyquist, where the bilinear prewarp would blow up.
constexpr double maximumShelfCornerRatio = 0.49;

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

#include "dsp/OnePole.h"

#include "dsp/FilterResponse.h"

namespace corvane::dsp
{
double OnePoleLowpass::magnitudeAt(double frequencyHz, double sampleRate) const noexcept
{
    const auto z1 = unitDelayAt(frequencyHz, sampleRate);
    const double c = coefficient;
    return std::abs(c / (1.0 - (1.0 - c) * z1));
}
} // namespace corvane::dsp

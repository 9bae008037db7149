#include "engines/plate/PlateReverb.h"

namespace corvane
{
void PlateReverb::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    cutFilters.prepare(sampleRate);
    reset();
}

void PlateReverb::reset() noexcept
{
    cutFilters.reset();
}

void PlateReverb::setParameters(float, float, float, double, bool) noexcept {}

void PlateReverb::setModulation(float, float) noexcept {}

void PlateReverb::setDensity(float) noexcept {}

void PlateReverb::setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept
{
    cutFilters.setCutoffs(lowCutHz, highCutHz, immediate);
}

void PlateReverb::process(const float* const*, float* const*, int, int, dsp::GainRamp, dsp::GainRamp) noexcept {}
} // namespace corvane

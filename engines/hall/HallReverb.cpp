#include "engines/hall/HallReverb.h"

namespace corvane
{
void HallReverb::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    cutFilters.prepare(sampleRate);
    reset();
}

void HallReverb::reset() noexcept
{
    cutFilters.reset();
}

void HallReverb::setParameters(float, float, float, double, bool) noexcept {}

void HallReverb::setModulation(float, float) noexcept {}

void HallReverb::setDensity(float) noexcept {}

void HallReverb::setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept
{
    cutFilters.setCutoffs(lowCutHz, highCutHz, immediate);
}

void HallReverb::process(const float* const*, float* const*, int, int, dsp::GainRamp, dsp::GainRamp) noexcept {}
} // namespace corvane

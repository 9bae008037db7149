#include "engines/room/RoomReverb.h"

namespace corvane
{
void RoomReverb::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    cutFilters.prepare(sampleRate);
    reset();
}

void RoomReverb::reset() noexcept
{
    cutFilters.reset();
}

void RoomReverb::setParameters(float, float, float, double, float, bool) noexcept {}

void RoomReverb::setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept
{
    cutFilters.setCutoffs(lowCutHz, highCutHz, immediate);
}

void RoomReverb::process(const float* const*, float* const*, int, int, dsp::GainRamp, dsp::GainRamp) noexcept {}
} // namespace corvane

#pragma once

#include "dsp/CutFilterPair.h"
#include "dsp/GainRamp.h"

namespace corvane
{
// Not built yet: prepares and takes its settings, adds nothing to the output.
class PlateReverb
{
public:
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // dwell and tone 0 .. 1; decay and pre-delay in seconds.
    void setParameters(float dwell, float decaySeconds, float tone, double preDelaySeconds, bool immediate) noexcept;
    // Depth 1 .. 4 and speed 0.25 .. 4, applied at once.
    void setModulation(float depthFactor, float speedFactor) noexcept;
    // The density knob, 0 .. 10, applied at once.
    void setDensity(float density) noexcept;
    void setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept;

    // Reads the input channels and adds wet gain * its output into the output channels.
    void process(const float* const* input, float* const* output, int numChannels, int numSamples,
                 dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept;

private:
    double sampleRate = 48000.0;
    dsp::CutFilterPair cutFilters;
};
} // namespace corvane

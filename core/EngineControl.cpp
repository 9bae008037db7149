/*
 * Turns the host's transport and the current parameter values into what the reverb engine works
 * from. One function reads tempo and position; the other scales the controls and hands them to the
 * spring reverb or to ramps. Its snap flag decides whether the ramps jump to the new values or
 * glide there.
 */
#include "core/Parameters.h"
#include "core/PluginProcessor.h"

#include <cmath>

namespace corvane
{
// Fields the host leaves out keep their HostTiming defaults, as does a tempo of zero or less.
HostTiming CorvaneEffectsAudioProcessor::readHostTiming() const
{
    HostTiming timing;
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm && *bpm > 0.0)
                timing.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition())
                timing.ppqPosition = *ppq;
            timing.isPlaying = position->getIsPlaying();
        }
    return timing;
}

void CorvaneEffectsAudioProcessor::updateEngineSettings(const HostTiming&, bool snap) noexcept
{
    auto setTarget = [snap](LinearRamp& ramp, float target) {
        if (snap)
            ramp.setCurrentAndTargetValue(target);
        else
            ramp.setTargetValue(target);
    };

    springReverb.setParameters(value(slots.reverbDwell) / 10.0f,
                               interpolateGeometric(reverbDecayTimes, value(slots.reverbDecay)),
                               value(slots.reverbTone) / 10.0f, value(slots.reverbDrip) / 10.0f, snap);

    springReverb.setCutoffs(value(slots.springLowCut), value(slots.reverbHighCut), snap);

    // Type weights: the spring's weight is what the other three leave over.
    const float type = std::nearbyint(value(slots.reverbType));
    // Rounding first makes these exact comparisons dependable: 1.9 becomes 2, so hall gets 1 and
    // the others 0.
    setTarget(plateRamp, type == 1.0f ? 1.0f : 0.0f);
    setTarget(hallRamp, type == 2.0f ? 1.0f : 0.0f);
    setTarget(roomRamp, type == 3.0f ? 1.0f : 0.0f);

    setTarget(reverbOnRamp, value(slots.reverbOn) >= 0.5f ? 1.0f : 0.0f);
    setTarget(mixRamp, value(slots.reverbMix) / 100.0f);

    springReverb.setPreDelay(value(slots.springPreDelay) / 1000.0, snap);

    // Assigned directly, so it takes effect at once even when snap is false.
    duckThresholdDb = value(slots.reverbDuck);
    setTarget(widthRamp, value(slots.reverbWidth) / 100.0f);
    setTarget(outputRamp, juce::Decibels::decibelsToGain(value(slots.outputGain)));
    setTarget(activeRamp, value(slots.masterBypass) >= 0.5f ? 0.0f : 1.0f);
}
} // namespace corvane

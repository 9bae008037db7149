// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstring>

namespace corvane
{
// What the host leaves out keeps the default in HostTiming, and without a play head the whole
// struct does.
HostTiming CorvaneEffectsAudioProcessor::readHostTiming() const
{
    HostTiming timing;
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
        {
            // A tempo of zero or below counts as missing, and the comparison turns down NaN as
            // well.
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
    // This stands before the early return because the offline flag is no parameter: it can change
    // while the values compared below stay the same.
    roomReverb.setOfflineRendering(isNonRealtime());

    // Every setter below gives the same state when called again with the same values, so a
    // block whose parameters all stand as they were has nothing to set.
    std::array<float, ValueSlots::count> values;
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = value(allSlots[k]);
    // Comparing bytes lets a NaN equal itself, so it does not force an update on each block; 0 and
    // -0 differ, which costs one needless update. A snap skips the test, since freshly prepared
    // engines need their settings even when no parameter moved.
    if (!snap && std::memcmp(values.data(), appliedValues.data(), sizeof(values)) == 0)
        return;
    appliedValues = values;

    auto setTarget = [snap](LinearRamp& ramp, float target) {
        if (snap)
            ramp.setCurrentAndTargetValue(target);
        else
            ramp.setTargetValue(target);
    };

    springReverb.setParameters(value(slots.reverbDwell) / 10.0f,
                               interpolateGeometric(reverbDecayTimes, value(slots.reverbDecay)),
                               value(slots.reverbTone) / 10.0f, value(slots.reverbDrip) / 10.0f, snap);

    const float dwell = value(slots.reverbDwell) / 10.0f;
    const float tone = value(slots.reverbTone) / 10.0f;
    // The parameter is in milliseconds and the engines take seconds. Plate, hall and room share
    // this value; the spring has its own pre-delay further down.
    const double preDelaySeconds = value(slots.platePreDelay) / 1000.0;
    plateReverb.setParameters(dwell, interpolateGeometric(reverbDecayTimes, value(slots.reverbDecay)), tone,
                              preDelaySeconds, snap);
    hallReverb.setParameters(dwell, interpolateGeometric(hallDecayTimes, value(slots.hallDecay)), tone,
                             preDelaySeconds, snap);

    const float highCutHz = value(slots.reverbHighCut);
    springReverb.setCutoffs(value(slots.springLowCut), highCutHz, snap);
    plateReverb.setCutoffs(value(slots.plateLowCut), highCutHz, snap);
    hallReverb.setCutoffs(value(slots.hallLowCut), highCutHz, snap);

    roomReverb.setParameters(dwell, interpolateGeometric(roomDecayTimes, value(slots.roomDecay)), tone,
                             preDelaySeconds, value(slots.roomSize) / 10.0f, snap);
    roomReverb.setCutoffs(value(slots.roomLowCut), highCutHz, snap);

    // Type weights: the spring's weight is what the other three leave over.
    const float type = std::nearbyint(value(slots.reverbType));
    // Type 1 is the plate, 2 the hall and 3 the room. Type 0 sends the three to 0 and leaves the
    // spring at 1. These ramps have equal lengths, so halfway from plate to hall both stand at 0.5
    // and the spring stays at 0.
    setTarget(plateRamp, type == 1.0f ? 1.0f : 0.0f);
    setTarget(hallRamp, type == 2.0f ? 1.0f : 0.0f);
    setTarget(roomRamp, type == 3.0f ? 1.0f : 0.0f);

    setTarget(reverbOnRamp, value(slots.reverbOn) >= 0.5f ? 1.0f : 0.0f);
    setTarget(mixRamp, value(slots.reverbMix) / 100.0f);

    // Depth grows linearly from 1 at 0 % to 4 at 100 %, with 2.5 at 50 %.
    const float depthFactor = 1.0f + 3.0f * juce::jlimit(0.0f, 1.0f, value(slots.reverbMod) / 100.0f);
    // Speed is exponential around the middle: 0 gives 0.25, 50 gives 1, 75 gives 2 and 100 gives
    // 4.
    const float speedFactor = juce::jlimit(0.25f, 4.0f, std::pow(4.0f, (value(slots.reverbModSpeed) - 50.0f) / 50.0f));
    plateReverb.setModulation(depthFactor, speedFactor);
    hallReverb.setModulation(depthFactor, speedFactor);
    plateReverb.setDensity(value(slots.reverbDensity));
    hallReverb.setDensity(value(slots.reverbDensity));

    springReverb.setPreDelay(value(slots.springPreDelay) / 1000.0, snap);

    // The threshold has no ramp. The detector in processBlock() smooths the envelope that is
    // compared with it.
    duckThresholdDb = value(slots.reverbDuck);
    setTarget(widthRamp, value(slots.reverbWidth) / 100.0f);
    setTarget(outputRamp, juce::Decibels::decibelsToGain(value(slots.outputGain)));
    // Inverted: bypass on drives the ramp to 0, where blendOutput() returns the raw input.
    setTarget(activeRamp, value(slots.masterBypass) >= 0.5f ? 0.0f : 1.0f);
}
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/CutFilterPair.h"

#include <algorithm>
#include <cmath>

namespace corvane::dsp
{
namespace
{
// Butterworth Q: both cuts are maximally flat second-order sections.
constexpr double butterworthQ = 0.7071068;

constexpr float lowCutMinimumHz = 20.0f;
constexpr float lowCutMaximumHz = 2000.0f;
constexpr float highCutMinimumHz = 1000.0f;
constexpr float highCutMaximumHz = 20000.0f;
// Within 1 % of the end of its range a cut counts as off and is faded out of the path.
constexpr float lowCutOffBelowHz = 20.2f;
constexpr float highCutOffAboveHz = 19800.0f;
// The high cut's design frequency stays clear of Nyquist.
constexpr double highCutMaximumRatio = 0.45;

constexpr double fadeSeconds = 0.02;
constexpr double glideTimeConstantSeconds = 0.03;
// A glide ends once the cutoff is within 0.1 % of its target.
constexpr float glideSnapLogDistance = 0.001f;

// Clamps that send a non-finite cutoff to the "off" end of the range.
float clampLowCutHz(float hz) noexcept
{
    return hz > lowCutMinimumHz ? std::min(hz, lowCutMaximumHz) : lowCutMinimumHz;
}

float clampHighCutHz(float hz) noexcept
{
    return hz < highCutMaximumHz ? std::max(hz, highCutMinimumHz) : highCutMaximumHz;
}

// One block of geometric glide with the step k; true when the cutoff moved.
bool glideCutoff(float& currentHz, float targetHz, float k) noexcept
{
    if (currentHz == targetHz)
        return false;
    currentHz *= std::pow(targetHz / currentHz, k);
    if (std::fabs(std::log(currentHz / targetHz)) < glideSnapLogDistance)
        currentHz = targetHz;
    return true;
}

// Fades in at once; fades out only once the cutoff has arrived at its target.
void moveEnable(float& enable, float enableTarget, bool arrived, float rate) noexcept
{
    if (enableTarget > enable)
        enable = std::min(enable + rate, enableTarget);
    else if (enableTarget < enable && arrived)
        enable = std::max(enable - rate, enableTarget);
}
} // namespace

void CutFilterPair::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
    advance(0, true);
}

void CutFilterPair::reset() noexcept
{
    highPass.reset();
    lowPass.reset();
    lowCutCurrent = lowCutTarget;
    highCutCurrent = highCutTarget;
    lowCutEnable = lowCutEnableTarget();
    highCutEnable = highCutEnableTarget();
    // The cutoffs may have jumped: the sections must follow them.
    designLowCut();
    designHighCut();
}

void CutFilterPair::setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept
{
    lowCutTarget = clampLowCutHz(lowCutHz);
    highCutTarget = clampHighCutHz(highCutHz);
    if (! immediate)
        return;
    lowCutCurrent = lowCutTarget;
    highCutCurrent = highCutTarget;
    lowCutEnable = lowCutEnableTarget();
    highCutEnable = highCutEnableTarget();
    advance(0, true);
}

void CutFilterPair::advance(int numSamples, bool force) noexcept
{
    // Settled: nothing below would move.
    if (!force && lowCutCurrent == lowCutTarget && highCutCurrent == highCutTarget
        && lowCutEnable == lowCutEnableTarget() && highCutEnable == highCutEnableTarget())
        return;

    const auto rate = static_cast<float>(numSamples / (fadeSeconds * sampleRate));
    // The glide step costs an exp: only worked out while a cutoff is on its way.
    const bool gliding = lowCutCurrent != lowCutTarget || highCutCurrent != highCutTarget;
    const auto k = gliding ? static_cast<float>(1.0 - std::exp(-numSamples / (glideTimeConstantSeconds * sampleRate))) : 0.0f;

    const bool lowCutMoved = glideCutoff(lowCutCurrent, lowCutTarget, k);
    const bool highCutMoved = glideCutoff(highCutCurrent, highCutTarget, k);

    moveEnable(lowCutEnable, lowCutEnableTarget(), lowCutCurrent == lowCutTarget, rate);
    moveEnable(highCutEnable, highCutEnableTarget(), highCutCurrent == highCutTarget, rate);

    if (lowCutMoved || force)
        designLowCut();
    if (highCutMoved || force)
        designHighCut();
}

void CutFilterPair::processStereo(float* frames, double* work, int numFrames) noexcept
{
    const int numValues = 2 * numFrames;
    // Each section, then its fade, over the whole block: the same steps as process.
    auto runSection = [&](Biquad& section, float enable) {
        std::copy(frames, frames + numValues, work);
        section.processStereo(work, numFrames);
        if (enable > 0.0f)
            for (int i = 0; i < numValues; ++i)
                frames[i] += (static_cast<float>(work[i]) - frames[i]) * enable;
    };
    runSection(highPass, lowCutEnable);
    runSection(lowPass, highCutEnable);
}

double CutFilterPair::magnitudeAt(double frequencyHz) const noexcept
{
    // Each fade mixes the section's output with its input: 1 + (H - 1) * enable.
    const auto lowCutResponse = 1.0 + (highPass.responseAt(frequencyHz, sampleRate) - 1.0) * double { lowCutEnable };
    const auto highCutResponse = 1.0 + (lowPass.responseAt(frequencyHz, sampleRate) - 1.0) * double { highCutEnable };
    return std::abs(lowCutResponse * highCutResponse);
}

void CutFilterPair::designLowCut() noexcept
{
    highPass.designHighPass(lowCutCurrent, butterworthQ, sampleRate);
}

void CutFilterPair::designHighCut() noexcept
{
    lowPass.designLowPass(std::min(highCutMaximumRatio * sampleRate, static_cast<double>(highCutCurrent)), butterworthQ,
                          sampleRate);
}

float CutFilterPair::lowCutEnableTarget() const noexcept
{
    return lowCutTarget > lowCutOffBelowHz ? 1.0f : 0.0f;
}

float CutFilterPair::highCutEnableTarget() const noexcept
{
    return highCutTarget < highCutOffAboveHz ? 1.0f : 0.0f;
}
} // namespace corvane::dsp

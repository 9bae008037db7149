// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/CutFilterPair.h"
#include "dsp/GainRamp.h"

#include <algorithm>
#include <cmath>

namespace corvane::dsp
{
// Below this block peak an engine's output counts as silent.
constexpr float silencePeak = 1.0e-6f;

// Idle detection shared by the engines. An engine whose input gain is 0 and whose output has
// stayed below `silencePeak` for more than one second (round(fs) samples) resets and goes
// idle; an idle engine with zero input gain takes its cheap path.
class IdleTracker
{
public:
    void prepare(double sampleRate) noexcept { silenceLimitSamples = static_cast<int>(std::lrint(sampleRate)); }
    // Called from the engine's reset.
    void markIdle() noexcept
    {
        idle = true;
        silenceCounter = 0;
    }

    // True when the block may take the cheap path.
    bool canSkip(GainRamp inputGain) const noexcept { return idle && inputGain.isSilent(); }

    // Books one processed block; true when the engine must now reset (which marks it idle).
    bool endBlock(GainRamp inputGain, float blockPeak, int numSamples) noexcept
    {
        if (inputGain.isSilent() && blockPeak < silencePeak)
        {
            silenceCounter += numSamples;
            return silenceCounter > silenceLimitSamples;
        }
        silenceCounter = 0;
        idle = false;
        return false;
    }

    bool isIdle() const noexcept { return idle; }
    int getSilenceCounter() const noexcept { return silenceCounter; }

private:
    bool idle = true;
    int silenceCounter = 0;
    int silenceLimitSamples = 48000;
};

// The frame of every engine's process around its own signal code: an empty call does nothing;
// the engine uses the first two channels at most; its cut filters advance once per block; an
// idle engine with no input takes its cheap path; otherwise its slow settings glide, its signal
// code runs in passes of at most `passSamples`, and an engine silent for a second resets. The
// engine's own steps:
//   quiet(channelsUsed)               the cheap path
//   glide()                           the slow settings' step for the block
//   pass(channelsUsed, first, count)  samples first .. first + count - 1; returns their output peak
//   reset()                           clears the signal state and marks the engine idle
template <typename Quiet, typename Glide, typename Pass, typename Reset>
void runEngineFrame(CutFilterPair& cutFilters, IdleTracker& idleTracker, int numChannels, int numSamples,
                    GainRamp inputGain, int passSamples, Quiet&& quiet, Glide&& glide, Pass&& pass,
                    Reset&& reset) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;
    const int channelsUsed = std::min(numChannels, 2);

    cutFilters.advance(numSamples, false);

    if (idleTracker.canSkip(inputGain))
    {
        quiet(channelsUsed);
        return;
    }

    glide();

    float peak = 0.0f;
    for (int first = 0; first < numSamples; first += passSamples)
        peak = std::max(peak, pass(channelsUsed, first, std::min(passSamples, numSamples - first)));

    if (idleTracker.endBlock(inputGain, peak, numSamples))
        reset();
}

// Slow settings (decay, tone, density) move once per block by this fraction of the way:
// min(1, n / (0.05 fs)), so they settle in about 50 ms whatever the block size.
inline double glideFraction(int numSamples, double sampleRate) noexcept
{
    const double fraction = numSamples / (0.05 * sampleRate);
    return fraction < 1.0 ? fraction : 1.0;
}

// A setting that glides per block and snaps when within 1e-4 of its target.
struct SlowSetting
{
    float current = 0.0f;
    float target = 0.0f;

    bool isSettled() const noexcept { return current == target; }

    // Moves `fraction` of the way; true when the value changed. Close to a large target the
    // step can fall below the float spacing (about 1.4e-4 from 20 at 96 kHz); the value then
    // arrives instead of stopping short and being "moved" in every block.
    bool glide(double fraction) noexcept
    {
        if (current == target || ! (fraction > 0.0))
            return false;
        const auto next = static_cast<float>(current + (target - current) * fraction);
        current = (next == current || std::fabs(next - target) < snapDistance) ? target : next;
        return true;
    }

    // Jumps to the target; true when the value changed.
    bool snap() noexcept
    {
        if (current == target)
            return false;
        current = target;
        return true;
    }

    // Sets current and target together.
    void setImmediately(float value) noexcept { current = target = value; }

    static constexpr float snapDistance = 1.0e-4f;
};

// A sample that is not finite becomes 0, so one bad value cannot reach the host.
inline float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace corvane::dsp

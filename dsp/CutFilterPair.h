// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Biquad.h"

namespace corvane::dsp
{
// The band limiter every engine owns: a 12 dB/oct low cut (20 .. 2000 Hz) and high cut
// (1000 .. 20000 Hz). Cutoffs glide geometrically with a 30 ms time constant. At 20 Hz and
// 20 kHz a section is faded out of the path (20 ms fades), so the pair is then an exact
// pass-through; both sections keep running so they are warm when faded back in.
class CutFilterPair
{
public:
    void prepare(double sampleRate) noexcept;
    // Clears the sections, jumps the cutoffs and fades to their targets and designs for them.
    void reset() noexcept;
    // Takes new targets; `immediate` applies them at once instead of gliding.
    void setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept;
    // Moves the glides and fades by one block of `numSamples`; call once before the block.
    // `force` redesigns both sections even when nothing moved.
    void advance(int numSamples, bool force) noexcept;

    // channel is 0 or 1.
    float process(float x, int channel) noexcept
    {
        const double lowCutOut = highPass.process(x, channel);
        if (lowCutEnable > 0.0f)
            x += (static_cast<float>(lowCutOut) - x) * lowCutEnable;
        const double highCutOut = lowPass.process(x, channel);
        if (highCutEnable > 0.0f)
            x += (static_cast<float>(highCutOut) - x) * highCutEnable;
        return x;
    }

    // The two sections, for running both channels side by side (BiquadPair): the low cut's
    // output replaces x by getLowCutEnable() of the way when that is above 0, then the high
    // cut's likewise, exactly as process does.
    Biquad& getLowCutSection() noexcept { return highPass; }
    Biquad& getHighCutSection() noexcept { return lowPass; }

    // Runs interleaved stereo frames in place, as process would on each channel; `work`
    // holds as many frames of doubles for the sections. Both are aligned to 16 bytes.
    void processStereo(float* frames, double* work, int numFrames) noexcept;

    float getLowCutHz() const noexcept { return lowCutCurrent; }
    float getHighCutHz() const noexcept { return highCutCurrent; }
    float getLowCutTargetHz() const noexcept { return lowCutTarget; }
    float getHighCutTargetHz() const noexcept { return highCutTarget; }
    float getLowCutEnable() const noexcept { return lowCutEnable; }
    float getHighCutEnable() const noexcept { return highCutEnable; }

    // Magnitude of the path as it stands (sections and fades), for a steady input.
    double magnitudeAt(double frequencyHz) const noexcept;

private:
    void designLowCut() noexcept;
    void designHighCut() noexcept;
    float lowCutEnableTarget() const noexcept;
    float highCutEnableTarget() const noexcept;

    double sampleRate = 48000.0;
    float lowCutTarget = 20.0f;
    float highCutTarget = 20000.0f;
    float lowCutCurrent = 20.0f;
    float highCutCurrent = 20000.0f;
    float lowCutEnable = 0.0f;
    float highCutEnable = 0.0f;
    Biquad highPass; // the low cut
    Biquad lowPass;  // the high cut
};
} // namespace corvane::dsp

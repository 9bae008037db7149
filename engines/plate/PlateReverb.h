// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Allpass.h"
#include "dsp/Biquad.h"
#include "dsp/CutFilterPair.h"
#include "dsp/DelayLine.h"
#include "dsp/EngineContract.h"
#include "dsp/GainRamp.h"
#include "dsp/ModulatorBank.h"
#include "dsp/Random.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace corvane
{
// A figure-of-eight plate tank after Dattorro (1997), "Effect Design, Part 1", with his
// reference rate (29761 Hz), tank delays and fourteen output taps. Each channel is driven,
// pre-delayed, low-passed and smeared by six input diffusers, then feeds its own half of the
// tank; each half is a modulated allpass, a delay, a two-band damping (lows ring 1.35 times
// longer), three short diffusers, an allpass and a second delay, and feeds the other half.
// A short early diffuser per channel goes straight to the output beside the taps.
//
// The engine reads its input and adds wet gain * its output into the output channels.
// Everything runs on the audio thread.
class PlateReverb
{
public:
    // Dattorro's rate: every length below is in samples at this rate, scaled to the running one.
    static constexpr double referenceRate = 29761.0;

    PlateReverb();
    // Its taps point at its own lines.
    PlateReverb(const PlateReverb&) = delete;
    PlateReverb& operator=(const PlateReverb&) = delete;

    // Sizes every buffer and designs the fixed filters for the rate, then resets. Allocates.
    void prepare(double sampleRate);
    // Clears all signal state and marks the engine idle. The random generator carries on.
    void reset() noexcept;

    // dwell and tone 0 .. 1; decay clamped to 0.2 .. 20 s, pre-delay to 0 .. 0.2 s. Drive,
    // make-up and pre-delay glide over 50 ms, decay and tone per block, unless immediate.
    void setParameters(float dwell, float decaySeconds, float tone, double preDelaySeconds, bool immediate) noexcept;
    // Modulation depth 1 .. 4 (units of 0.45 ms) and speed 0.25 .. 4, applied at once.
    void setModulation(float depthFactor, float speedFactor) noexcept;
    // The density knob, 0 .. 10, scaling every diffusion coefficient; applied at once.
    void setDensity(float density) noexcept;
    void setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept;

    // Reads input channels 0 and 1 and adds wet gain * its output into output channels 0 and 1
    // (one channel feeds both tank halves and only channel 0 is written). Any numSamples.
    void process(const float* const* input, float* const* output, int numChannels, int numSamples,
                 dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept;

    // Length of a reference-rate element at `sampleRate`: max(1, round(N fs / 29761)).
    static int scaledLength(int referenceSamples, double sampleRate) noexcept;

    bool isIdle() const noexcept { return idleTracker.isIdle(); }
    float getDensityFactor() const noexcept { return densityFactor; }
    // Diffuser coefficients as they stand: input diffuser 0 .. 5 and tank diffuser 0 .. 2.
    float getInputDiffusion(int stage) const noexcept { return inputs[0].diffusers[static_cast<size_t>(stage)].getCoefficient(); }
    float getTankDiffusion(int stage) const noexcept { return sides[0].diffusers[static_cast<size_t>(stage)].getCoefficient(); }
    // Tank delay lengths in samples: side 0 or 1, delay 1 or 2.
    int getTankDelayLength(int side, int delay) const noexcept;
    // Distance in samples of output tap 0 .. 6 of output channel 0 or 1.
    int getTapDistance(int channel, int tap) const noexcept { return taps[static_cast<size_t>(channel)][static_cast<size_t>(tap)].distance; }
    // Size of a modulated allpass's buffer and the longest distance it may read.
    int getModulatedBufferSize(int side) const noexcept { return sides[static_cast<size_t>(side)].modulated.size(); }
    double getLongestModulatedRead(int side) const noexcept;
    const dsp::DelayLine& getPreDelayLine(int channel) const noexcept { return inputs[static_cast<size_t>(channel)].preDelay; }

    static constexpr int numTapsPerOutput = 7;

private:
    // Samples handled per pass of processPass; see framesPerPass.
    static constexpr int maxFramesPerPass = 32;

    struct InputPath
    {
        dsp::DelayLine preDelay;
        float lowPassState = 0.0f;
        std::array<dsp::Allpass, 6> diffusers;
    };

    struct TankSide
    {
        dsp::Allpass early; // output path only
        dsp::DelayLine modulated; // the modulated allpass's buffer, read at a fractional distance
        int modulatedLength = 1;
        dsp::DelayLine delay1;
        int delay1Length = 1;
        float dampingState = 0.0f;
        float splitState = 0.0f;
        std::array<dsp::Allpass, 3> diffusers;
        dsp::Allpass allpass2;
        dsp::DelayLine delay2;
        int delay2Length = 1;
        float tankOut = 0.0f; // the last value read from delay 2

        // One pass: the modulated allpass's reads, split into whole distance and fraction,
        // with the nearest and farthest whole distance; and what delay 2 gives, per sample.
        int readWhole[maxFramesPerPass] {};
        float readFraction[maxFramesPerPass] {};
        int nearestRead = 1, farthestRead = 1;
        float tankOutputs[maxFramesPerPass] {};
    };

    // One output tap: a tank line (0 .. 5, see tankLine), its distance at the running rate
    // and its sign, and the line itself.
    struct Tap
    {
        int line = 0;
        int distance = 1;
        float sign = 1.0f;
        const dsp::DelayLine* source = nullptr;
    };

    // Lines 0, 1, 2: side 0's delay 1, allpass 2 and delay 2; lines 3, 4, 5: side 1's.
    const dsp::DelayLine& tankLine(int line) const noexcept;

    // One process call's arguments, handed to each of its passes.
    struct Block
    {
        const float* const* input;
        float* const* output;
        int numChannels;
        int numSamples;
        dsp::GainRamp inputGain, wetGain;
    };

    struct DampingLanes; // both halves' damping side by side

    float processPass(const Block& block, int first, int count) noexcept;
    void preDelayPass(int count) noexcept;
    // Returns whether it also ran dampBothSides, as asked (only where it has a loop to share).
    bool modulatedReads(int count, bool withDamping) noexcept;
    void modulatedAllpass(size_t s, const float* feedback, int count) noexcept;
    void dampBothSides(int count) noexcept;
    void mixTaps(int o, int count) noexcept;
    void setModulatedRead(TankSide& side, int k, double swingSamples) const noexcept;
    void filterOutput(int numChannels, int count) noexcept;
    // How a cut section joins the output over a pass: left out, fully in, or faded part way.
    enum class CutBlend
    {
        off,
        full,
        partial
    };
    static CutBlend cutBlendFor(float enable) noexcept;
    template <CutBlend lowBlend, CutBlend highBlend>
    void filterOutputPair(int count) noexcept;
    void processQuiet(int numSamples) noexcept;
    void glideSlowSettings(int numSamples) noexcept;
    void setDecay(float seconds) noexcept;
    void setTone(float tone) noexcept;
    void applyDensity() noexcept;

    double sampleRate = 48000.0;
    double excursionSamples = 0.00045 * 48000.0; // one unit of modulation depth

    dsp::SlowSetting decaySeconds, tone;
    float highGain = 0.0f;     // applied twice per tank half
    float lowGainRatio = 0.0f; // the lows' extra gain over highGain, once per half
    float densityFactor = 1.0f;
    double depthFactor = 1.0;
    double speedFactor = 1.0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> driveGain, makeupGain;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> preDelaySamples;
    double preDelaySeconds = 0.0; // the last target, so that a new rate keeps the time

    dsp::CutFilterPair cutFilters;
    dsp::RandomLcg random;
    dsp::SegmentLaw segmentLaw;
    dsp::IdleTracker idleTracker;

    float inputLowPassCoefficient = 1.0f;
    float dampingCoefficient = 1.0f;
    float splitCoefficient = 1.0f;

    std::array<InputPath, 2> inputs;
    std::array<TankSide, 2> sides;
    // The random-segment modulators of the two modulated allpasses.
    dsp::SegmentModulatorBank<2> modulators;
    std::array<std::array<Tap, numTapsPerOutput>, 2> taps;

    dsp::Biquad toneLowPass; // shared coefficients, one state channel per output channel

    int framesPerPass = maxFramesPerPass;
    // Scratch for one pass, sized here so that process never allocates.
    float makeupValues[maxFramesPerPass] {};
    float inputGains[maxFramesPerPass] {};
    float wetGains[maxFramesPerPass] {};
    float previousTankOutputs[maxFramesPerPass] {};
    // The points of a pass's modulated reads, gathered before they are interpolated.
    struct ReadPoints
    {
        float a[maxFramesPerPass], b[maxFramesPerPass], c[maxFramesPerPass], d[maxFramesPerPass];
    } readPoints {};
    float driven[2][maxFramesPerPass] {}; // each channel's input after the drive
    // A still pre-delay's reads: the interpolated ones, and a run of raw ones where the line wraps.
    float preDelayNear[2][maxFramesPerPass] {}, preDelayFar[2][maxFramesPerPass + 1] {};
    float diffused[2][maxFramesPerPass] {};
    float early[2][maxFramesPerPass] {};
    float tankSignal[2][maxFramesPerPass] {}; // each half's signal through its pass
    float delayed[2][maxFramesPerPass] {};    // what each half's delay 1 gives
    float dampedSignal[2][maxFramesPerPass] {}; // and that after the damping
    // The span of a pass's modulated reads, copied out of the line; wider spans are gathered
    // read by read.
    static constexpr int readWindowSize = 4 * maxFramesPerPass;
    float readWindow[readWindowSize] {};
    float outputMix[2][maxFramesPerPass] {}; // each output channel's taps and early diffusion
    float written[maxFramesPerPass] {};
};
} // namespace corvane

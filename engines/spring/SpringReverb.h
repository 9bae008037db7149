// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Biquad.h"
#include "dsp/CutFilterPair.h"
#include "dsp/DelayLine.h"
#include "dsp/EngineContract.h"
#include "dsp/Float4.h"
#include "dsp/FirstOrderShelf.h"
#include "dsp/GainRamp.h"
#include "dsp/ModulatorBank.h"
#include "dsp/Random.h"
#include "engines/spring/DispersionCascade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace corvane
{
// A two-sided spring tank. Each side has three springs; each spring is a feedback delay loop
// whose round trip runs through a long cascade of stretched allpasses (the low, dispersive
// chirp) and, in a parallel loop, a short unstretched cascade (the high chirp). A follower on
// the input deepens the delay modulation and lifts the high chirp when the input is loud.
//
// The engine works in place: each sample becomes dry gain * sample + wet gain * its wet
// output, so it owns the processor's dry gain. Everything runs on the audio thread.
class SpringReverb
{
public:
    static constexpr int numSprings = 6;
    static constexpr int springsPerSide = 3;

    SpringReverb();

    // Sizes every buffer and designs the fixed filters for the rate, then resets. Allocates.
    void prepare(double sampleRate);
    // Clears all signal state and marks the engine idle.
    void reset() noexcept;

    // dwell, tone and drip 0 .. 1; decay in seconds (clamped to 0.2 .. 20).
    void setParameters(float dwell, float decaySeconds, float tone, float drip, bool immediate) noexcept;
    // Clamped to 0 .. 0.25 s; glides over 50 ms unless immediate.
    void setPreDelay(double seconds, bool immediate) noexcept;
    void setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept;

    // Channels 0 and 1 are read and written in place (one channel feeds both sides and only
    // channel 0 is written). numSamples may be any length.
    void process(float* const* channels, int numChannels, int numSamples, dsp::GainRamp input, dsp::GainRamp dry,
                 dsp::GainRamp wet) noexcept;

    int getStretch() const noexcept { return stretch; }
    bool isIdle() const noexcept { return idleTracker.isIdle(); }
    const dsp::DelayLine& getPreDelayLine(int path) const noexcept { return preDelayLines[static_cast<size_t>(path)]; }

private:
    // Frames handled per pass of processPass; see framesPerPass.
    static constexpr int maxFramesPerPass = 32;

    struct SpringLine
    {
        double baseDelaySamples = 0.0;      // L
        double highChirpDelaySamples = 0.0; // 0.55 L
        float dispersionOffset = 0.0f;
        dsp::DelayLine lowChirpLine, highChirpLine;
        double loopDelay1 = 0.0, loopDelay2 = 0.0; // round trips at 1 kHz and 6 kHz, samples
        float loopGain1 = 0.0f, loopGain2 = 0.0f;
    };

    // One loop filter of every spring: all springs share the design and keep a state each,
    // laid out so that the six run side by side.
    struct SpringSections
    {
        dsp::Biquad design;
        alignas(16) double s1[numSprings] {};
        alignas(16) double s2[numSprings] {};

        void reset() noexcept;
        // Consecutive frames in place: each spring's lane through its state, rounded to float.
        void process(LaneFrame* frames, int numFrames) noexcept;
    };

    void makeLaneFrames(int count) noexcept;
    static void storeLaneFrames(const dsp::Float4* lanes, LaneFrame* frames) noexcept;
    void writeLines(int count) noexcept;
    void processQuiet(float* const* channels, int numChannels, int numSamples, dsp::GainRamp dry) noexcept;
    void glideSlowSettings(int numSamples) noexcept;
    float processPass(float* const* channels, int numChannels, int first, int count, int numSamples,
                      dsp::GainRamp input, dsp::GainRamp dry, dsp::GainRamp wet) noexcept;
    void modulate(int count) noexcept;
    void readLines(int count) noexcept;

    void setDecay(float seconds) noexcept;
    void setDrip(float drip) noexcept;
    void setTone(float tone) noexcept;

    double sampleRate = 48000.0;
    int stretch = 1;
    double modDepthSamples = 0.0;
    int framesPerPass = maxFramesPerPass;

    dsp::SlowSetting decaySeconds, tone, drip;
    float dripHalf = 0.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> driveGain, makeupGain;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> preDelaySamples;
    double preDelaySeconds = 0.0; // the last target, so that a new rate keeps the time

    dsp::CutFilterPair cutFilters;
    dsp::RandomLcg random;
    dsp::SegmentLaw segmentLaw;
    dsp::SegmentModulatorBank<numSprings> modulators; // one per spring's delay
    dsp::IdleTracker idleTracker;

    float envelope = 0.0f;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f;

    // Input paths A and B: they share these coefficients and keep one state channel each.
    dsp::Biquad inputHighPass;
    dsp::FirstOrderShelf inputShelf;
    std::array<dsp::DelayLine, 2> preDelayLines;

    DispersionCascade lowChirp, highChirp;
    std::array<SpringLine, numSprings> springs;
    SpringSections bandLimit1, bandLimit2; // low-chirp 4th-order Butterworth
    SpringSections damping;                // first-order bilinear low-pass (b2 = a2 = 0)
    SpringSections highChirpHighPass;

    // Output stage: shared coefficients, one state channel per output channel.
    dsp::Biquad presence, toneLowPass;

    // Each sample reads both lines of every spring: the low chirps' lines, then the high chirps'.
    static constexpr int numReads = 2 * numSprings;

    // Scratch for one pass, sized here so that process never allocates. The reads are kept
    // line by line, so that each line's reads of the pass run together.
    LaneFrame lowFrames[maxFramesPerPass];
    LaneFrame highFrames[maxFramesPerPass];
    double swings[maxFramesPerPass];                 // modulation depth, samples
    double excursions[numSprings][maxFramesPerPass]; // delay modulation, samples
    int readWhole[numReads][maxFramesPerPass];
    float readFraction[numReads][maxFramesPerPass];
    // Each line's reads of the pass at [1 .. count], after the last read of the pass before
    // at [0].
    alignas(16) float taps[numReads][maxFramesPerPass + 1];
    alignas(16) float lineInputs[numReads][maxFramesPerPass]; // what the pass writes into each line
    alignas(16) float pathValues[2 * maxFramesPerPass];   // paths A and B, interleaved
    alignas(16) float outputValues[2 * maxFramesPerPass]; // the wet channels, interleaved
    alignas(16) double work[2 * maxFramesPerPass];        // the same in double for the filters
    alignas(16) float sideInputs[2][maxFramesPerPass]; // paths A and B after the drive and the pre-delay
    alignas(16) float highChirpLevels[maxFramesPerPass];
};
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Allpass.h"
#include "dsp/Biquad.h"
#include "dsp/CutFilterPair.h"
#include "dsp/DelayLine.h"
#include "dsp/EngineContract.h"
#include "dsp/FirstOrderShelf.h"
#include "dsp/GainRamp.h"
#include "dsp/ModulatorBank.h"
#include "dsp/Random.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace corvane
{
// A concert hall. Per side the input saturates, passes a pre-delay and feeds 32 early
// reflections found by the image-source method in a fixed 34 x 22 x 14 m shoebox (damped
// more the later they arrive) and four input diffusers. The diffused signal enters a
// 16-line feedback delay network whose line lengths wander slowly; each line holds an
// allpass and a three-band decay gain, and an orthonormal Hadamard-plus-rotation matrix
// mixes the lines back. The even lines make the left output, the odd lines the right, with
// some early energy; a fixed colouring chain, the cut filters, the tone low-pass, an 8th-order
// anti-alias low-pass and a soft clip follow.
//
// The engine adds wet gain * its output into the output channels. Everything runs on the
// audio thread.
class HallReverb
{
public:
    static constexpr int numLines = 16;
    static constexpr int maxEarlyReflections = 32;
    static constexpr int numDiffusers = 4;
    static constexpr int numErBands = 4;

    struct EarlyReflectionTap
    {
        int delay = 1;     // samples
        float gain = 0.0f; // energy-normalised, weighted up with arrival time
        int band = 0;      // damping band 0 (earliest, brightest) .. 3
    };

    // The taps of one listener (0 left, 1 right) at a sample rate; entries from `count` on are
    // the unused default {1, 0, 0}.
    struct EarlyReflections
    {
        std::array<EarlyReflectionTap, maxEarlyReflections> taps;
        int count = 0;
    };
    static EarlyReflections computeEarlyReflections(int listener, double sampleRate);

    // The feedback matrix, in place on the 16 line outputs: 8-point Hadamard transforms of the
    // even and of the odd lines, then a scaled rotation of each (even, odd) pair. Orthonormal.
    static void mixFeedback(float* lines) noexcept;

    HallReverb();

    // Sizes every buffer and designs the fixed filters for the rate, then resets. Allocates.
    void prepare(double sampleRate);
    // Clears all signal state, restarts the modulation identically and marks the engine idle.
    void reset() noexcept;

    // dwell and tone 0 .. 1; decay in seconds (0.5 .. 20); pre-delay in seconds (0 .. 0.2).
    void setParameters(float dwell, float decaySeconds, float tone, double preDelaySeconds, bool immediate) noexcept;
    // Depth 1 .. 4 (ms of line swing) and speed 0.25 .. 4, applied at once.
    void setModulation(float depthFactor, float speedFactor) noexcept;
    // The density knob, 0 .. 10, applied at once.
    void setDensity(float density) noexcept;
    void setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept;

    // Reads the input channels (one channel feeds both sides and only channel 0 is written)
    // and adds wet gain * its output into the output channels.
    void process(const float* const* input, float* const* output, int numChannels, int numSamples,
                 dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept;

    bool isIdle() const noexcept { return idleTracker.isIdle(); }
    float getDensityFactor() const noexcept { return densityFactor; }
    float getDiffuserCoefficient(int side, int index) const noexcept;
    float getLoopAllpassCoefficient(int line) const noexcept;
    float getLowTilt() const noexcept { return lowTilt; }
    float getHighTilt() const noexcept { return highTilt; }
    double getLowDecaySeconds() const noexcept { return lowDecaySeconds; }
    double getHighDecaySeconds() const noexcept { return highDecaySeconds; }
    // Where line k is read with no swing (samples, not rounded), and the length of its allpass.
    double getLineDelaySamples(int line) const noexcept { return baseDelaySamples[line]; }
    int getLoopAllpassLength(int line) const noexcept { return lines[static_cast<size_t>(line)].allpass.getLength(); }
    // The one-pole coefficient that damps early-reflection band 0 .. 3.
    float getEarlyReflectionDamping(int band) const noexcept { return erBandCoeff[band]; }
    // The modulation state of one line (phase, increment, previous and target).
    dsp::RandomSegmentLfo getLfo(int line) const noexcept;
    const dsp::DelayLine& getPreDelayLine(int side) const noexcept { return preDelayLines[static_cast<size_t>(side)]; }

private:
    struct Line
    {
        dsp::DelayLine delay;
        dsp::Allpass allpass;
    };

    // Samples handled per pass of processPass.
    static constexpr int maxPassSamples = 32;

    // A delay line that stores every sample twice, one length apart, so that a run of up to
    // a pass's samples starting anywhere reads in one piece.
    class MirroredLine
    {
    public:
        void resize(int numSamples); // allocates
        void clear() noexcept;
        void pushBlock(const float* x, int numSamples) noexcept;
        // The run starting `distance` back from the write position (1 .. length), oldest
        // first: run[i] is the sample distance - i back, for i < maxPassSamples.
        const float* runFrom(int distance) const noexcept
        {
            const int index = writeIndex - distance;
            return buffer.data() + (index < 0 ? index + length : index);
        }

    private:
        std::vector<float> buffer = std::vector<float>(2, 0.0f);
        int length = 1;
        int writeIndex = 0;
    };

    // The three-band decay of every line, laid out so that the lines run side by side.
    struct LineBands
    {
        alignas(16) float gainLow[numLines] {}, gainMid[numLines] {}, gainHigh[numLines] {}; // per pass through the line
        alignas(16) float lowState[numLines] {}, midState[numLines] {}; // one-poles at 180 Hz and 3 kHz
    };

    // Where a pass reads each line: at value * swing + base delay - sample index, held to
    // 1 .. longest read as DelayLine::cubicPointsAt holds it, split into the whole distance
    // and the fraction beyond it, with the nearest and farthest whole distance of each line.
    struct LineReads
    {
        alignas(16) int whole[numLines][maxPassSamples];
        alignas(16) float fraction[numLines][maxPassSamples];
        int nearest[numLines], farthest[numLines];
    };

    // The random-segment modulators of the sixteen lines (dsp::RandomSegmentLfo), stepped
    // side by side. Each carries the cosine of its phase by the same rotation as
    // RandomSegmentLfo::advance and evaluates it afresh at the same moments, so the values
    // are those of sixteen RandomSegmentLfo objects bit for bit.
    // The lines' random-segment modulators, and their steps through a pass that starts no
    // new segment.
    struct LineModulators : dsp::SegmentModulatorBank<numLines>
    {
        // Steps every line through `numSamples` samples that start no new segment, as many
        // calls of advance would, and turns the values into the line reads of the pass.
        void advanceWithinSegments(int numSamples, double swingSamples, const double* baseDelays,
                                   const double* longestReads, LineReads& reads) noexcept;
    };

    float processPass(const float* const* input, float* const* output, int numChannels, int first, int count,
                      int numSamples, dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept;
    void preDelayPass(int count) noexcept;
    void processQuiet(int numSamples) noexcept;
    void glideSlowSettings(int numSamples) noexcept;
    void setDecay() noexcept;
    void setTone(float tone) noexcept;

    double sampleRate = 48000.0;
    double samplesPerMs = 48.0;
    double modDepthMs = 1.0;
    double modSpeed = 1.0;
    float densityFactor = 1.0f;

    dsp::SlowSetting decaySeconds, tone;
    double lowDecaySeconds = 5.4, highDecaySeconds = 1.56;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> driveGain, makeupGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> preDelaySamples;
    double preDelaySeconds = 0.0; // the last target, so that a new rate keeps the time

    std::array<dsp::DelayLine, 2> preDelayLines;
    // What each listener's reflections are made of: its own side's pre-delayed signal plus
    // a little of the other side's.
    std::array<MirroredLine, 2> erSources;
    std::array<EarlyReflections, 2> earlyReflections;
    // Each listener's taps grouped by band: taps [bandEnd[b - 1], bandEnd[b]) are band b's.
    struct ReflectionRuns
    {
        struct Run
        {
            int delay = 1;
            float gain = 0.0f;
        };
        std::array<Run, maxEarlyReflections> taps;
        int bandEnd[numErBands] = {};
    };
    std::array<ReflectionRuns, 2> erRuns;
    float erBandCoeff[numErBands] = {};
    float erBandState[2][numErBands] = {};

    std::array<std::array<dsp::Allpass, numDiffusers>, 2> inputDiffusers;
    std::array<Line, numLines> lines;
    alignas(16) double baseDelaySamples[numLines] = {}; // where each line is read with no swing
    alignas(16) double longestReadSamples[numLines] = {}; // the farthest read each line allows
    LineModulators modulators;
    LineBands bands;

    // Band split at 180 Hz and 3 kHz, in the lines and in the output tilt.
    float coeff180 = 0.03f, coeff3k = 0.4f;
    float outLp180[2] = {}, outLp3k[2] = {};
    float lowTilt = 1.0f, highTilt = 1.0f;

    dsp::RandomLcg random;
    dsp::SegmentLaw segmentLaw;

    // Output stage: shared coefficients, one state channel per output channel.
    dsp::CutFilterPair cutFilters;
    dsp::Biquad colourPeak, toneLowPass;
    dsp::FirstOrderShelf colourShelf;
    std::array<dsp::Biquad, 4> antiAlias;

    dsp::IdleTracker idleTracker;

    // One pass's intermediate signals, sized here so that process never allocates. Arrays
    // read as vectors are aligned for aligned vector loads; [line][sample] arrays run the
    // samples of a line side by side, [sample][line] arrays the lines of a sample.
    struct PassScratch
    {
        float outGain[maxPassSamples];
        float inGain[maxPassSamples];
        float preDelayRead[maxPassSamples];                // pre-delay in samples, at least 1
        int preDelayWhole[maxPassSamples];                 // pre-delay reads before the pass's samples
        alignas(16) float preDelayFraction[maxPassSamples];
        float driven[2][maxPassSamples];                  // driven input per side, then its tanh
        float early[2][maxPassSamples];                   // pre-delayed input per side
        float reflections[2][maxPassSamples];             // damped early reflections per side
        alignas(16) float diffused[2][maxPassSamples];    // input diffuser outputs per side
        alignas(16) float bandSums[numErBands][maxPassSamples];
        alignas(16) float bandSumFrames[maxPassSamples][numErBands]; // the same, frame by frame
        double swing[maxPassSamples][numLines];           // line modulation, -1 .. 1
        LineReads reads;
        struct
        {
            alignas(16) float a[maxPassSamples], b[maxPassSamples], c[maxPassSamples], d[maxPassSamples];
        } points;
        alignas(16) float lineRead[numLines][maxPassSamples];    // after the line allpass
        alignas(16) float readFrames[maxPassSamples][numLines];  // the same, frame by frame
        alignas(16) float bandFrames[maxPassSamples][numLines];  // after the decay gains
        alignas(16) float lineOut[numLines][maxPassSamples];     // the same, line by line
        alignas(16) float lineSums[2][maxPassSamples];           // even and odd lines, scaled
        alignas(16) float feedback[numLines][maxPassSamples];    // what goes back into the lines
        // Frame by frame (left, right, left, ...): flat, so a whole pass is one array.
        alignas(16) float wetFrames[2 * maxPassSamples];          // the output stage's input
        alignas(16) double wideFrames[2 * maxPassSamples];        // its filters' signal
    } scratch {};
};
} // namespace corvane

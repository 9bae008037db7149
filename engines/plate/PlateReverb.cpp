// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/plate/PlateReverb.h"

#include "dsp/BiquadPair.h"
#include "dsp/Dwell.h"
#include "dsp/Float4.h"
#include "dsp/OnePole.h"
#include "dsp/Saturation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane
{
namespace
{
// Input diffusers per channel, in order, with the density multiplier of each coefficient.
constexpr int inputDiffuserLengths[6] = { 142, 107, 379, 277, 557, 801 };
constexpr float inputDiffusionScales[6] = { 0.75f, 0.75f, 0.625f, 0.625f, 0.6f, 0.6f };
// Input coefficients stay below this whatever the density.
constexpr float maxInputDiffusion = 0.85f;

// Tank elements, side 0 then side 1.
constexpr int earlyLengths[2] = { 211, 331 };
constexpr float earlyDiffusion = 0.6f;
constexpr int modulatedLengths[2] = { 672, 908 };
// The modulated allpass runs with the opposite sign: y = s + 0.7 x, write x - 0.7 y.
constexpr float modulatedDiffusion = -0.7f;
constexpr int delay1Lengths[2] = { 4453, 4217 };
constexpr int tankDiffuserLengths[2][3] = { { 67, 113, 173 }, { 79, 131, 191 } };
constexpr float tankDiffusionScale = 0.55f;
constexpr float maxTankDiffusion = 0.7f;
constexpr int allpass2Lengths[2] = { 1800, 2656 };
constexpr float allpass2Diffusion = 0.5f;
constexpr int delay2Lengths[2] = { 3720, 3163 };

// Output taps at the reference rate: line (see tankLine), distance, sign. Each output takes
// most of its taps from the opposite tank half.
struct ReferenceTap
{
    int line;
    int distance;
    float sign;
};
constexpr ReferenceTap referenceTaps[2][PlateReverb::numTapsPerOutput] = {
    { { 3, 266, 1.0f }, { 3, 2974, 1.0f }, { 4, 1913, -1.0f }, { 5, 1996, 1.0f }, { 0, 1990, -1.0f }, { 1, 187, -1.0f }, { 2, 1066, -1.0f } },
    { { 0, 353, 1.0f }, { 0, 3627, 1.0f }, { 1, 1228, -1.0f }, { 2, 2673, 1.0f }, { 3, 2111, -1.0f }, { 4, 335, -1.0f }, { 5, 121, -1.0f } },
};

// Decay: a high component passes highGain twice per tank half, whose mean length is the
// half-loop time (10998 and 11345 samples at the reference rate). These are 1.5 and 3 times
// that time: 20 log10 of the gain per half is -60 dB * halfLoop / T.
constexpr double halfLoopTimes1_5 = 0.5630607170457982;
constexpr double halfLoopTimes3 = 1.1261214340915964;
// The highs ring out in this fraction of the set decay, the lows below the split this much
// longer than the highs.
constexpr double highDecayRatio = 0.91;
constexpr double lowDecayRatio = 1.35;

constexpr double inputLowPassHz = 14000.0;
constexpr double dampingHz = 5500.0;
constexpr double splitHz = 400.0;

// One unit of modulation excursion (0.45 ms); the depth factor takes it up to four units.
constexpr double excursionSeconds = 0.00045;
constexpr double maxDepthFactor = 4.0;
constexpr double minSpeedFactor = 0.25;
constexpr double maxSpeedFactor = 4.0;
// Modulation segments last 0.3 .. 0.8 s (divided by the speed factor); the first segments
// after a reset last 0.5 s and 0.7 s.
constexpr double segmentBaseSeconds = 0.3;
constexpr double segmentSpanSeconds = 0.5;
constexpr double firstSegmentSeconds[2] = { 0.5, 0.7 };

// Dwell drives the input from -12 to +18 dB into the saturator.
constexpr float driveSpanDb = 30.0f;
constexpr float driveOffsetDb = 12.0f;
constexpr float driveBias = 0.08f;

constexpr float earlyWeight = 0.5f;
constexpr float outputLevel = 0.164f;
// Level into the output soft clip.
constexpr float softClipDrive = 2.06f;
// Tone 0 .. 1 moves the output low-pass from 3500 Hz to 16000 Hz, held below 0.45 fs.
constexpr double toneLowestHz = 3500.0;
constexpr double toneSpanRatio = 4.571428571428571;
constexpr double toneHighestRatio = 0.45;
constexpr double butterworthQ = 0.7071068;

constexpr double maxPreDelaySeconds = 0.2;
// Spare samples on the pre-delay line beyond its longest read.
constexpr int preDelayGuardSamples = 4;
// Drive, make-up and pre-delay glide over 50 ms.
constexpr double smoothingSeconds = 0.05;

// Density 0 .. 7 .. 10 maps to a factor 0.25 .. 1 .. 1.12 on every diffusion coefficient.
constexpr float defaultDensity = 7.0f;
constexpr float minDensityFactor = 0.25f;
constexpr float maxDensityKnob = 10.0f;

// Every delay buffer holds its length plus this, and at least minimumLineSamples.
constexpr int lineHeadroomSamples = 2;
constexpr int minimumLineSamples = 4;
// The modulated buffer's extra room for the cubic read's neighbours.
constexpr int modulatedHeadroomSamples = 4;

constexpr float minDecaySeconds = 0.2f;
constexpr float maxDecaySeconds = 20.0f;
constexpr float defaultDecaySeconds = 2.0f;
constexpr float defaultTone = 0.5f;
constexpr std::uint64_t randomSeed = 39550;
constexpr double defaultSampleRate = 48000.0;

int delayLineSize(int lengthSamples)
{
    return std::max(minimumLineSamples, lengthSamples + lineHeadroomSamples);
}

float densityFactorFor(float density) noexcept
{
    if (!(density >= 0.0f))
        return minDensityFactor;
    const float x = std::min(density, maxDensityKnob);
    if (x <= defaultDensity)
        return minDensityFactor + (1.0f - minDensityFactor) * x / defaultDensity;
    return 1.0f + 0.12f * (x - defaultDensity) / (maxDensityKnob - defaultDensity);
}
// The output clip of one sample: NaN and infinities give silence.
inline float clipOutput(float mix) noexcept
{
    return dsp::softClip(dsp::finiteOrZero(mix) * softClipDrive);
}

// Clips one output channel's pass, adds it times the wet gain and the make-up into `out` and
// returns the largest clipped magnitude. Groups of four that stay below the knee run as
// vectors.
float addClipped(const float* mix, const float* wetGains, const float* makeup, float* out, int count) noexcept
{
    using dsp::Float4;
    float peak = 0.0f;
    const auto addOne = [&](int j) {
        const float y = clipOutput(mix[j]);
        out[j] += y * wetGains[j] * makeup[j];
        peak = std::max(peak, std::abs(y));
    };
    const Float4 drive(softClipDrive), knee(1.0f);
    Float4 peaks = Float4::zero();
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        Float4 x = Float4::load(mix + k);
        x = keep(x, dsp::isFinite(x)) * drive;
        const Float4 magnitude = abs(x);
        if (!(magnitude <= knee).all())
        {
            for (int j = k; j < k + 4; ++j)
                addOne(j);
            continue;
        }
        (Float4::load(out + k) + x * Float4::load(wetGains + k) * Float4::load(makeup + k)).store(out + k);
        peaks = max(peaks, magnitude);
    }
    peak = std::max(peak, peaks.largestLane());
    for (; k < count; ++k)
        addOne(k);
    return peak;
}
} // namespace

PlateReverb::PlateReverb() : random(randomSeed)
{
    decaySeconds.setImmediately(defaultDecaySeconds);
    tone.setImmediately(defaultTone);
    driveGain.setCurrentAndTargetValue(1.0f);
    makeupGain.setCurrentAndTargetValue(1.0f);
    prepare(defaultSampleRate);
}

int PlateReverb::scaledLength(int referenceSamples, double rate) noexcept
{
    return std::max(1, static_cast<int>(std::nearbyint(referenceSamples * rate / referenceRate)));
}

void PlateReverb::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const int preDelaySize = std::max(minimumLineSamples, static_cast<int>(std::ceil(maxPreDelaySeconds * sampleRate)) + preDelayGuardSamples);
    for (auto& path : inputs)
    {
        path.preDelay.resize(preDelaySize);
        for (size_t s = 0; s < path.diffusers.size(); ++s)
        {
            path.diffusers[s].setLength(scaledLength(inputDiffuserLengths[s], sampleRate));
            path.diffusers[s].setCoefficient(inputDiffusionScales[s]);
        }
    }

    excursionSamples = excursionSeconds * sampleRate;
    const int excursionRoom = static_cast<int>(std::ceil(maxDepthFactor * excursionSamples));
    for (size_t k = 0; k < sides.size(); ++k)
    {
        auto& side = sides[k];
        side.early.setLength(scaledLength(earlyLengths[k], sampleRate));
        side.early.setCoefficient(earlyDiffusion);
        side.modulatedLength = scaledLength(modulatedLengths[k], sampleRate);
        side.modulated.resize(std::max(minimumLineSamples, side.modulatedLength + modulatedHeadroomSamples + excursionRoom));
        side.delay1Length = scaledLength(delay1Lengths[k], sampleRate);
        side.delay1.resize(delayLineSize(side.delay1Length));
        for (size_t s = 0; s < side.diffusers.size(); ++s)
            side.diffusers[s].setLength(scaledLength(tankDiffuserLengths[k][s], sampleRate));
        side.allpass2.setLength(scaledLength(allpass2Lengths[k], sampleRate));
        side.allpass2.setCoefficient(allpass2Diffusion);
        side.delay2Length = scaledLength(delay2Lengths[k], sampleRate);
        side.delay2.resize(delayLineSize(side.delay2Length));
    }

    for (size_t o = 0; o < taps.size(); ++o)
        for (size_t t = 0; t < taps[o].size(); ++t)
        {
            const auto& reference = referenceTaps[o][t];
            taps[o][t] = { reference.line, scaledLength(reference.distance, sampleRate), reference.sign, &tankLine(reference.line) };
        }

    // A pass may not reach into its own writes: the delays are read before the pass writes
    // them, the modulated allpasses' reads (swung fully short) before their writes, and the
    // output taps after all of them, before the pass wraps round onto what they read.
    framesPerPass = maxFramesPerPass;
    for (const auto& side : sides)
    {
        framesPerPass = std::min({ framesPerPass, side.delay1Length - 1, side.delay2Length - 1,
                                   static_cast<int>(side.modulatedLength - maxDepthFactor * excursionSamples) - 1 });
    }
    for (const auto& outputTaps : taps)
        for (const auto& tap : outputTaps)
            framesPerPass = std::min(framesPerPass, tankLine(tap.line).size() - tap.distance + 1);
    framesPerPass = std::max(framesPerPass, 1);

    inputLowPassCoefficient = dsp::onePoleCoefficient(inputLowPassHz, sampleRate);
    dampingCoefficient = dsp::onePoleCoefficient(dampingHz, sampleRate);
    splitCoefficient = dsp::onePoleCoefficient(splitHz, sampleRate);

    cutFilters.prepare(sampleRate);

    densityFactor = -1.0f;
    setDensity(defaultDensity);

    driveGain.reset(sampleRate, smoothingSeconds);
    driveGain.setCurrentAndTargetValue(driveGain.getTargetValue());
    makeupGain.reset(sampleRate, smoothingSeconds);
    makeupGain.setCurrentAndTargetValue(makeupGain.getTargetValue());
    preDelaySamples.reset(sampleRate, smoothingSeconds);
    preDelaySamples.setCurrentAndTargetValue(preDelaySeconds * sampleRate);

    segmentLaw = { segmentBaseSeconds, segmentSpanSeconds, sampleRate };
    idleTracker.prepare(sampleRate);

    reset();
    setTone(tone.current);
    setDecay(decaySeconds.current);
}

void PlateReverb::reset() noexcept
{
    for (auto& path : inputs)
    {
        path.preDelay.clear();
        path.lowPassState = 0.0f;
        for (auto& diffuser : path.diffusers)
            diffuser.clear();
    }
    for (size_t k = 0; k < sides.size(); ++k)
    {
        auto& side = sides[k];
        side.early.clear();
        side.modulated.clear();
        side.delay1.clear();
        for (auto& diffuser : side.diffusers)
            diffuser.clear();
        side.allpass2.clear();
        side.delay2.clear();
        side.tankOut = 0.0f;
        side.dampingState = 0.0f;
        side.splitState = 0.0f;
        modulators.previous[k] = 0.0;
        modulators.target[k] = 0.0;
        modulators.phase[k] = 0.0;
        modulators.increment[k] = 1.0 / (firstSegmentSeconds[k] * sampleRate);
    }
    modulators.restartPending = true;
    toneLowPass.reset();
    cutFilters.reset();
    idleTracker.markIdle();
}

void PlateReverb::setParameters(float dwell, float decay, float newTone, double preDelay, bool immediate) noexcept
{
    const float d = std::clamp(dwell, 0.0f, 1.0f);
    const float driveTarget = dsp::decibelsToGain(driveSpanDb * d - driveOffsetDb);
    const float makeupTarget = dsp::decibelsToGain(dsp::dwellMakeupDb(dwell, driveSpanDb));

    decaySeconds.target = std::clamp(decay, minDecaySeconds, maxDecaySeconds);
    tone.target = std::clamp(newTone, 0.0f, 1.0f);
    preDelaySeconds = std::clamp(preDelay, 0.0, maxPreDelaySeconds);

    if (immediate)
    {
        driveGain.setCurrentAndTargetValue(driveTarget);
        makeupGain.setCurrentAndTargetValue(makeupTarget);
        preDelaySamples.setCurrentAndTargetValue(preDelaySeconds * sampleRate);
        decaySeconds.snap();
        tone.snap();
        setDecay(decaySeconds.current);
        setTone(tone.current);
    }
    else
    {
        driveGain.setTargetValue(driveTarget);
        makeupGain.setTargetValue(makeupTarget);
        preDelaySamples.setTargetValue(preDelaySeconds * sampleRate);
    }
}

void PlateReverb::setModulation(float newDepthFactor, float newSpeedFactor) noexcept
{
    // The modulated buffers are sized for the deepest setting.
    depthFactor = std::clamp(static_cast<double>(newDepthFactor), 1.0, maxDepthFactor);
    speedFactor = std::clamp(static_cast<double>(newSpeedFactor), minSpeedFactor, maxSpeedFactor);
}

void PlateReverb::setDensity(float density) noexcept
{
    const float factor = densityFactorFor(density);
    if (factor == densityFactor)
        return;
    densityFactor = factor;
    applyDensity();
}

void PlateReverb::applyDensity() noexcept
{
    for (auto& path : inputs)
        for (size_t s = 0; s < path.diffusers.size(); ++s)
            path.diffusers[s].setCoefficient(std::min(inputDiffusionScales[s] * densityFactor, maxInputDiffusion));
    for (auto& side : sides)
        for (auto& diffuser : side.diffusers)
            diffuser.setCoefficient(std::min(tankDiffusionScale * densityFactor, maxTankDiffusion));
}

void PlateReverb::setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept
{
    cutFilters.setCutoffs(lowCutHz, highCutHz, immediate);
}

void PlateReverb::setDecay(float decay) noexcept
{
    highGain = static_cast<float>(std::pow(10.0, -halfLoopTimes1_5 / (highDecayRatio * decay)));
    lowGainRatio = static_cast<float>(std::pow(10.0, -halfLoopTimes3 / (highDecayRatio * lowDecayRatio * decay)) / highGain);
}

void PlateReverb::setTone(float newTone) noexcept
{
    const double cutoffHz = std::min(toneHighestRatio * sampleRate, toneLowestHz * std::pow(toneSpanRatio, static_cast<double>(newTone)));
    toneLowPass.designLowPass(cutoffHz, butterworthQ, sampleRate);
}

int PlateReverb::getTankDelayLength(int side, int delay) const noexcept
{
    const auto& s = sides[static_cast<size_t>(side)];
    return delay == 1 ? s.delay1Length : s.delay2Length;
}

double PlateReverb::getLongestModulatedRead(int side) const noexcept
{
    return sides[static_cast<size_t>(side)].modulatedLength + maxDepthFactor * excursionSamples;
}

const dsp::DelayLine& PlateReverb::tankLine(int line) const noexcept
{
    const auto& side = sides[static_cast<size_t>(line / 3)];
    switch (line % 3)
    {
        case 0: return side.delay1;
        case 1: return side.allpass2.getLine();
        default: return side.delay2;
    }
}

void PlateReverb::process(const float* const* input, float* const* output, int numChannels, int numSamples,
                          dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept
{
    dsp::runEngineFrame(
        cutFilters, idleTracker, numChannels, numSamples, inputGain, framesPerPass,
        [&](int) { processQuiet(numSamples); }, [&] { glideSlowSettings(numSamples); },
        [&](int channelsUsed, int first, int count) {
            return processPass({ input, output, channelsUsed, numSamples, inputGain, wetGain }, first, count);
        },
        [&] { reset(); });
}

// One pass of `count` samples, stage by stage: each stage runs over the whole pass before the
// next starts. framesPerPass keeps every read inside a line reaching only samples that were
// there before the pass, or that the pass wrote before the sample that reads them, exactly as
// when each sample runs through every stage in turn.
float PlateReverb::processPass(const Block& block, int first, int count) noexcept
{
    const auto spell = [&block, first, count](const dsp::GainRamp& ramp, float* gains) {
        if (ramp.isSteady())
            std::fill(gains, gains + count, ramp.steadyGain());
        else
            for (int k = 0; k < count; ++k)
                gains[k] = ramp.at(first + k, block.numSamples);
    };
    spell(block.inputGain, inputGains);
    spell(block.wetGain, wetGains);

    // Input: drive into the saturator, pre-delay, low-pass.
    if (!makeupGain.isSmoothing() && !driveGain.isSmoothing())
    {
        std::fill(makeupValues, makeupValues + count, makeupGain.getTargetValue());
        const float drive = driveGain.getTargetValue();
        for (int c = 0; c < 2; ++c)
        {
            const float* in = block.input[c < block.numChannels ? c : 0] + first;
            for (int k = 0; k < count; ++k)
                driven[c][k] = drive * in[k];
        }
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            makeupValues[k] = makeupGain.getNextValue();
            const float drive = driveGain.getNextValue();
            for (int c = 0; c < 2; ++c)
                driven[c][k] = drive * block.input[c < block.numChannels ? c : 0][first + k];
        }
    }
    for (auto* channel : driven)
    {
        dsp::floatTanhBlock(channel, channel, count);
        for (int k = 0; k < count; ++k)
            channel[k] = dsp::biasedTanhOfTanh(channel[k], driveBias) * inputGains[k];
    }
    preDelayPass(count);
    // The channels' diffusers are copies of each other, so they run side by side.
    for (size_t s = 0; s < inputs[0].diffusers.size(); ++s)
        inputs[0].diffusers[s].processBlockPair(inputs[1].diffusers[s], diffused[0], diffused[1], count);
    for (size_t c = 0; c < 2; ++c)
    {
        std::copy(diffused[c], diffused[c] + count, early[c]);
        sides[c].early.processBlock(early[c], count);
    }

    // Tank. Delay 1 and delay 2 are read first: a pass reaches only samples from before it.
    // The halves' damping depends on nothing else of the pass, so it runs beside the
    // modulators, which share one generator and advance sample by sample together.
    for (size_t s = 0; s < 2; ++s)
    {
        auto& side = sides[s];
        side.delay1.readBlock(side.delay1Length - 1, delayed[s], count);
        side.delay2.readBlock(side.delay2Length - 1, side.tankOutputs, count);
    }
    if (!modulatedReads(count, true))
        dampBothSides(count);

    // The halves take each other's delay 2 output read above, so each runs its pass on its
    // own: side 0 takes side 1's output of the sample before, side 1 side 0's of this sample.
    previousTankOutputs[0] = sides[1].tankOut;
    std::copy(sides[1].tankOutputs, sides[1].tankOutputs + count - 1, previousTankOutputs + 1);
    for (size_t s = 0; s < 2; ++s)
    {
        auto& side = sides[s];
        modulatedAllpass(s, s == 0 ? previousTankOutputs : sides[0].tankOutputs, count);
        side.delay1.pushBlock(tankSignal[s], count);
    }
    for (size_t s = 0; s < 2; ++s)
    {
        auto& side = sides[s];
        float* z = dampedSignal[s];
        for (auto& diffuser : side.diffusers)
            diffuser.processBlock(z, count);
        side.allpass2.processBlock(z, count);
        side.delay2.pushBlock(z, count);
    }
    for (auto& side : sides)
        side.tankOut = side.tankOutputs[count - 1];

    // Output: the early diffusion and the taps, each read as the line stood after its sample.
    for (int o = 0; o < block.numChannels; ++o)
        mixTaps(o, count);
    filterOutput(block.numChannels, count);

    float peak = 0.0f;
    for (int o = 0; o < block.numChannels; ++o)
        peak = std::max(peak, addClipped(outputMix[o], wetGains, makeupValues, block.output[o] + first, count));
    return peak;
}

// The pre-delay and the input low-pass over one pass, from driven into diffused. While the
// pre-delay holds still, each channel's pass is written first and its reads follow as block
// copies: they reach the same samples as reading after each write while the pass plus the
// distance fits in the line.
void PlateReverb::preDelayPass(int count) noexcept
{
    const bool still = !preDelaySamples.isSmoothing();
    const double stillRead = preDelaySamples.getTargetValue() + 1.0;
    const int stillWhole = static_cast<int>(stillRead);
    if (still && stillWhole + count <= inputs[0].preDelay.size())
    {
        const auto fraction = static_cast<float>(stillRead - stillWhole);
        for (int c = 0; c < 2; ++c)
        {
            auto& line = inputs[static_cast<size_t>(c)].preDelay;
            line.pushBlock(driven[c], count);
            // far[k] is the sample before near[k]: both lie in one run of count + 1 samples,
            // read in place unless that run wraps round the line.
            const float* run = line.contiguousBlock(stillWhole + count, count + 1);
            if (run == nullptr)
            {
                line.readBlock(stillWhole + count, preDelayFar[c], count + 1);
                run = preDelayFar[c];
            }
            for (int k = 0; k < count; ++k)
            {
                const float a = run[k + 1], b = run[k];
                preDelayNear[c][k] = a + (b - a) * fraction;
            }
        }
        // The low-pass of both channels side by side: the recursion is the slow part.
        const float* u[2] = { preDelayNear[0], preDelayNear[1] };
        float* lowPassed[2] = { diffused[0], diffused[1] };
        dsp::onePoleLowpassPair(inputLowPassCoefficient, inputs[0].lowPassState, inputs[1].lowPassState, u, lowPassed, count);
        return;
    }
    for (int k = 0; k < count; ++k)
    {
        const double preDelayRead = preDelaySamples.getNextValue() + 1.0;
        const int whole = static_cast<int>(preDelayRead);
        const auto fraction = static_cast<float>(preDelayRead - whole);
        for (int c = 0; c < 2; ++c)
        {
            auto& path = inputs[static_cast<size_t>(c)];
            path.preDelay.push(driven[c][k]);
            const float a = path.preDelay.tap(whole);
            const float b = path.preDelay.tap(whole + 1);
            path.lowPassState += (a + (b - a) * fraction - path.lowPassState) * inputLowPassCoefficient;
            diffused[c][k] = path.lowPassState;
        }
    }
}

// Both halves' two-band damping side by side, a half per lane, from delayed into
// dampedSignal: the lows below the split pass lowGainRatio, the rest highGain. It takes the
// halves' states when made and gives them back when destroyed.
struct PlateReverb::DampingLanes
{
    PlateReverb& plate;
    dsp::Float4 damped, low;
    const dsp::Float4 damping, split, high, lows;

    explicit DampingLanes(PlateReverb& owner) noexcept
        : plate(owner), damped(dsp::Float4::pair(owner.sides[0].dampingState, owner.sides[1].dampingState)),
          low(dsp::Float4::pair(owner.sides[0].splitState, owner.sides[1].splitState)), damping(owner.dampingCoefficient),
          split(owner.splitCoefficient), high(owner.highGain), lows(owner.lowGainRatio)
    {
    }
    ~DampingLanes()
    {
        damped.storePair(&plate.sides[0].dampingState, &plate.sides[1].dampingState);
        low.storePair(&plate.sides[0].splitState, &plate.sides[1].splitState);
    }
    DampingLanes(const DampingLanes&) = delete;
    DampingLanes& operator=(const DampingLanes&) = delete;

    void step(int k) noexcept
    {
        const auto in = dsp::Float4::loadPair(plate.delayed[0] + k, plate.delayed[1] + k);
        damped = damped + (in - damped) * damping;
        low = low + (damped - low) * split;
        ((damped - low) * high + low * lows).storePair(plate.dampedSignal[0] + k, plate.dampedSignal[1] + k);
    }
};

// The modulated allpasses' read distances for one pass: the modulators' swing plus the
// allpass length, counted from the write position at the pass's start. Passes that start no
// segment step both modulators side by side.
bool PlateReverb::modulatedReads(int count, bool withDamping) noexcept
{
    modulators.setSpeed(speedFactor);
    if (modulators.staysInSegments(count))
    {
        // The operations of the modulators' advance and setModulatedRead, a side per lane, and
        // when asked those of dampBothSides: two independent recursions in one loop, each
        // running while the other waits on its latency.
        using dsp::Double2;
        DampingLanes dampingLanes(*this);
        auto& m = modulators;
        const Double2 one(1.0), half(0.5), excursion(excursionSamples), depth(depthFactor);
        const auto lengths = Double2::pair(sides[0].modulatedLength, sides[1].modulatedLength);
        const auto maxDelays = Double2::pair(sides[0].modulated.size() - 2, sides[1].modulated.size() - 2);
        const auto step = Double2::load(m.step), stepCos = Double2::load(m.stepCos), stepSin = Double2::load(m.stepSin);
        const auto from = Double2::load(m.previous);
        const auto span = Double2::load(m.target) - from;
        auto phase = Double2::load(m.phase), c = Double2::load(m.cosPhase), s = Double2::load(m.sinPhase);
        auto index = Double2::zero(), lowest = maxDelays, highest = Double2::zero();
        const auto readsAt = [&](int k) noexcept
        {
            phase = phase + step;
            const Double2 rotated = c * stepCos - s * stepSin;
            s = s * stepCos + c * stepSin;
            c = rotated;
            const Double2 value = from + span * (half - half * c);
            // A NaN reads 1, as in setModulatedRead.
            const Double2 d = min(max(value * excursion * depth + lengths - index, one), maxDelays);
            const auto whole = dsp::Int2::truncate(d);
            const Double2 wholeValue = whole.toDouble();
            sides[0].readWhole[k] = whole.lane0();
            sides[1].readWhole[k] = whole.lane1();
            (d - wholeValue).narrow().storePair(sides[0].readFraction + k, sides[1].readFraction + k);
            lowest = min(lowest, wholeValue);
            highest = max(highest, wholeValue);
            index = index + one;
        };
        if (withDamping)
        {
            for (int k = 0; k < count; ++k)
            {
                readsAt(k);
                dampingLanes.step(k);
            }
        }
        else
        {
            for (int k = 0; k < count; ++k)
                readsAt(k);
        }
        phase.store(m.phase);
        c.store(m.cosPhase);
        s.store(m.sinPhase);
        sides[0].nearestRead = static_cast<int>(lowest.lane0());
        sides[1].nearestRead = static_cast<int>(lowest.lane1());
        sides[0].farthestRead = static_cast<int>(highest.lane0());
        sides[1].farthestRead = static_cast<int>(highest.lane1());
        return withDamping;
    }
    for (auto& side : sides)
    {
        side.nearestRead = side.modulated.size();
        side.farthestRead = 0;
    }
    for (int k = 0; k < count; ++k)
    {
        double values[2];
        modulators.advance(speedFactor, random, segmentLaw, values);
        for (size_t s = 0; s < 2; ++s)
            setModulatedRead(sides[s], k, values[s] * excursionSamples * depthFactor);
    }
    return false;
}

void PlateReverb::setModulatedRead(TankSide& side, int k, double swingSamples) const noexcept
{
    // Held to 1 .. size - 2, as DelayLine::cubicPointsAt holds it.
    const double delaySamples = swingSamples + side.modulatedLength - k;
    const double maxDelay = static_cast<double>(side.modulated.size() - 2);
    const double d = delaySamples >= 1.0 ? (delaySamples <= maxDelay ? delaySamples : maxDelay) : 1.0;
    const int whole = static_cast<int>(d);
    side.readWhole[k] = whole;
    side.readFraction[k] = static_cast<float>(d - whole);
    side.nearestRead = std::min(side.nearestRead, whole);
    side.farthestRead = std::max(side.farthestRead, whole);
}

// The modulated allpass of side s over one pass: its input is the side's diffused input plus
// the other half's output times highGain; its output goes to tankSignal[s]. The reads' points
// are copied out of the line as one window and taken four reads at a time where they allow.
void PlateReverb::modulatedAllpass(size_t s, const float* feedback, int count) noexcept
{
    auto& side = sides[s];
    const float* input = diffused[s];
    float* z = tankSignal[s];
    const int nearest = side.nearestRead, farthest = side.farthestRead;
    const int windowLength = farthest - nearest + 4;
    if (nearest < 2 || windowLength > readWindowSize)
    {
        auto& points = readPoints;
        side.modulated.pointsAroundBlock(side.readWhole, count, nearest, farthest, points.a, points.b, points.c, points.d);
        for (int k = 0; k < count; ++k)
        {
            const float x = input[k] + highGain * feedback[k];
            const float y = dsp::interpolateCubic(points.a[k], points.b[k], points.c[k], points.d[k], side.readFraction[k])
                            - modulatedDiffusion * x;
            written[k] = x + modulatedDiffusion * y;
            z[k] = y;
        }
        side.modulated.pushBlock(written, count);
        return;
    }

    // readWindow[j] is tap(farthest + 2 - j): a read at whole distance i finds its points d, c,
    // b, a (tap(i + 2) .. tap(i - 1)) in order from readWindow + farthest - i.
    side.modulated.readBlock(farthest + 2, readWindow, windowLength);
    int k = 0;
    using dsp::Float4;
    const Float4 gain(highGain), diffusion(modulatedDiffusion);
    for (; k + 4 <= count; k += 4)
    {
        auto d = Float4::load(readWindow + (farthest - side.readWhole[k]));
        auto c = Float4::load(readWindow + (farthest - side.readWhole[k + 1]));
        auto b = Float4::load(readWindow + (farthest - side.readWhole[k + 2]));
        auto a = Float4::load(readWindow + (farthest - side.readWhole[k + 3]));
        dsp::transpose(d, c, b, a);
        const Float4 x = Float4::load(input + k) + gain * Float4::load(feedback + k);
        const Float4 y = dsp::interpolateCubic(a, b, c, d, Float4::load(side.readFraction + k)) - diffusion * x;
        (x + diffusion * y).store(written + k);
        y.store(z + k);
    }
    for (; k < count; ++k)
    {
        const float* p = readWindow + (farthest - side.readWhole[k]);
        const float x = input[k] + highGain * feedback[k];
        const float y = dsp::interpolateCubic(p[3], p[2], p[1], p[0], side.readFraction[k]) - modulatedDiffusion * x;
        written[k] = x + modulatedDiffusion * y;
        z[k] = y;
    }
    side.modulated.pushBlock(written, count);
}

// Both halves' two-band damping over one pass.
void PlateReverb::dampBothSides(int count) noexcept
{
    DampingLanes lanes(*this);
    for (int k = 0; k < count; ++k)
        lanes.step(k);
}

// One output channel's early diffusion and taps over a pass into outputMix, added in tap
// order, times the output level. When no tap's samples wrap round their line, the taps are read in place, four
// samples of every tap at a time.
void PlateReverb::mixTaps(int o, int count) noexcept
{
    float* acc = outputMix[o];
    const auto& outputTaps = taps[static_cast<size_t>(o)];
    const float* tapSamples[numTapsPerOutput];
    bool inPlace = true;
    for (size_t t = 0; t < outputTaps.size(); ++t)
    {
        tapSamples[t] = outputTaps[t].source->contiguousBlock(outputTaps[t].distance + count - 1, count);
        inPlace = inPlace && tapSamples[t] != nullptr;
    }
    if (!inPlace)
    {
        for (int k = 0; k < count; ++k)
            acc[k] = earlyWeight * early[o][k];
        for (const auto& tap : outputTaps)
            tap.source->addScaledBlock(tap.distance + count - 1, tap.sign, acc, count);
        for (int k = 0; k < count; ++k)
            acc[k] *= outputLevel;
        return;
    }
    int k = 0;
    using dsp::Float4;
    Float4 signs[numTapsPerOutput];
    for (size_t t = 0; t < outputTaps.size(); ++t)
        signs[t] = Float4(outputTaps[t].sign);
    const Float4 weight(earlyWeight), level(outputLevel);
    for (; k + 4 <= count; k += 4)
    {
        Float4 sum = weight * Float4::load(early[o] + k);
        for (size_t t = 0; t < outputTaps.size(); ++t)
            sum = sum + Float4::load(tapSamples[t] + k) * signs[t];
        (sum * level).store(acc + k);
    }
    for (; k < count; ++k)
    {
        float sum = earlyWeight * early[o][k];
        for (size_t t = 0; t < outputTaps.size(); ++t)
            sum += tapSamples[t][k] * outputTaps[t].sign;
        acc[k] = sum * outputLevel;
    }
}

// The cut filters and the tone low-pass over one pass of outputMix, in place; the two
// channels side by side.
void PlateReverb::filterOutput(int numChannels, int count) noexcept
{
    if (numChannels == 2)
    {
        const auto low = cutBlendFor(cutFilters.getLowCutEnable()), high = cutBlendFor(cutFilters.getHighCutEnable());
        const auto run = [this, count](auto lowBlend, auto highBlend) {
            filterOutputPair<decltype(lowBlend)::value, decltype(highBlend)::value>(count);
        };
        const auto withHigh = [&run, high](auto lowBlend) {
            switch (high)
            {
                case CutBlend::off: run(lowBlend, std::integral_constant<CutBlend, CutBlend::off> {}); break;
                case CutBlend::full: run(lowBlend, std::integral_constant<CutBlend, CutBlend::full> {}); break;
                case CutBlend::partial: run(lowBlend, std::integral_constant<CutBlend, CutBlend::partial> {}); break;
            }
        };
        switch (low)
        {
            case CutBlend::off: withHigh(std::integral_constant<CutBlend, CutBlend::off> {}); break;
            case CutBlend::full: withHigh(std::integral_constant<CutBlend, CutBlend::full> {}); break;
            case CutBlend::partial: withHigh(std::integral_constant<CutBlend, CutBlend::partial> {}); break;
        }
        return;
    }
    for (int o = 0; o < numChannels; ++o)
        for (int k = 0; k < count; ++k)
        {
            const float x = cutFilters.process(outputMix[o][k], o);
            outputMix[o][k] = static_cast<float>(toneLowPass.process(x, o));
        }
}

// filterOutput of both channels with each cut section's blend fixed for the pass. A section
// left out still runs, so that it is ready when it fades in; one fully in replaces x by
// x + (out - x), as the partial blend does with its enable at 1.
template <PlateReverb::CutBlend lowBlend, PlateReverb::CutBlend highBlend>
void PlateReverb::filterOutputPair(int count) noexcept
{
    using dsp::Double2;
    using dsp::Float4;
    dsp::BiquadPair lowCut(cutFilters.getLowCutSection()), highCut(cutFilters.getHighCutSection()), toneCut(toneLowPass);
    const Float4 lowCutEnable(cutFilters.getLowCutEnable()), highCutEnable(cutFilters.getHighCutEnable());
    const auto blend = [](auto mode, Float4 x, Float4 out, Float4 enable) {
        if constexpr (decltype(mode)::value == CutBlend::off)
            return x;
        else if constexpr (decltype(mode)::value == CutBlend::full)
            return x + (out - x);
        else
            return x + (out - x) * enable;
    };
    for (int k = 0; k < count; ++k)
    {
        auto x = Float4::loadPair(outputMix[0] + k, outputMix[1] + k);
        x = blend(std::integral_constant<CutBlend, lowBlend> {}, x, lowCut.process(Double2::widen(x)).narrow(), lowCutEnable);
        x = blend(std::integral_constant<CutBlend, highBlend> {}, x, highCut.process(Double2::widen(x)).narrow(), highCutEnable);
        toneCut.process(Double2::widen(x)).narrow().storePair(outputMix[0] + k, outputMix[1] + k);
    }
}

PlateReverb::CutBlend PlateReverb::cutBlendFor(float enable) noexcept
{
    return enable > 0.0f ? (enable == 1.0f ? CutBlend::full : CutBlend::partial) : CutBlend::off;
}

void PlateReverb::processQuiet(int numSamples) noexcept
{
    driveGain.skip(numSamples);
    makeupGain.skip(numSamples);
    preDelaySamples.skip(numSamples);
    if (decaySeconds.snap())
        setDecay(decaySeconds.current);
    if (tone.snap())
        setTone(tone.current);
}

void PlateReverb::glideSlowSettings(int numSamples) noexcept
{
    const double fraction = dsp::glideFraction(numSamples, sampleRate);
    if (decaySeconds.glide(fraction))
        setDecay(decaySeconds.current);
    if (tone.glide(fraction))
        setTone(tone.current);
}
} // namespace corvane

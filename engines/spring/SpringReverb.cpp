// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/spring/SpringReverb.h"

#include "dsp/Dwell.h"
#include "dsp/Float4.h"
#include "dsp/Saturation.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
constexpr double pi = 3.141592653589793238463;

// Spring delays in ms: the left side's springs 0-2, then the right side's 3-5.
constexpr double springDelaysMs[SpringReverb::numSprings] = { 31.0, 37.3, 43.9, 33.4, 40.1, 46.7 };
// Added to the dispersion of the first, second and third spring of a side.
constexpr float dispersionOffsets[SpringReverb::springsPerSide] = { 0.0f, 0.035f, -0.035f };

constexpr int lowChirpStages = 70;
constexpr int highChirpStages = 40;
// The high chirp is unstretched, with this coefficient on every lane.
constexpr float highChirpCoefficient = -0.55f;
// The low-chirp stretch K is the sample rate over this, rounded.
constexpr double stretchDivisorHz = 8600.0;
// The low chirp is band-limited just below its stretched Nyquist fs / (2K) ...
constexpr double lowChirpLimitRatio = 0.92;
// ... by a 4th-order Butterworth low-pass made of these two sections.
constexpr double butterworthQ1 = 0.5412;
constexpr double butterworthQ2 = 1.3066;
constexpr double butterworthQ = 0.7071068;
// The loop damping: a bilinear first-order low-pass with this time constant (5500 Hz).
constexpr double dampingSeconds = 2.893726238034461e-5;
constexpr double dampingCornerHz = 5500.0;
// The low-chirp loop delay and decay are referred to 1 kHz, the high chirp's to 6 kHz.
constexpr double lowChirpReferenceHz = 1000.0;
constexpr double highChirpReferenceHz = 6000.0;
// The high-chirp line is this fraction of the spring's delay.
constexpr double highChirpDelayRatio = 0.55;
// One unit of delay modulation (0.12 ms); loud input deepens it up to three units.
constexpr double modDepthSeconds = 0.00012;
constexpr double maxModDepthUnits = 3.0;
// Modulation segments last 0.4 .. 1.2 s.
constexpr double segmentBaseSeconds = 0.4;
constexpr double segmentSpanSeconds = 0.8;

constexpr double inputHighPassHz = 150.0;
// Drip above 0.5 lifts the input above this corner, up to 10 dB at drip 1.
constexpr double dripShelfHz = 1500.0;
constexpr double dripShelfMaxDb = 10.0;
// Dwell drives the input from -18 to +18 dB into the saturator.
constexpr float driveSpanDb = 36.0f;
constexpr float driveOffsetDb = 18.0f;
constexpr float driveBias = 0.12f;
constexpr double envelopeAttackSeconds = 0.005;
constexpr double envelopeReleaseSeconds = 0.4;

// Three springs summed per side (1 / sqrt(1.5)) and the tank's output trim.
constexpr float outputLevel = 0.8165f * 0.23f;
constexpr double presenceHz = 2400.0;
constexpr double presenceQ = 1.0;
constexpr double presenceGainDb = 2.5;
// Tone 0 .. 1 moves the output low-pass from 2500 Hz to 10000 Hz, held below 0.45 fs.
constexpr double toneLowestHz = 2500.0;
constexpr double toneSpanRatio = 4.0;
constexpr double toneHighestRatio = 0.45;
// Level into the output soft clip.
constexpr float softClipDrive = 1.93f;

constexpr double maxPreDelaySeconds = 0.25;
// Shortest pre-delay read while the pre-delay is in use.
constexpr double minPreDelaySamples = 2.0;
// Drive, make-up and pre-delay glide over 50 ms.
constexpr double smoothingSeconds = 0.05;
// Spare samples on every line beyond its longest read.
constexpr int lineGuardSamples = 8;

constexpr float minDecaySeconds = 0.2f;
constexpr float maxDecaySeconds = 20.0f;
constexpr float defaultDecaySeconds = 2.0f;
constexpr float defaultTone = 0.5f;
constexpr float defaultDrip = 0.6f;
constexpr std::uint64_t randomSeed = 23314;
constexpr double defaultSampleRate = 48000.0;

// Runs interleaved pairs of values (the two input paths, or the two output channels) through
// a stereo section in double, rounding each output back to float.
template <typename Section>
void filterPairs(Section& section, float* values, double* work, int numPairs) noexcept
{
    for (int j = 0; j < 2 * numPairs; ++j)
        work[j] = values[j];
    section.processStereo(work, numPairs);
    for (int j = 0; j < 2 * numPairs; ++j)
        values[j] = static_cast<float>(work[j]);
}

int lineLength(double longestReadSamples)
{
    return std::max(8, static_cast<int>(std::ceil(longestReadSamples)) + lineGuardSamples);
}

// Allpass coefficient of a spring for a drip setting: more drip, more dispersion.
float laneCoefficient(float drip, float dispersionOffset) noexcept
{
    const double e = 0.3 + 0.5 * drip + dispersionOffset;
    const double r = (1.0 + e) / (0.7 * (1.0 - e));
    return static_cast<float>((r - 1.0) / (r + 1.0));
}
} // namespace

SpringReverb::SpringReverb() : random(randomSeed)
{
    decaySeconds.setImmediately(defaultDecaySeconds);
    tone.setImmediately(defaultTone);
    drip.setImmediately(defaultDrip);
    driveGain.setCurrentAndTargetValue(1.0f);
    makeupGain.setCurrentAndTargetValue(1.0f);
    prepare(defaultSampleRate);
}

void SpringReverb::prepare(double newSampleRate)
{
    for (auto& line : preDelayLines)
        line.resize(lineLength(maxPreDelaySeconds * newSampleRate));
    preDelaySamples.reset(newSampleRate, smoothingSeconds);
    preDelaySamples.setCurrentAndTargetValue(preDelaySeconds * newSampleRate);

    sampleRate = newSampleRate;
    stretch = std::max(1, static_cast<int>(std::lrint(sampleRate / stretchDivisorHz)));
    modDepthSamples = modDepthSeconds * sampleRate;

    lowChirp.configure(lowChirpStages, stretch);
    highChirp.configure(highChirpStages, 1);
    for (int lane = 0; lane < LaneFrame::numLanes; ++lane)
    {
        lowChirp.setCoefficient(lane, laneCoefficient(drip.current, 0.0f));
        highChirp.setCoefficient(lane, highChirpCoefficient);
    }

    envelopeAttack = static_cast<float>(1.0 - std::exp(-1.0 / (envelopeAttackSeconds * sampleRate)));
    envelopeRelease = static_cast<float>(1.0 - std::exp(-1.0 / (envelopeReleaseSeconds * sampleRate)));
    presence.designPeak(presenceHz, presenceQ, presenceGainDb, sampleRate);

    const double stretchedNyquistHz = sampleRate / (2.0 * stretch);
    const double c = 2.0 * sampleRate * dampingSeconds;
    bandLimit1.design.designLowPass(lowChirpLimitRatio * stretchedNyquistHz, butterworthQ1, sampleRate);
    bandLimit2.design.designLowPass(lowChirpLimitRatio * stretchedNyquistHz, butterworthQ2, sampleRate);
    highChirpHighPass.design.designHighPass(stretchedNyquistHz, butterworthQ, sampleRate);
    damping.design.setCoefficients(1.0 / (1.0 + c), 1.0 / (1.0 + c), 0.0, (1.0 - c) / (1.0 + c), 0.0);
    for (int u = 0; u < numSprings; ++u)
    {
        auto& spring = springs[static_cast<size_t>(u)];
        spring.dispersionOffset = dispersionOffsets[u % springsPerSide];
        lowChirp.setCoefficient(u, laneCoefficient(drip.current, spring.dispersionOffset));
        spring.baseDelaySamples = springDelaysMs[u] * 0.001 * sampleRate;
        spring.highChirpDelaySamples = highChirpDelayRatio * spring.baseDelaySamples;
        const int length = lineLength(spring.baseDelaySamples + maxModDepthUnits * modDepthSamples);
        spring.lowChirpLine.resize(length);
        spring.highChirpLine.resize(length);
        spring.loopDelay1 = spring.baseDelaySamples
                            + DispersionCascade::groupDelaySamples(lowChirpStages, stretch, lowChirp.getCoefficient(u),
                                                                   lowChirpReferenceHz, sampleRate);
        spring.loopDelay2 = highChirpDelayRatio * spring.baseDelaySamples
                            + DispersionCascade::groupDelaySamples(highChirpStages, 1, highChirpCoefficient,
                                                                   highChirpReferenceHz, sampleRate);
    }

    // process reads every tap of a pass before it writes the pass's samples into the lines,
    // which matches reading after each write as long as no read reaches the pass's samples.
    // The shortest read is the high chirp's on the shortest spring, swung fully short.
    const double shortestReadSamples = highChirpDelayRatio * springs[0].baseDelaySamples
                                       - 0.5 * maxModDepthUnits * modDepthSamples;
    framesPerPass = std::clamp(static_cast<int>(shortestReadSamples) - 3, 1, maxFramesPerPass);

    inputHighPass.designHighPass(inputHighPassHz, butterworthQ, sampleRate);
    cutFilters.prepare(sampleRate);

    driveGain.reset(sampleRate, smoothingSeconds);
    driveGain.setCurrentAndTargetValue(driveGain.getTargetValue());
    makeupGain.reset(sampleRate, smoothingSeconds);
    makeupGain.setCurrentAndTargetValue(makeupGain.getTargetValue());

    segmentLaw = { segmentBaseSeconds, segmentSpanSeconds, sampleRate };
    idleTracker.prepare(sampleRate);

    reset();
    setDrip(drip.current);
    setTone(tone.current);
}

void SpringReverb::reset() noexcept
{
    for (auto& line : preDelayLines)
        line.clear();
    lowChirp.reset();
    highChirp.reset();
    envelope = 0.0f;
    presence.reset();
    inputHighPass.reset();
    inputShelf.reset();
    toneLowPass.reset();

    bandLimit1.reset();
    bandLimit2.reset();
    damping.reset();
    highChirpHighPass.reset();
    for (auto& spring : springs)
    {
        spring.lowChirpLine.clear();
        spring.highChirpLine.clear();
    }
    for (auto& lineTaps : taps)
        lineTaps[0] = 0.0f;
    for (int u = 0; u < numSprings; ++u)
    {
        modulators.previous[u] = 0.0;
        modulators.target[u] = 0.0;
        modulators.phase[u] = 0.0;
        modulators.increment[u] = segmentLaw.drawIncrement(random);
    }
    modulators.restartPending = true;
    modulators.setSpeed(1.0);

    cutFilters.reset();
    idleTracker.markIdle();
}

void SpringReverb::setParameters(float dwell, float decay, float newTone, float newDrip, bool immediate) noexcept
{
    const float d = std::clamp(dwell, 0.0f, 1.0f);
    const float driveTarget = dsp::decibelsToGain(driveSpanDb * d - driveOffsetDb);
    const float makeupTarget = dsp::decibelsToGain(dsp::dwellMakeupDb(dwell, driveSpanDb));

    decaySeconds.target = std::clamp(decay, minDecaySeconds, maxDecaySeconds);
    tone.target = std::clamp(newTone, 0.0f, 1.0f);
    drip.target = std::clamp(newDrip, 0.0f, 1.0f);

    if (immediate)
    {
        driveGain.setCurrentAndTargetValue(driveTarget);
        makeupGain.setCurrentAndTargetValue(makeupTarget);
        decaySeconds.snap();
        tone.snap();
        drip.snap();
        setDrip(drip.current);
        setTone(tone.current);
    }
    else
    {
        driveGain.setTargetValue(driveTarget);
        makeupGain.setTargetValue(makeupTarget);
    }
}

void SpringReverb::setPreDelay(double seconds, bool immediate) noexcept
{
    preDelaySeconds = std::clamp(seconds, 0.0, maxPreDelaySeconds);
    if (immediate)
        preDelaySamples.setCurrentAndTargetValue(preDelaySeconds * sampleRate);
    else
        preDelaySamples.setTargetValue(preDelaySeconds * sampleRate);
}

void SpringReverb::setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept
{
    cutFilters.setCutoffs(lowCutHz, highCutHz, immediate);
}

void SpringReverb::setDecay(float decay) noexcept
{
    // The loop damping's loss at 1 kHz, made up so that 1 kHz decays in exactly `decay`.
    const double tangentRatio = std::tan(pi * lowChirpReferenceHz / sampleRate) / std::tan(pi * dampingCornerHz / sampleRate);
    const double dampingMakeup = std::sqrt(1.0 + tangentRatio * tangentRatio);
    for (auto& spring : springs)
    {
        spring.loopGain1 = static_cast<float>(std::pow(10.0, -3.0 * spring.loopDelay1 / (decay * sampleRate)) * dampingMakeup);
        // The high chirp rings out in half the time.
        spring.loopGain2 = static_cast<float>(std::pow(10.0, -3.0 * spring.loopDelay2 / (0.5 * decay * sampleRate)));
    }
}

void SpringReverb::setDrip(float newDrip) noexcept
{
    for (int u = 0; u < numSprings; ++u)
    {
        auto& spring = springs[static_cast<size_t>(u)];
        const float a = laneCoefficient(newDrip, spring.dispersionOffset);
        lowChirp.setCoefficient(u, a);
        spring.loopDelay1 = spring.baseDelaySamples
                            + DispersionCascade::groupDelaySamples(lowChirpStages, stretch, a, lowChirpReferenceHz, sampleRate);
    }
    dripHalf = 0.5f * newDrip;
    inputShelf.designHighShelf(dripShelfHz, std::max(0.0f, 2.0f * newDrip - 1.0f) * dripShelfMaxDb, sampleRate);
    setDecay(decaySeconds.current);
}

void SpringReverb::setTone(float newTone) noexcept
{
    const double cutoffHz = std::min(toneHighestRatio * sampleRate, toneLowestHz * std::pow(toneSpanRatio, newTone));
    toneLowPass.designLowPass(cutoffHz, butterworthQ, sampleRate);
}

void SpringReverb::process(float* const* channels, int numChannels, int numSamples, dsp::GainRamp input,
                           dsp::GainRamp dry, dsp::GainRamp wet) noexcept
{
    dsp::runEngineFrame(
        cutFilters, idleTracker, numChannels, numSamples, input, framesPerPass,
        [&](int channelsUsed) { processQuiet(channels, channelsUsed, numSamples, dry); },
        [&] { glideSlowSettings(numSamples); },
        [&](int channelsUsed, int first, int count) {
            return processPass(channels, channelsUsed, first, count, numSamples, input, dry, wet);
        },
        [&] { reset(); });
}

void SpringReverb::processQuiet(float* const* channels, int numChannels, int numSamples, dsp::GainRamp dry) noexcept
{
    driveGain.skip(numSamples);
    makeupGain.skip(numSamples);

    const bool decayMoved = decaySeconds.snap();
    const bool dripMoved = drip.snap();
    if (decayMoved || dripMoved)
        setDrip(drip.current);
    if (tone.snap())
        setTone(tone.current);

    if (dry.isSteady())
    {
        const float gain = dry.steadyGain();
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                channels[ch][i] *= gain;
        return;
    }
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            channels[ch][i] *= dry.at(i, numSamples);
}

void SpringReverb::glideSlowSettings(int numSamples) noexcept
{
    const double fraction = dsp::glideFraction(numSamples, sampleRate);
    if (decaySeconds.glide(fraction))
        setDecay(decaySeconds.current);
    if (drip.glide(fraction))
        setDrip(drip.current);
    if (tone.glide(fraction))
        setTone(tone.current);
}

// One pass of up to framesPerPass samples. Per sample, the input paths, the follower and the
// modulated reads gather their points; the reads of the whole pass interpolate together;
// per sample, the lane inputs take the taps of the sample before and the output is made;
// then both cascades and the loop filters run over the pass and write into the lines.
float SpringReverb::processPass(float* const* channels, int numChannels, int first, int count, int numSamples,
                                dsp::GainRamp input, dsp::GainRamp dry, dsp::GainRamp wet) noexcept
{
    // Both input paths side by side, paths A and B interleaved: the high-pass and the shelf
    // over the pass, each output rounded to float, then the drive and the saturator's tanh,
    // four values at a time.
    for (int k = 0; k < count; ++k)
    {
        const int i = first + k;
        const float left = channels[0][i];
        const float right = numChannels > 1 ? channels[1][i] : left;
        const float mid = 0.5f * (left + right);
        const float side = 0.25f * (left - right);
        pathValues[2 * k] = mid + side;
        pathValues[2 * k + 1] = mid - side;
    }
    filterPairs(inputHighPass, pathValues, work, count);
    filterPairs(inputShelf, pathValues, work, count);
    for (int k = 0; k < count; ++k)
    {
        const float drive = driveGain.getNextValue();
        pathValues[2 * k] *= drive;
        pathValues[2 * k + 1] *= drive;
    }
    dsp::tanhBlock(pathValues, pathValues, 2 * count);

    for (int k = 0; k < count; ++k)
    {
        const int i = first + k;
        const float inputGain = input.at(i, numSamples);
        const bool preDelayActive = preDelaySamples.isSmoothing() || preDelaySamples.getTargetValue() > 0.0;
        const double preDelayRead = preDelayActive ? std::max(minPreDelaySamples, preDelaySamples.getNextValue()) : 0.0;

        for (int path = 0; path < 2; ++path)
        {
            float driven = dsp::biasedTanhOfTanh(pathValues[2 * k + path], driveBias) * inputGain;
            if (preDelayActive)
            {
                auto& line = preDelayLines[static_cast<size_t>(path)];
                line.push(driven);
                driven = line.readCubic(preDelayRead);
            }
            sideInputs[path][k] = driven;
        }

        const float level = std::max(std::abs(sideInputs[0][k]), std::abs(sideInputs[1][k]));
        envelope += (level - envelope) * (level > envelope ? envelopeAttack : envelopeRelease);
        const float excitement = std::min(2.0f * envelope, 1.0f);
        swings[k] = (2.0f * excitement + 1.0f) * modDepthSamples;
        highChirpLevels[k] = (1.0f + excitement) * dripHalf;
    }

    modulate(count);
    readLines(count);

    makeLaneFrames(count);

    // Both output channels side by side through the presence and tone filters, each output
    // rounded to float, and the cut filters.
    filterPairs(presence, outputValues, work, count);
    filterPairs(toneLowPass, outputValues, work, count);
    cutFilters.processStereo(outputValues, work, count);

    float peak = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const int i = first + k;
        const float dryGain = dry.at(i, numSamples);
        const float wetGain = wet.at(i, numSamples);
        const float makeup = makeupGain.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = dsp::softClip(dsp::finiteOrZero(outputValues[2 * k + ch]) * softClipDrive);
            channels[ch][i] = x * wetGain * makeup + dryGain * channels[ch][i];
            peak = std::max(peak, std::abs(x));
        }
    }

    lowChirp.process(lowFrames, count);
    highChirp.process(highFrames, count);

    // The loop filters, each over the whole pass, rounded to float between the sections.
    bandLimit1.process(lowFrames, count);
    bandLimit2.process(lowFrames, count);
    damping.process(lowFrames, count);
    highChirpHighPass.process(highFrames, count);
    writeLines(count);

    return peak;
}

// Each spring's delay modulation for the pass, scaled by each sample's swing. The springs'
// modulators share the generator, so a pass that starts a segment steps them sample by sample.
void SpringReverb::modulate(int count) noexcept
{
    if (modulators.staysInSegments(count))
    {
        static_assert(numSprings % 2 == 0, "the modulators step in pairs");
        for (int u = 0; u < numSprings; u += 2)
            modulators.advancePairWithinSegments(u, count, excursions[u], excursions[u + 1]);
        for (int u = 0; u < numSprings; ++u)
            for (int k = 0; k < count; ++k)
                excursions[u][k] *= swings[k];
        return;
    }
    for (int k = 0; k < count; ++k)
    {
        double values[numSprings];
        modulators.advance(1.0, random, segmentLaw, values);
        for (int u = 0; u < numSprings; ++u)
            excursions[u][k] = values[u] * swings[k];
    }
}

// The pass's modulated reads, line by line. The lines get the pass's samples only after the
// cascades: a read k samples into the pass, k + 1 writes early, reaches k + 1 samples less
// far back. Distances are held to 1 .. size() - 2 as DelayLine::cubicPointsAt holds them.
void SpringReverb::readLines(int count) noexcept
{
    for (int j = 0; j < numReads; ++j)
    {
        const bool isLowChirp = j < numSprings;
        const int u = isLowChirp ? j : j - numSprings;
        const auto& spring = springs[static_cast<size_t>(u)];
        const auto& line = isLowChirp ? spring.lowChirpLine : spring.highChirpLine;
        const double baseSamples = isLowChirp ? spring.baseDelaySamples : spring.highChirpDelaySamples;
        const double excursionScale = isLowChirp ? 1.0 : 0.5; // the high chirp swings half as far
        const double maxDelay = static_cast<double>(line.size() - 2);

        // Two reads at a time; max and min give 1 for a NaN distance, as the test above does.
        using dsp::Double2;
        const Double2 one(1.0), two(2.0), base(baseSamples), scale(excursionScale), longest(maxDelay);
        Double2 written = Double2::pair(1.0, 2.0), lowest = longest, highest = Double2::zero();
        int k = 0;
        for (; k + 2 <= count; k += 2, written = written + two)
        {
            const Double2 d = min(max(base + scale * Double2::load(excursions[u] + k) - written, one), longest);
            const auto whole = dsp::Int2::truncate(d);
            const Double2 wholeValue = whole.toDouble();
            whole.storeTwo(readWhole[j] + k);
            (d - wholeValue).narrow().storeTwo(readFraction[j] + k);
            lowest = min(lowest, wholeValue);
            highest = max(highest, wholeValue);
        }
        int nearest = static_cast<int>(std::min(lowest.lane0(), lowest.lane1()));
        int farthest = static_cast<int>(std::max(highest.lane0(), highest.lane1()));
        for (; k < count; ++k)
        {
            const double distance = baseSamples + excursionScale * excursions[u][k] - static_cast<double>(k + 1);
            const double d = distance >= 1.0 ? (distance <= maxDelay ? distance : maxDelay) : 1.0;
            const int whole = static_cast<int>(d);
            readWhole[j][k] = whole;
            readFraction[j][k] = static_cast<float>(d - whole);
            nearest = std::min(nearest, whole);
            farthest = std::max(farthest, whole);
        }
        line.readCubicBlock(readWhole[j], readFraction[j], count, nearest, farthest, taps[j] + 1);
    }
}

// The cascades' input frames and the wet output, four samples at a time with the springs
// line by line: each spring's lanes take its side's input plus the loop gain times the
// line's read of the sample before; each side's output sums its springs' reads of this
// sample, in spring order, before the output level.
void SpringReverb::makeLaneFrames(int count) noexcept
{
    using dsp::Float4;
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const Float4 level = Float4::loadAligned(highChirpLevels + k);
        Float4 low[numSprings], high[numSprings], sum[2] = { Float4::zero(), Float4::zero() };
        for (int u = 0; u < numSprings; ++u)
        {
            const auto& spring = springs[static_cast<size_t>(u)];
            const Float4 side = Float4::loadAligned(sideInputs[u / springsPerSide] + k);
            low[u] = side + Float4(spring.loopGain1) * Float4::load(taps[u] + k);
            high[u] = side + Float4(spring.loopGain2) * Float4::load(taps[numSprings + u] + k);
            sum[u / springsPerSide] = sum[u / springsPerSide]
                                      + (Float4::load(taps[u] + k + 1) + Float4::load(taps[numSprings + u] + k + 1) * level);
        }
        storeLaneFrames(low, lowFrames + k);
        storeLaneFrames(high, highFrames + k);
        const Float4 outputGain(outputLevel);
        const Float4 left = sum[0] * outputGain, right = sum[1] * outputGain;
        zipLow(left, right).storeAligned(outputValues + 2 * k);
        zipHigh(left, right).storeAligned(outputValues + 2 * k + 4);
    }
    for (; k < count; ++k)
    {
        float sum[2] = { 0.0f, 0.0f };
        for (int u = 0; u < numSprings; ++u)
        {
            const auto& spring = springs[static_cast<size_t>(u)];
            const float side = sideInputs[u / springsPerSide][k];
            lowFrames[k].lanes[u] = side + spring.loopGain1 * taps[u][k];
            highFrames[k].lanes[u] = side + spring.loopGain2 * taps[numSprings + u][k];
            sum[u / springsPerSide] += taps[u][k + 1] + taps[numSprings + u][k + 1] * highChirpLevels[k];
        }
        for (int lane = numSprings; lane < LaneFrame::storedLanes; ++lane)
            lowFrames[k].lanes[lane] = highFrames[k].lanes[lane] = 0.0f;
        outputValues[2 * k] = sum[0] * outputLevel;
        outputValues[2 * k + 1] = sum[1] * outputLevel;
    }
    for (auto& lineTaps : taps)
        lineTaps[0] = lineTaps[count];
}

// Four samples' lanes, spring by spring, into four frames (padding lanes zero).
void SpringReverb::storeLaneFrames(const dsp::Float4* lanes, LaneFrame* frames) noexcept
{
    using dsp::Float4;
    Float4 a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
    transpose(a, b, c, d);
    a.storeAligned(frames[0].lanes), b.storeAligned(frames[1].lanes), c.storeAligned(frames[2].lanes),
        d.storeAligned(frames[3].lanes);
    Float4 e = lanes[4], f = lanes[5], g = Float4::zero(), h = Float4::zero();
    transpose(e, f, g, h);
    e.storeAligned(frames[0].lanes + 4), f.storeAligned(frames[1].lanes + 4), g.storeAligned(frames[2].lanes + 4),
        h.storeAligned(frames[3].lanes + 4);
}

// The pass's frames after the cascades and loop filters into the springs' lines, taken
// apart line by line four frames at a time.
void SpringReverb::writeLines(int count) noexcept
{
    using dsp::Float4;
    for (int side = 0; side < 2; ++side)
    {
        const LaneFrame* frames = side == 0 ? lowFrames : highFrames;
        float(*values)[maxFramesPerPass] = lineInputs + side * numSprings;
        int k = 0;
        for (; k + 4 <= count; k += 4)
        {
            for (int laneOffset = 0; laneOffset < LaneFrame::storedLanes; laneOffset += 4)
            {
                Float4 a = Float4::loadAligned(frames[k].lanes + laneOffset), b = Float4::loadAligned(frames[k + 1].lanes + laneOffset),
                       c = Float4::loadAligned(frames[k + 2].lanes + laneOffset), d = Float4::loadAligned(frames[k + 3].lanes + laneOffset);
                transpose(a, b, c, d);
                a.storeAligned(values[laneOffset] + k);
                b.storeAligned(values[laneOffset + 1] + k);
                if (laneOffset + 2 < numSprings)
                {
                    c.storeAligned(values[laneOffset + 2] + k);
                    d.storeAligned(values[laneOffset + 3] + k);
                }
            }
        }
        for (; k < count; ++k)
            for (int u = 0; u < numSprings; ++u)
                values[u][k] = frames[k].lanes[u];
    }
    for (int u = 0; u < numSprings; ++u)
    {
        auto& spring = springs[static_cast<size_t>(u)];
        spring.lowChirpLine.pushBlock(lineInputs[u], count);
        spring.highChirpLine.pushBlock(lineInputs[numSprings + u], count);
    }
}

void SpringReverb::SpringSections::reset() noexcept
{
    std::fill(std::begin(s1), std::end(s1), 0.0);
    std::fill(std::begin(s2), std::end(s2), 0.0);
}

// The transposed direct form II of dsp::Biquad, two springs per vector. The states stay in
// registers over the frames, and the vectors of a frame are independent chains that overlap.
// Each output is rounded to float as it goes back into the lanes.
void SpringReverb::SpringSections::process(LaneFrame* frames, int numFrames) noexcept
{
    using dsp::Double2;
    using dsp::Float4;
    static_assert(numSprings == 6, "three vectors of two springs");
    const auto c = design.getCoefficients();
    const Double2 b0(c.b0), b1(c.b1), b2(c.b2), a1(c.a1), a2(c.a2);
    // Named states rather than an array, so that they stay in registers.
    Double2 firstA = Double2::loadAligned(s1), firstB = Double2::loadAligned(s1 + 2), firstC = Double2::loadAligned(s1 + 4);
    Double2 secondA = Double2::loadAligned(s2), secondB = Double2::loadAligned(s2 + 2), secondC = Double2::loadAligned(s2 + 4);
    const auto section = [&](float* lanes, Double2& state1, Double2& state2) noexcept {
        const auto x = Double2::widen(Float4::loadTwo(lanes));
        const auto y = b0 * x + state1;
        state1 = b1 * x - a1 * y + state2;
        state2 = b2 * x - a2 * y;
        y.narrow().storeTwo(lanes);
    };
    for (int k = 0; k < numFrames; ++k)
    {
        section(frames[k].lanes, firstA, secondA);
        section(frames[k].lanes + 2, firstB, secondB);
        section(frames[k].lanes + 4, firstC, secondC);
    }
    firstA.storeAligned(s1), firstB.storeAligned(s1 + 2), firstC.storeAligned(s1 + 4);
    secondA.storeAligned(s2), secondB.storeAligned(s2 + 2), secondC.storeAligned(s2 + 4);
}

} // namespace corvane

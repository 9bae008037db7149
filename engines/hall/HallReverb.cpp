// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/hall/HallReverb.h"

#include "dsp/BiquadPair.h"
#include "dsp/Dwell.h"
#include "dsp/Float4.h"
#include "dsp/OnePole.h"
#include "dsp/Saturation.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace corvane
{
namespace
{
constexpr double pi = 3.141592653589793238463;

// The shoebox of the early reflections, in metres, with the source and the two listeners.
struct Point
{
    double x, y, z;
};
constexpr Point roomSizeMetres { 34.0, 22.0, 14.0 };
constexpr Point sourceMetres { 2.0, 11.0, 1.8 };
constexpr Point listenerMetres[2] = { { 31.0, 6.5, 1.6 }, { 30.2, 8.1, 1.7 } };
constexpr double speedOfSoundMetresPerSecond = 343.0;
// Images up to this many rooms away on each axis, and up to this reflection order.
constexpr int maxImageRooms = 2;
constexpr int maxReflectionOrder = 3;
// Each wall keeps this much of the amplitude.
constexpr double wallReflectance = 0.8;
// Reflections arriving in this window after the direct sound are kept.
constexpr double earliestReflectionMs = 5.0;
constexpr double latestReflectionMs = 90.0;
// Later reflections are weighted up from 0.4 to 1 over the first 60 ms.
constexpr double reflectionWeightFloor = 0.4;
constexpr double reflectionWeightRampMs = 60.0;
// Arrival times that end each damping band (the last band takes the rest) ...
constexpr double erBandEndsMs[HallReverb::numErBands - 1] = { 20.0, 40.0, 65.0 };
// ... and the one-pole corner that damps it.
constexpr double erBandCornersHz[HallReverb::numErBands] = { 15000.0, 10000.0, 7000.0, 4800.0 };
// The other side's source leaks into each listener's reflections at this level.
constexpr float erCrossFeed = 0.2f;

// Input diffuser delays in ms; the right side's are longer by the factor below.
constexpr double diffuserDelaysMs[HallReverb::numDiffusers] = { 7.13, 5.29, 16.91, 12.73 };
constexpr double diffuserSideFactors[2] = { 1.0, 1.13 };
// Line delays and the delays of the allpass inside each line, ms.
constexpr double lineDelaysMs[HallReverb::numLines] = { 31.3, 34.7, 37.9, 41.3, 44.9, 48.7, 52.9, 57.1,
                                                        61.7, 66.7, 72.1, 77.9, 84.1, 90.7, 98.3, 106.1 };
constexpr double loopAllpassDelaysMs[HallReverb::numLines] = { 3.1, 3.7, 4.3, 4.9, 5.3, 5.9, 6.7, 7.3,
                                                               2.9, 3.3, 4.1, 4.7, 5.1, 5.7, 6.1, 6.9 };
// The widest line swing (depth factor 4 at 1 ms each) the lines leave room for.
constexpr double maxModDepthMs = 4.0;
// Spare samples on every line beyond its longest read.
constexpr int lineGuardSamples = 8;
constexpr int minLineSamples = 8;
// Modulation segments last 0.5 .. 1.3 s.
constexpr double segmentBaseSeconds = 0.5;
constexpr double segmentSpanSeconds = 0.8;
constexpr std::uint64_t randomSeed = 18961;

// Band split inside the lines and in the output tilt; the upper corner stays below 0.4 fs.
constexpr double lowSplitHz = 180.0;
constexpr double highSplitHz = 3000.0;
constexpr double highSplitLimitRatio = 0.4;
// Lows ring out 1.35 times longer than the decay; highs in 0.16 .. 0.62 of it with the tone.
constexpr double lowDecayRatio = 1.35;
constexpr double highDecayRatioAtToneZero = 0.16;
constexpr double highDecayRatioToneSpan = 0.46;
constexpr float maxHighTilt = 1.3f;

// The feedback matrix: 8-point Hadamard transforms, then a rotation by 0.42 rad scaled by
// 1 / sqrt 8, in single precision.
const float mixCos = static_cast<float>(std::cos(0.42) * 0.35355338);
const float mixSin = static_cast<float>(std::sin(0.42) * 0.35355338);

// Levels into the network and into the output.
constexpr float directIntoDiffusers = 0.32f;
constexpr float earlyIntoDiffusers = 1.2f;
constexpr float lineSumLevel = 0.3535534f; // 1 / sqrt 8 for the eight lines of a side
constexpr float earlyInOutput = 0.5f;
constexpr float diffusedInOutput = 0.22f;
constexpr float outputLevel = 0.2f;

// Fixed colouring: a dip at 280 Hz and a high shelf down from 1400 Hz.
constexpr double colourPeakHz = 280.0;
constexpr double colourPeakQ = 0.9;
constexpr double colourPeakDb = -2.8;
constexpr double colourShelfHz = 1400.0;
constexpr double colourShelfDb = -3.5;
// Tone 0 .. 1 moves the output low-pass from 2500 Hz to 12000 Hz.
constexpr double toneLowestHz = 2500.0;
constexpr double toneSpanRatio = 4.8;
// Corners of the reflection damping, the tone and the anti-alias filter stay below 0.45 fs.
constexpr double cornerLimitRatio = 0.45;
constexpr double butterworthQ = 0.7071068;
// The anti-alias low-pass: an 8th-order Butterworth at 9.8 kHz as four sections.
constexpr double antiAliasHz = 9800.0;
constexpr double antiAliasQs[4] = { 0.5098, 0.6013, 0.9, 2.5629 };
// Level into the output soft clip.
constexpr float softClipDrive = 1.82f;

// Dwell drives the input from -12 to +18 dB into the saturator.
constexpr float driveSpanDb = 30.0f;
constexpr float driveOffsetDb = 12.0f;
constexpr float driveBias = 0.05f;

constexpr double maxPreDelaySeconds = 0.2;
constexpr int preDelayGuardSamples = 4;
// Drive, make-up and pre-delay glide over 50 ms.
constexpr double smoothingSeconds = 0.05;

constexpr float minDecaySeconds = 0.5f;
constexpr float maxDecaySeconds = 20.0f;
constexpr float defaultDecaySeconds = 4.0f;
constexpr float defaultTone = 0.5f;
constexpr float defaultDensity = 7.0f;
constexpr double defaultSampleRate = 48000.0;

using FloatVector = juce::dsp::SIMDRegister<float>;
constexpr int floatVectorWidth = static_cast<int>(FloatVector::SIMDNumElements);
static_assert(HallReverb::numLines % floatVectorWidth == 0 && HallReverb::numLines % 2 == 0,
              "the lines must fill whole vectors");
// Lane arrays are declared alignas(16) for the vectors' aligned loads and stores.
static_assert(FloatVector::SIMDRegisterSize <= 16, "lane arrays need more alignment");

// The feedback matrix on float lines or on vectors of them (the same operations lane by lane).
template <typename Value>
void mixLines(Value* u) noexcept
{
    // Unnormalised butterflies at spans 1, 2 and 4 over the even entries, then the odd ones.
    auto butterfly = [](Value& x, Value& y) {
        const Value sum = x + y;
        y = x - y;
        x = sum;
    };
    for (int parity = 0; parity < 2; ++parity)
    {
        Value* h = u + parity;
        butterfly(h[0], h[2]), butterfly(h[4], h[6]), butterfly(h[8], h[10]), butterfly(h[12], h[14]);
        butterfly(h[0], h[4]), butterfly(h[2], h[6]), butterfly(h[8], h[12]), butterfly(h[10], h[14]);
        butterfly(h[0], h[8]), butterfly(h[2], h[10]), butterfly(h[4], h[12]), butterfly(h[6], h[14]);
    }
    for (int m = 0; m < HallReverb::numLines / 2; ++m)
    {
        const Value x = u[2 * m], y = u[2 * m + 1];
        u[2 * m] = x * mixCos + y * mixSin;
        u[2 * m + 1] = y * mixCos - x * mixSin;
    }
}

// out[j][i] = in[i][j] for i < numRows and j < numColumns, where rounding both up to whole
// blocks of four may move a few more values (both arrays are aligned and multiples of four
// wide and high).
template <size_t rows, size_t columns>
void transpose(const float (&in)[rows][columns], float (&out)[columns][rows], int numRows, int numColumns) noexcept
{
    static_assert(rows % 4 == 0 && columns % 4 == 0, "whole blocks of four");
    using dsp::Float4;
    for (size_t i = 0; i < static_cast<size_t>(numRows); i += 4)
        for (size_t j = 0; j < static_cast<size_t>(numColumns); j += 4)
        {
            auto r0 = Float4::loadAligned(in[i] + j), r1 = Float4::loadAligned(in[i + 1] + j),
                 r2 = Float4::loadAligned(in[i + 2] + j), r3 = Float4::loadAligned(in[i + 3] + j);
            dsp::transpose(r0, r1, r2, r3);
            r0.storeAligned(out[j] + i);
            r1.storeAligned(out[j + 1] + i);
            r2.storeAligned(out[j + 2] + i);
            r3.storeAligned(out[j + 3] + i);
        }
}

int roundToInt(double x) noexcept
{
    return static_cast<int>(std::lrint(x));
}

int allpassLength(double delayMs, double sampleRate) noexcept
{
    return std::max(1, roundToInt(delayMs * sampleRate / 1000.0));
}

double distance(const Point& a, const Point& b) noexcept
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Image coordinate along one axis: the source mirrored `rooms` room-pairs away, reflected
// once more when `mirrored`.
double imageCoordinate(int rooms, int mirrored, double roomLength, double source) noexcept
{
    return 2.0 * roomLength * rooms + (mirrored == 0 ? source : -source);
}
} // namespace

//==============================================================================
HallReverb::EarlyReflections HallReverb::computeEarlyReflections(int listener, double sampleRate)
{
    struct Image
    {
        double delayMs, amplitude;
    };
    const Point& ear = listenerMetres[listener];
    const double direct = distance(sourceMetres, ear);

    std::vector<Image> images;
    for (int nx = -maxImageRooms; nx <= maxImageRooms; ++nx)
        for (int ny = -maxImageRooms; ny <= maxImageRooms; ++ny)
            for (int nz = -maxImageRooms; nz <= maxImageRooms; ++nz)
                for (int i = 0; i <= 1; ++i)
                    for (int j = 0; j <= 1; ++j)
                        for (int k = 0; k <= 1; ++k)
                        {
                            const int order = std::abs(2 * nx - i) + std::abs(2 * ny - j) + std::abs(2 * nz - k);
                            if (order < 1 || order > maxReflectionOrder)
                                continue;
                            const Point image { imageCoordinate(nx, i, roomSizeMetres.x, sourceMetres.x),
                                                imageCoordinate(ny, j, roomSizeMetres.y, sourceMetres.y),
                                                imageCoordinate(nz, k, roomSizeMetres.z, sourceMetres.z) };
                            const double length = distance(image, ear);
                            const double delayMs = (length - direct) / speedOfSoundMetresPerSecond * 1000.0;
                            if (delayMs >= earliestReflectionMs && delayMs <= latestReflectionMs)
                                images.push_back({ delayMs, std::pow(wallReflectance, order) / length });
                        }

    std::stable_sort(images.begin(), images.end(), [](const Image& a, const Image& b) { return a.delayMs < b.delayMs; });
    if (images.size() > static_cast<size_t>(maxEarlyReflections))
        images.resize(static_cast<size_t>(maxEarlyReflections));

    double energy = 0.0;
    for (const auto& image : images)
        energy += image.amplitude * image.amplitude;
    const double norm = energy > 0.0 ? 1.0 / std::sqrt(energy) : 0.0;

    EarlyReflections result;
    result.count = static_cast<int>(images.size());
    for (size_t t = 0; t < images.size(); ++t)
    {
        const auto& image = images[t];
        auto& tap = result.taps[t];
        tap.delay = roundToInt(image.delayMs * sampleRate / 1000.0);
        tap.gain = static_cast<float>(norm * image.amplitude
                                      * (reflectionWeightFloor
                                         + (1.0 - reflectionWeightFloor) * std::min(image.delayMs / reflectionWeightRampMs, 1.0)));
        tap.band = numErBands - 1;
        for (int b = 0; b < numErBands - 1; ++b)
            if (image.delayMs <= erBandEndsMs[b])
            {
                tap.band = b;
                break;
            }
    }
    return result;
}

void HallReverb::MirroredLine::resize(int numSamples)
{
    length = std::max(numSamples, 1);
    buffer.assign(2 * static_cast<size_t>(length), 0.0f);
    writeIndex = 0;
}

void HallReverb::MirroredLine::clear() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void HallReverb::MirroredLine::pushBlock(const float* x, int numSamples) noexcept
{
    float* copies = buffer.data() + length;
    for (int i = 0; i < numSamples; ++i)
    {
        buffer[static_cast<size_t>(writeIndex)] = copies[writeIndex] = x[i];
        if (++writeIndex == length)
            writeIndex = 0;
    }
}

void HallReverb::mixFeedback(float* u) noexcept
{
    mixLines(u);
}

//==============================================================================
HallReverb::HallReverb() : random(randomSeed)
{
    decaySeconds.setImmediately(defaultDecaySeconds);
    tone.setImmediately(defaultTone);
    driveGain.setCurrentAndTargetValue(1.0f);
    makeupGain.setCurrentAndTargetValue(1.0f);
    prepare(defaultSampleRate);
}

void HallReverb::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const int preDelayLength = std::max(static_cast<int>(std::ceil(maxPreDelaySeconds * sampleRate)) + preDelayGuardSamples,
                                        minLineSamples);
    const int longestReflection = roundToInt(latestReflectionMs * sampleRate / 1000.0);
    // A pass reads up to maxPassSamples - 1 beyond the longest tap.
    const int erSourceLength = (longestReflection < 2 ? 9 : longestReflection + lineGuardSamples) + maxPassSamples;
    for (int side = 0; side < 2; ++side)
    {
        preDelayLines[static_cast<size_t>(side)].resize(preDelayLength);
        erSources[static_cast<size_t>(side)].resize(erSourceLength);
        const auto& set = earlyReflections[static_cast<size_t>(side)] = computeEarlyReflections(side, sampleRate);
        // The taps again, band by band, each band's in arrival order.
        auto& runs = erRuns[static_cast<size_t>(side)];
        int t = 0;
        for (int b = 0; b < numErBands; ++b)
        {
            for (int n = 0; n < set.count; ++n)
                if (set.taps[static_cast<size_t>(n)].band == b)
                    runs.taps[t++] = { set.taps[static_cast<size_t>(n)].delay, set.taps[static_cast<size_t>(n)].gain };
            runs.bandEnd[b] = t;
        }
    }
    for (int b = 0; b < numErBands; ++b)
        erBandCoeff[b] = dsp::onePoleCoefficient(std::min(cornerLimitRatio * sampleRate, erBandCornersHz[b]), sampleRate);

    for (int side = 0; side < 2; ++side)
        for (int d = 0; d < numDiffusers; ++d)
            inputDiffusers[static_cast<size_t>(side)][static_cast<size_t>(d)].setLength(
                allpassLength(diffuserSideFactors[side] * diffuserDelaysMs[d], sampleRate));

    samplesPerMs = sampleRate / 1000.0;
    for (int k = 0; k < numLines; ++k)
    {
        auto& line = lines[static_cast<size_t>(k)];
        baseDelaySamples[k] = lineDelaysMs[k] * samplesPerMs;
        line.delay.resize(std::max(static_cast<int>(std::ceil(maxModDepthMs * samplesPerMs + baseDelaySamples[k])) + lineGuardSamples,
                                   minLineSamples));
        longestReadSamples[k] = static_cast<double>(line.delay.size() - 2);
        line.allpass.setLength(allpassLength(loopAllpassDelaysMs[k], sampleRate));
    }

    coeff180 = dsp::onePoleCoefficient(lowSplitHz, sampleRate);
    coeff3k = dsp::onePoleCoefficient(std::min(highSplitLimitRatio * sampleRate, highSplitHz), sampleRate);

    cutFilters.prepare(sampleRate);
    colourPeak.designPeak(colourPeakHz, colourPeakQ, colourPeakDb, sampleRate);
    colourShelf.designHighShelf(colourShelfHz, colourShelfDb, sampleRate);
    for (size_t s = 0; s < antiAlias.size(); ++s)
        antiAlias[s].designLowPass(std::min(cornerLimitRatio * sampleRate, antiAliasHz), antiAliasQs[s], sampleRate);

    driveGain.reset(sampleRate, smoothingSeconds);
    driveGain.setCurrentAndTargetValue(driveGain.getTargetValue());
    makeupGain.reset(sampleRate, smoothingSeconds);
    makeupGain.setCurrentAndTargetValue(makeupGain.getTargetValue());
    preDelaySamples.reset(sampleRate, smoothingSeconds);
    preDelaySamples.setCurrentAndTargetValue(static_cast<float>(preDelaySeconds * sampleRate));

    segmentLaw = { segmentBaseSeconds, segmentSpanSeconds, sampleRate };
    idleTracker.prepare(sampleRate);

    // Recompute the diffusion whatever the stored factor says.
    densityFactor = -1.0f;
    setDensity(defaultDensity);

    reset();
    setTone(tone.current);
    setDecay();
}

void HallReverb::reset() noexcept
{
    for (int side = 0; side < 2; ++side)
    {
        preDelayLines[static_cast<size_t>(side)].clear();
        erSources[static_cast<size_t>(side)].clear();
        std::fill(std::begin(erBandState[side]), std::end(erBandState[side]), 0.0f);
        for (auto& diffuser : inputDiffusers[static_cast<size_t>(side)])
            diffuser.clear();
        outLp180[side] = 0.0f;
        outLp3k[side] = 0.0f;
    }

    random.setSeed(randomSeed);
    for (auto& line : lines)
    {
        line.delay.clear();
        line.allpass.clear();
    }
    for (int k = 0; k < numLines; ++k)
    {
        modulators.previous[k] = 0.0;
        modulators.target[k] = random.nextSigned();
        modulators.phase[k] = random.next();
        modulators.increment[k] = segmentLaw.drawIncrement(random);
        modulators.step[k] = -1.0; // no rotation yet
    }
    modulators.restartPending = true;
    std::fill(std::begin(bands.lowState), std::end(bands.lowState), 0.0f);
    std::fill(std::begin(bands.midState), std::end(bands.midState), 0.0f);

    cutFilters.reset();
    toneLowPass.reset();
    colourPeak.reset();
    colourShelf.reset();
    for (auto& section : antiAlias)
        section.reset();
    idleTracker.markIdle();
}

void HallReverb::setParameters(float dwell, float decay, float newTone, double newPreDelaySeconds, bool immediate) noexcept
{
    const float d = std::clamp(dwell, 0.0f, 1.0f);
    const float driveTarget = dsp::decibelsToGain(driveSpanDb * d - driveOffsetDb);
    const float makeupTarget = dsp::decibelsToGain(dsp::dwellMakeupDb(dwell, driveSpanDb));
    decaySeconds.target = std::clamp(decay, minDecaySeconds, maxDecaySeconds);
    tone.target = std::clamp(newTone, 0.0f, 1.0f);
    preDelaySeconds = std::clamp(newPreDelaySeconds, 0.0, maxPreDelaySeconds);
    const auto preDelayTarget = static_cast<float>(preDelaySeconds * sampleRate);

    if (immediate)
    {
        driveGain.setCurrentAndTargetValue(driveTarget);
        makeupGain.setCurrentAndTargetValue(makeupTarget);
        preDelaySamples.setCurrentAndTargetValue(preDelayTarget);
        decaySeconds.snap();
        tone.snap();
        setDecay();
        setTone(tone.current);
    }
    else
    {
        driveGain.setTargetValue(driveTarget);
        makeupGain.setTargetValue(makeupTarget);
        preDelaySamples.setTargetValue(preDelayTarget);
    }
}

void HallReverb::setModulation(float depthFactor, float speedFactor) noexcept
{
    modDepthMs = depthFactor;
    modSpeed = speedFactor;
}

void HallReverb::setDensity(float density) noexcept
{
    float factor = 0.25f;
    if (density >= 0.0f)
    {
        const float x = std::min(density, 10.0f);
        factor = x <= 7.0f ? 0.25f + 0.75f * x / 7.0f : 1.0f + 0.15f * (x - 7.0f) / 3.0f;
    }
    if (factor == densityFactor)
        return;
    densityFactor = factor;

    for (auto& side : inputDiffusers)
    {
        side[0].setCoefficient(std::min(0.7f * factor, 0.85f));
        side[1].setCoefficient(std::min(0.7f * factor, 0.85f));
        side[2].setCoefficient(std::min(0.6f * factor, 0.85f));
        side[3].setCoefficient(std::min(0.6f * factor, 0.85f));
    }
    for (auto& line : lines)
        line.allpass.setCoefficient(std::min(0.5f * factor, 0.7f));
}

void HallReverb::setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept
{
    cutFilters.setCutoffs(lowCutHz, highCutHz, immediate);
}

float HallReverb::getDiffuserCoefficient(int side, int index) const noexcept
{
    return inputDiffusers[static_cast<size_t>(side)][static_cast<size_t>(index)].getCoefficient();
}

float HallReverb::getLoopAllpassCoefficient(int line) const noexcept
{
    return lines[static_cast<size_t>(line)].allpass.getCoefficient();
}

void HallReverb::setDecay() noexcept
{
    const double midSeconds = decaySeconds.current;
    lowDecaySeconds = lowDecayRatio * midSeconds;
    highDecaySeconds = (highDecayRatioAtToneZero + highDecayRatioToneSpan * tone.current) * midSeconds;
    for (int k = 0; k < numLines; ++k)
    {
        // Each band of a line loses 60 dB in its decay time.
        const auto& line = lines[static_cast<size_t>(k)];
        const double loopSeconds = (line.allpass.getLength() + baseDelaySamples[k]) / sampleRate;
        bands.gainLow[k] = static_cast<float>(std::pow(10.0, -3.0 * loopSeconds / lowDecaySeconds));
        bands.gainMid[k] = static_cast<float>(std::pow(10.0, -3.0 * loopSeconds / midSeconds));
        bands.gainHigh[k] = static_cast<float>(std::pow(10.0, -3.0 * loopSeconds / highDecaySeconds));
    }
    lowTilt = static_cast<float>(std::sqrt(midSeconds / lowDecaySeconds));
    highTilt = std::min(static_cast<float>(std::sqrt(midSeconds / highDecaySeconds)), maxHighTilt);
}

void HallReverb::setTone(float newTone) noexcept
{
    const double cutoffHz = std::min(cornerLimitRatio * sampleRate, toneLowestHz * std::pow(toneSpanRatio, newTone));
    toneLowPass.designLowPass(cutoffHz, butterworthQ, sampleRate);
}

//==============================================================================
void HallReverb::process(const float* const* input, float* const* output, int numChannels, int numSamples,
                         dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept
{
    dsp::runEngineFrame(
        cutFilters, idleTracker, numChannels, numSamples, inputGain, maxPassSamples,
        [&](int) { processQuiet(numSamples); }, [&] { glideSlowSettings(numSamples); },
        [&](int channelsUsed, int first, int count) {
            return processPass(input, output, channelsUsed, first, count, numSamples, inputGain, wetGain);
        },
        [&] { reset(); });
}

// One pass of up to maxPassSamples, stage by stage: each stage runs over the whole pass
// before the next, which gives the same samples as running the whole chain per sample
// because no stage reads anything its own pass writes into a line. The early-reflection
// sources and the main lines are read at distances beyond the pass, so the pass is written
// into them only at the end of its stage.
float HallReverb::processPass(const float* const* input, float* const* output, int numChannels, int first, int count,
                              int numSamples, dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept
{
    // Input: the gains of the pass, then the saturation of both sides over the whole pass
    // (tanhBlock, the C library's tanh bit for bit), then the pre-delay per sample.
    auto& driven = scratch.driven;
    for (int j = 0; j < count; ++j)
    {
        const int i = first + j;
        const float makeup = makeupGain.getNextValue();
        scratch.outGain[j] = wetGain.at(i, numSamples) * makeup;
        const float drive = driveGain.getNextValue();
        scratch.preDelayRead[j] = std::max(preDelaySamples.getNextValue(), 1.0f);
        scratch.inGain[j] = inputGain.at(i, numSamples);
        driven[0][j] = drive * input[0][i];
        driven[1][j] = drive * input[numChannels > 1 ? 1 : 0][i];
    }
    if (count == maxPassSamples)
    {
        dsp::tanhBlock(driven[0], driven[0], 2 * maxPassSamples);
    }
    else
    {
        dsp::tanhBlock(driven[0], driven[0], count);
        dsp::tanhBlock(driven[1], driven[1], count);
    }
    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < count; ++j)
            driven[side][j] = dsp::biasedTanhOfTanh(driven[side][j], driveBias) * scratch.inGain[j];
    preDelayPass(count);

    // Each listener hears its own side and a little of the other: the sources hold that mix.
    for (int side = 0; side < 2; ++side)
    {
        const float* own = scratch.early[side];
        const float* other = scratch.early[1 - side];
        float* heard = scratch.diffused[side];
        for (int j = 0; j < count; ++j)
            heard[j] = own[j] + erCrossFeed * other[j];
        erSources[static_cast<size_t>(side)].pushBlock(heard, count);
    }

    // Early reflections: the taps of each damping band summed in arrival order, all samples
    // of the pass at once. Sample j reads `delay` back from itself, delay + count - 1 - j
    // back from the end of the pass.
    for (int side = 0; side < 2; ++side)
    {
        auto& sums = scratch.bandSums;
        const auto& source = erSources[static_cast<size_t>(side)];
        const auto& runs = erRuns[static_cast<size_t>(side)];
        float* state = erBandState[side];
        float* diffused = scratch.diffused[side];
        // A band's sums stay in registers, four samples to a vector, while its taps are added
        // one after another; then the four band states run side by side, one sample at a time.
        using dsp::Float4;
        for (int b = 0, t = 0; b < numErBands; ++b)
        {
            Float4 sum[maxPassSamples / 4];
            for (auto& v : sum)
                v = Float4::zero();
            for (; t < runs.bandEnd[b]; ++t)
            {
                const float* in = source.runFrom(runs.taps[t].delay + count - 1);
                const Float4 gain(runs.taps[t].gain);
                for (int v = 0; v < maxPassSamples / 4; ++v)
                    sum[v] = sum[v] + Float4::load(in + 4 * v) * gain;
            }
            for (int v = 0; v < maxPassSamples / 4; ++v)
                sum[v].storeAligned(sums[b] + 4 * v);
        }
        auto& frames = scratch.bandSumFrames;
        transpose(sums, frames, numErBands, count);
        const auto coeff = Float4::load(erBandCoeff);
        auto bandState = Float4::load(state);
        for (int j = 0; j < count; ++j)
        {
            bandState = bandState + (Float4::loadAligned(frames[j]) - bandState) * coeff;
            const float reflections = bandState.sumInOrder();
            scratch.reflections[side][j] = reflections;
            diffused[j] = directIntoDiffusers * scratch.early[side][j] + earlyIntoDiffusers * reflections;
        }
        bandState.store(state);
        for (auto& diffuser : inputDiffusers[static_cast<size_t>(side)])
            diffuser.processBlock(diffused, count);
    }

    // The line modulation and where it puts each line's read. The lines share one random
    // generator, so a pass in which a line may start a new segment steps them sample by sample
    // across the lines, drawing in line order; any other pass steps each line on its own.
    // The lines get this pass's samples only after the mixing below, so a read for sample j,
    // j pushes early, reaches j samples less far back.
    const double swingSamples = modDepthMs * samplesPerMs;
    modulators.setSpeed(modSpeed);
    auto& reads = scratch.reads;
    if (modulators.staysInSegments(count))
    {
        modulators.advanceWithinSegments(count, swingSamples, baseDelaySamples, longestReadSamples, reads);
    }
    else
    {
        for (int j = 0; j < count; ++j)
            modulators.advance(modSpeed, random, segmentLaw, scratch.swing[j]);
        for (int k = 0; k < numLines; ++k)
        {
            int nearest = std::numeric_limits<int>::max(), farthest = 0;
            for (int j = 0; j < count; ++j)
            {
                const double x = scratch.swing[j][k] * swingSamples + baseDelaySamples[k] - j;
                const double d = x >= 1.0 ? (x <= longestReadSamples[k] ? x : longestReadSamples[k]) : 1.0;
                const int i = static_cast<int>(d);
                reads.whole[k][j] = i;
                reads.fraction[k][j] = static_cast<float>(d - i);
                nearest = std::min(nearest, i);
                farthest = std::max(farthest, i);
            }
            reads.nearest[k] = nearest;
            reads.farthest[k] = farthest;
        }
    }

    // Each line over the pass: modulated read and allpass.
    auto& points = scratch.points;
    for (int k = 0; k < numLines; ++k)
    {
        auto& line = lines[static_cast<size_t>(k)];
        float* z = scratch.lineRead[k];
        // Where the pass's reads lie in one piece, the four points of each read are one
        // unaligned load, and a 4 x 4 transpose turns four reads into the a, b, c and d of
        // four samples.
        if (const float* end = line.delay.contiguousEnd(reads.nearest[k], reads.farthest[k]); end != nullptr && count % 4 == 0)
        {
            using dsp::Float4;
            const int* whole = reads.whole[k];
            for (int j = 0; j < count; j += 4)
            {
                auto d = Float4::load(end - whole[j] - 2), c = Float4::load(end - whole[j + 1] - 2),
                     b = Float4::load(end - whole[j + 2] - 2), a = Float4::load(end - whole[j + 3] - 2);
                dsp::transpose(d, c, b, a);
                dsp::interpolateCubic(a, b, c, d, Float4::load(reads.fraction[k] + j)).store(z + j);
            }
            line.allpass.processBlock(z, count);
            continue;
        }
        line.delay.pointsAroundBlock(reads.whole[k], count, reads.nearest[k], reads.farthest[k], points.a, points.b,
                                     points.c, points.d);
        for (int j = 0; j < count; j += floatVectorWidth)
            dsp::interpolateCubic(FloatVector::fromRawArray(points.a + j), FloatVector::fromRawArray(points.b + j),
                                  FloatVector::fromRawArray(points.c + j), FloatVector::fromRawArray(points.d + j),
                                  FloatVector::fromRawArray(reads.fraction[k] + j))
                .copyToRawArray(z + j);
        line.allpass.processBlock(z, count);
    }

    // The band split and decay gains, sample by sample with the lines side by side.
    transpose(scratch.lineRead, scratch.readFrames, numLines, count);
    const FloatVector lowCoeff(coeff180), midCoeff(coeff3k);
    for (int k = 0; k < numLines; k += floatVectorWidth)
    {
        const auto gainLow = FloatVector::fromRawArray(bands.gainLow + k), gainMid = FloatVector::fromRawArray(bands.gainMid + k),
                   gainHigh = FloatVector::fromRawArray(bands.gainHigh + k);
        auto low = FloatVector::fromRawArray(bands.lowState + k), mid = FloatVector::fromRawArray(bands.midState + k);
        for (int j = 0; j < count; ++j)
        {
            const auto z = FloatVector::fromRawArray(scratch.readFrames[j] + k);
            low = low + (z - low) * lowCoeff;
            mid = mid + (z - mid) * midCoeff;
            (low * gainLow + (mid - low) * gainMid + (z - mid) * gainHigh).copyToRawArray(scratch.bandFrames[j] + k);
        }
        low.copyToRawArray(bands.lowState + k);
        mid.copyToRawArray(bands.midState + k);
    }
    transpose(scratch.bandFrames, scratch.lineOut, count, numLines);

    // Samples side by side: the even and odd line sums for the output, and the feedback mix
    // into the lines.
    for (int j = 0; j < count; j += floatVectorWidth)
    {
        FloatVector u[numLines];
        for (int k = 0; k < numLines; ++k)
            u[k] = FloatVector::fromRawArray(scratch.lineOut[k] + j);
        for (int side = 0; side < 2; ++side)
        {
            FloatVector sum(0.0f);
            for (int k = side; k < numLines; k += 2)
                sum = sum + u[k];
            (sum * lineSumLevel).copyToRawArray(scratch.lineSums[side] + j);
        }
        mixLines(u);
        for (int k = 0; k < numLines; ++k)
            (u[k] + FloatVector::fromRawArray(scratch.diffused[k % 2] + j)).copyToRawArray(scratch.feedback[k] + j);
    }

    // The output stage: the tilt per sample and channel, then the filters, which run the two
    // channels side by side, a filter at a time over the pass.
    auto wetAt = [this](int ch, int j) noexcept {
        const float s = scratch.lineSums[ch][j];
        outLp180[ch] += (s - outLp180[ch]) * coeff180;
        outLp3k[ch] += (s - outLp3k[ch]) * coeff3k;
        return outputLevel
               * (s + (lowTilt - 1.0f) * outLp180[ch] + (highTilt - 1.0f) * (s - outLp3k[ch])
                  + earlyInOutput * scratch.reflections[ch][j] + diffusedInOutput * scratch.diffused[ch][j]);
    };
    auto& wet = scratch.wetFrames;
    auto& wide = scratch.wideFrames;
    if (numChannels == 2)
    {
        for (int j = 0; j < count; ++j)
            for (int ch = 0; ch < 2; ++ch)
                wet[2 * j + ch] = wetAt(ch, j);
        cutFilters.processStereo(wet, wide, count);
        double* values = wide;
        // Sections one after another on each frame, the states kept between frames.
        using dsp::Double2;
        {
            dsp::BiquadPair peak(colourPeak);
            for (int j = 0; j < count; ++j)
            {
                const Double2 y = peak.process(Double2::widen(dsp::Float4::loadTwo(wet + 2 * j)));
                Double2::widen(y.narrow()).storeAligned(values + 2 * j);
            }
        }
        colourShelf.processStereo(values, count);
        {
            dsp::BiquadPair toneSection(toneLowPass), aa0(antiAlias[0]), aa1(antiAlias[1]), aa2(antiAlias[2]), aa3(antiAlias[3]);
            for (int j = 0; j < count; ++j)
            {
                const Double2 x = toneSection.process(Double2::loadAligned(values + 2 * j));
                aa3.process(aa2.process(aa1.process(aa0.process(x)))).storeAligned(values + 2 * j);
            }
        }
    }
    else
    {
        for (int j = 0; j < count; ++j)
        {
            const float w = static_cast<float>(colourPeak.process(cutFilters.process(wetAt(0, j), 0), 0));
            double x = colourShelf.process(w, 0);
            x = toneLowPass.process(x, 0);
            for (auto& section : antiAlias)
                x = section.process(x, 0);
            wide[2 * j] = x;
        }
    }
    float peak = 0.0f;
    for (int j = 0; j < count; ++j)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float v = dsp::softClip(softClipDrive * dsp::finiteOrZero(static_cast<float>(wide[2 * j + ch])));
            peak = std::max(peak, std::abs(v));
            output[ch][first + j] += v * scratch.outGain[j];
        }
    for (int k = 0; k < numLines; ++k)
        lines[static_cast<size_t>(k)].delay.pushBlock(scratch.feedback[k], count);

    return peak;
}

// Each side's pre-delay over the pass: sample j goes in, then the line is read preDelayRead[j]
// back. Where every read of the pass lands behind the pass's own samples (the pre-delay
// longer than the pass), the reads are made first, counted from the line as it stands, and
// the samples go in after them as a block: the same points and fractions, fewer steps.
void HallReverb::preDelayPass(int count) noexcept
{
    auto& driven = scratch.driven;
    const auto& line = preDelayLines[0]; // both sides' lines move together
    const double maxDelay = static_cast<double>(line.size() - 2);
    int nearest = line.size(), farthest = 0;
    for (int j = 0; j < count; ++j)
    {
        // As cubicPointsAt holds a distance, then j + 1 samples earlier.
        const double d = static_cast<double>(scratch.preDelayRead[j]);
        const double held = d >= 1.0 ? (d <= maxDelay ? d : maxDelay) : 1.0;
        const double before = held - static_cast<double>(j + 1);
        const int whole = static_cast<int>(before);
        scratch.preDelayWhole[j] = whole;
        scratch.preDelayFraction[j] = static_cast<float>(before - whole);
        nearest = std::min(nearest, whole);
        farthest = std::max(farthest, whole);
    }
    if (nearest >= 2)
    {
        for (int side = 0; side < 2; ++side)
        {
            auto& preDelay = preDelayLines[static_cast<size_t>(side)];
            preDelay.readCubicBlock(scratch.preDelayWhole, scratch.preDelayFraction, count, nearest, farthest,
                                    scratch.early[side]);
            preDelay.pushBlock(driven[side], count);
        }
        return;
    }
    for (int j = 0; j < count; ++j)
        for (int side = 0; side < 2; ++side)
        {
            auto& preDelay = preDelayLines[static_cast<size_t>(side)];
            preDelay.push(driven[side][j]);
            scratch.early[side][j] = preDelay.readCubic(scratch.preDelayRead[j]);
        }
}

dsp::RandomSegmentLfo HallReverb::getLfo(int line) const noexcept
{
    dsp::RandomSegmentLfo lfo;
    lfo.phase = modulators.phase[line];
    lfo.increment = modulators.increment[line];
    lfo.previous = modulators.previous[line];
    lfo.target = modulators.target[line];
    return lfo;
}

void HallReverb::LineModulators::advanceWithinSegments(int numSamples, double swingSamples, const double* baseDelays,
                                                       const double* longestReads, LineReads& reads) noexcept
{
    // The operations of advance on a vector of lines at a time. Within a segment the read
    // distance of sample j, (previous + span (1/2 - cos / 2)) swing + base - j, is taken as
    // centre - j - halfSwing cos, with centre = (previous + span / 2) swing + base and
    // halfSwing = span swing / 2 fixed for the pass: the same value to double rounding.
    using dsp::Double2;
    const Double2 half(0.5), one(1.0), depth(swingSamples);
    for (int k = 0; k < numLines; k += 2)
    {
        const auto p0 = Double2::loadAligned(phase + k), c0 = Double2::loadAligned(cosPhase + k),
                   s0 = Double2::loadAligned(sinPhase + k);
        const auto st = Double2::loadAligned(step + k), rc = Double2::loadAligned(stepCos + k),
                   rs = Double2::loadAligned(stepSin + k);
        const auto from = Double2::loadAligned(previous + k);
        const auto span = Double2::loadAligned(target + k) - from;
        const auto centre = (from + span * half) * depth + Double2::loadAligned(baseDelays + k);
        const auto halfSwing = span * half * depth;
        const auto longest = Double2::loadAligned(longestReads + k);

        // Every distance of the pass; held to 1 .. longest read (as cubicPointsAt holds it)
        // only when `hold`, which a pass needs only if a distance falls outside.
        Double2 p, c, s, lowest, highest;
        auto run = [&](bool hold) noexcept {
            p = p0, c = c0, s = s0;
            Double2 distance = centre;
            lowest = Double2(std::numeric_limits<double>::max());
            highest = Double2(0.0);
            for (int j = 0; j < numSamples; ++j)
            {
                p = p + st;
                const auto rotated = c * rc - s * rs;
                s = s * rc + c * rs;
                c = rotated;
                auto d = distance - halfSwing * c;
                if (hold)
                    d = min(max(d, one), longest);
                distance = distance - one;
                lowest = min(lowest, d);
                highest = max(highest, d);
                // Truncation, exact conversion back, and rounding to float, as the scalar casts do.
                const auto whole = dsp::Int2::truncate(d);
                reads.whole[k][j] = whole.lane0();
                reads.whole[k + 1][j] = whole.lane1();
                (d - whole.toDouble()).narrow().storePair(&reads.fraction[k][j], &reads.fraction[k + 1][j]);
            }
        };
        run(false);
        const bool inside = lowest.lane0() >= 1.0 && highest.lane0() <= longestReads[k] && lowest.lane1() >= 1.0
                            && highest.lane1() <= longestReads[k + 1];
        if (! inside)
            run(true);

        p.storeAligned(phase + k);
        c.storeAligned(cosPhase + k);
        s.storeAligned(sinPhase + k);
        reads.nearest[k] = static_cast<int>(lowest.lane0());
        reads.nearest[k + 1] = static_cast<int>(lowest.lane1());
        reads.farthest[k] = static_cast<int>(highest.lane0());
        reads.farthest[k + 1] = static_cast<int>(highest.lane1());
    }
}

void HallReverb::processQuiet(int numSamples) noexcept
{
    driveGain.skip(numSamples);
    makeupGain.skip(numSamples);
    preDelaySamples.skip(numSamples);
    const bool decayMoved = decaySeconds.snap();
    const bool toneMoved = tone.snap();
    if (decayMoved || toneMoved)
    {
        setDecay();
        setTone(tone.current);
    }
}

void HallReverb::glideSlowSettings(int numSamples) noexcept
{
    const double fraction = dsp::glideFraction(numSamples, sampleRate);
    const bool decayMoved = decaySeconds.glide(fraction);
    const bool toneMoved = tone.glide(fraction);
    if (decayMoved || toneMoved)
    {
        setDecay();
        setTone(tone.current);
    }
}
} // namespace corvane

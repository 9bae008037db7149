// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/room/RoomReverb.h"

#include "dsp/Dwell.h"
#include "dsp/Saturation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane
{
namespace
{
// Dwell drives the input from -12 to +12 dB into the saturator.
constexpr float driveSpanDb = 24.0f;
constexpr float driveOffsetDb = 12.0f;
constexpr float driveBias = 0.04f;
// The two inputs' convolutions are summed at half level, then driven into the soft clip.
constexpr float outputLevel = 0.5f;
constexpr float softClipDrive = 2.32f;

// Tone 0 .. 1 moves the output low-pass from 3000 Hz to 16000 Hz, held below 0.45 fs.
constexpr double toneLowestHz = 3000.0;
constexpr double toneSpanRatio = 5.333333333333333;
constexpr double toneHighestRatio = 0.45;
constexpr double butterworthQ = 0.7071068;
constexpr float defaultTone = 0.5f;

constexpr float minDecaySeconds = 0.1f;
constexpr float maxDecaySeconds = 1.0f;
// Smaller decay changes keep the responses the convolutions have.
constexpr float decayChangeThresholdSeconds = 0.005f;
constexpr double maxPreDelaySeconds = 0.2;
// Spare samples on each pre-delay line beyond its longest read.
constexpr int lineGuardSamples = 8;
// Drive, make-up and pre-delay glide over 50 ms, the room size over 80 ms.
constexpr double smoothingSeconds = 0.05;
constexpr double sizeGlideSeconds = 0.08;
constexpr float largestSize = 2.0f;

constexpr int preparedChunkSamples = 32;
constexpr int unpreparedChunkSamples = 512;
// The longest response the shaper builds; the convolver is laid out for it.
constexpr double longestResponseSeconds = 2.0;
// A new set of responses fades in over this long once the convolver has it complete.
constexpr double crossfadeSeconds = 0.05;

// The shaper looks for a new decay this often; the audio thread only writes atomics.
constexpr int shaperPollMs = 10;
// An offline render waiting for a set looks again after this long.
constexpr int offlineWaitPollMs = 20;

// JUCE's approximatelyEqual for floats.
bool approximatelyEqual(float a, float b) noexcept
{
    if (! (std::isfinite(a) && std::isfinite(b)))
        return a == b;
    const float difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::max(std::abs(a), std::abs(b)) * std::numeric_limits<float>::epsilon();
}
} // namespace

// Builds a new set of responses whenever the engine's target decay moves away from the last
// set built, and hands it over through the convolver's spare slots. Only one set is in flight:
// while the audio thread has not taken the last one, nothing new is built.
class RoomReverb::Shaper : public juce::Thread
{
public:
    explicit Shaper(RoomReverb& owner) : juce::Thread("Corvane Room"), engine(owner) {}

    ~Shaper() override { stop(); }

    // Shaping gives up within a few milliseconds once asked to, so this waits for the thread
    // to end rather than killing it after a time-out: a thread killed in the middle of its
    // work takes the host down (or leaves its memory and locks behind).
    void stop()
    {
        signalThreadShouldExit();
        wakeUp.signal();
        stopThread(-1);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            wakeUp.wait(shaperPollMs);
            if (threadShouldExit())
                return;
            if (engine.responsesPending.load(std::memory_order_acquire))
                continue;
            if (spareHeld)
            {
                // The audio thread is through with the handed-over set: the set it replaced
                // (spare spectra and time signals) is not needed until the next decay change.
                const juce::ScopedLock layout(engine.layoutLock);
                engine.releaseSpareResponses();
                spareHeld = false;
            }
            const float decay = engine.targetDecay.load(std::memory_order_relaxed);
            if (approximatelyEqual(decay, lastShapedDecay.load(std::memory_order_relaxed)))
                continue;

            RoomResponses::ResponseSet shaped;
            if (!engine.responses.shapeResponses(decay, shaped, [this] { return threadShouldExit(); }))
                return;
            {
                const juce::ScopedLock layout(engine.layoutLock);
                engine.installSpareResponses(shaped);
                spareHeld = true;
                lastShapedDecay.store(decay, std::memory_order_relaxed);
                setsBuilt.fetch_add(1, std::memory_order_relaxed);
                engine.responsesPending.exchange(true, std::memory_order_acq_rel);
            }
            setFinished.signal();
        }
    }

    // The decay of the last set built; written by the shaper before it sets the flag.
    std::atomic<float> lastShapedDecay { RoomResponses::referenceDecaySeconds };
    std::atomic<int> setsBuilt { 0 };
    // Signalled by the destructor and by offline renders waiting for a set (never in real time).
    juce::WaitableEvent wakeUp;
    // Signalled after each set is handed over, for offline renders.
    juce::WaitableEvent setFinished;

private:
    RoomReverb& engine;
    bool spareHeld = false; // the spare slots hold a set (shaper thread only)
};

RoomReverb::RoomReverb() : responses(RoomResponses::embedded())
{
    driveGain.setCurrentAndTargetValue(1.0f);
    makeupGain.setCurrentAndTargetValue(1.0f);
    preDelaySamples.setCurrentAndTargetValue(0.0);
    size.setCurrentAndTargetValue(0.0f);
    tone.setImmediately(defaultTone);

    chunkSize = unpreparedChunkSamples;
    for (auto& line : preDelayLines)
        line.assign(static_cast<size_t>(std::ceil(maxPreDelaySeconds * sampleRate)) + lineGuardSamples, 0.0f);

    for (auto& channel : drivenInput)
        channel.assign(static_cast<size_t>(unpreparedChunkSamples), 0.0f);
    for (auto& pair : pairOutputs)
        for (auto& channel : pair)
            channel.assign(static_cast<size_t>(unpreparedChunkSamples), 0.0f);

    // The set for 0.25 s (the recordings themselves) plays from the start; prepare lays the
    // convolver out again for the host's rate.
    layOutConvolvers();

    shaper = std::make_unique<Shaper>(*this);
    shaper->startThread();
}

RoomReverb::~RoomReverb()
{
    shaper->stop();
}

// Lays the convolver out for the current rate and gives it the set that plays, shaped again
// for its decay (the engine keeps no time signals of its responses). Off the audio thread,
// while audio is stopped.
void RoomReverb::layOutConvolvers()
{
    const juce::ScopedLock layout(layoutLock);
    // A set handed over but not taken yet plays from now on; one being faded in is complete.
    const bool pending = responsesPending.load(std::memory_order_acquire);
    if (pending)
    {
        if (! handOverRunning && shaper != nullptr)
            shapedDecay = shaper->lastShapedDecay.load(std::memory_order_relaxed);
        handOverRunning = false;
        responsesPending.exchange(false, std::memory_order_acq_rel);
    }
    if (! pending && sampleRate == laidOutRate)
    {
        for (int p = 0; p < numPairs; ++p)
            convolver.finishCrossfade(p);
        return;
    }
    laidOutRate = sampleRate;
    RoomResponses::ResponseSet playing;
    responses.shapeResponses(shapedDecay, playing);
    int longest = static_cast<int>(std::ceil(longestResponseSeconds * responses.getResponseRate()));
    for (const auto& response : playing)
        longest = std::max(longest, response.getNumSamples());
    const double ratio = sampleRate / responses.getResponseRate();
    const int maxSamples = static_cast<int>(std::ceil(longest * ratio)) + 1;
    const int crossfadeSamples = std::max(1, static_cast<int>(std::lround(crossfadeSeconds * sampleRate)));
    convolver.prepare(maxSamples, crossfadeSamples, numPairs);
    for (int p = 0; p < numPairs; ++p)
        convolver.setResponses(convolver.getCurrentSlot(p), atHostRate(playing[static_cast<size_t>(2 * p)]),
                               atHostRate(playing[static_cast<size_t>(2 * p + 1)]), p);
}

void RoomReverb::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    chunkSize = preparedChunkSamples;
    layOutConvolvers();
    for (auto& pair : pairOutputs)
        for (auto& channel : pair)
            std::fill(channel.begin(), channel.end(), 0.0f);
    pairOutputSilent.fill(false);
    convolutionActive.fill(false);

    for (auto& line : preDelayLines)
        line.assign(static_cast<size_t>(std::ceil(maxPreDelaySeconds * sampleRate)) + lineGuardSamples, 0.0f);
    preDelayWriteIndex = 0;

    cutFilters.prepare(sampleRate);

    driveGain.reset(sampleRate, smoothingSeconds);
    makeupGain.reset(sampleRate, smoothingSeconds);
    preDelaySamples.reset(sampleRate, smoothingSeconds);
    size.reset(sampleRate, sizeGlideSeconds);
    driveGain.setCurrentAndTargetValue(driveGain.getTargetValue());
    makeupGain.setCurrentAndTargetValue(makeupGain.getTargetValue());
    preDelaySamples.setCurrentAndTargetValue(preDelaySamples.getTargetValue());
    size.setCurrentAndTargetValue(size.getTargetValue());

    idleTracker.prepare(sampleRate);
    reset();
    setTone(tone.current);
}

void RoomReverb::reset() noexcept
{
    convolver.reset();
    for (auto& line : preDelayLines)
        std::fill(line.begin(), line.end(), 0.0f);
    preDelayWriteIndex = 0;
    cutFilters.reset();
    toneLowPass.reset();
    idleTracker.markIdle();
}

void RoomReverb::setParameters(float dwell, float decaySeconds, float newTone, double preDelaySeconds, float newSize,
                               bool immediate) noexcept
{
    const float d = std::clamp(dwell, 0.0f, 1.0f);
    const float driveTarget = dsp::decibelsToGain(driveSpanDb * d - driveOffsetDb);
    const float makeupTarget = dsp::decibelsToGain(dsp::dwellMakeupDb(dwell, driveSpanDb));

    decaySetting = std::clamp(decaySeconds, minDecaySeconds, maxDecaySeconds);
    tone.target = std::clamp(newTone, 0.0f, 1.0f);
    const double preDelayTarget = std::clamp(preDelaySeconds, 0.0, maxPreDelaySeconds) * sampleRate;
    const float sizeTarget = std::clamp(newSize, 0.0f, 1.0f) * largestSize;

    if (immediate)
    {
        driveGain.setCurrentAndTargetValue(driveTarget);
        makeupGain.setCurrentAndTargetValue(makeupTarget);
        preDelaySamples.setCurrentAndTargetValue(preDelayTarget);
        size.setCurrentAndTargetValue(sizeTarget);
        tone.snap();
        setTone(tone.current);
    }
    else
    {
        driveGain.setTargetValue(driveTarget);
        makeupGain.setTargetValue(makeupTarget);
        preDelaySamples.setTargetValue(preDelayTarget);
        size.setTargetValue(sizeTarget);
    }

    // The shaper notices the new target at its next look.
    if (std::abs(decaySetting - targetDecay.load(std::memory_order_relaxed)) > decayChangeThresholdSeconds)
        targetDecay.exchange(decaySetting, std::memory_order_acq_rel);
}

void RoomReverb::setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept
{
    cutFilters.setCutoffs(lowCutHz, highCutHz, immediate);
}

void RoomReverb::setTone(float newTone) noexcept
{
    const double cutoffHz = std::min(toneHighestRatio * sampleRate, toneLowestHz * std::pow(toneSpanRatio, newTone));
    toneLowPass.designLowPass(cutoffHz, butterworthQ, sampleRate);
}

int RoomReverb::getResponseSetsBuilt() const noexcept
{
    return shaper->setsBuilt.load(std::memory_order_relaxed);
}

float RoomReverb::pairWeight(float sizeValue, int pair) noexcept
{
    return std::sqrt(std::max(0.0f, 1.0f - std::abs(sizeValue - static_cast<float>(pair))));
}

// The recordings' rate to the rate the convolver is laid out for, as a convolution reverb
// resamples a response (with the gain that keeps its level). Under the layout lock.
juce::AudioBuffer<float> RoomReverb::atHostRate(const juce::AudioBuffer<float>& response) const
{
    const double sourceRate = responses.getResponseRate();
    if (sourceRate == laidOutRate || response.getNumSamples() == 0)
        return response;
    const double ratio = sourceRate / laidOutRate;
    juce::AudioBuffer<float> source(response);
    juce::MemoryAudioSource memory(source, false);
    juce::ResamplingAudioSource resampler(&memory, false, source.getNumChannels());
    const int length = juce::roundToInt(std::max(1.0, source.getNumSamples() / ratio));
    resampler.setResamplingRatio(ratio);
    resampler.prepareToPlay(length, sourceRate);
    juce::AudioBuffer<float> result(source.getNumChannels(), length);
    resampler.getNextAudioBlock({ &result, 0, length });
    result.applyGain(static_cast<float>(ratio));
    return result;
}

// Shaper thread, under the layout lock, while the flag is clear: the convolver's spare slots
// get the new set.
void RoomReverb::installSpareResponses(const RoomResponses::ResponseSet& set)
{
    for (int p = 0; p < numPairs; ++p)
        convolver.setResponses(convolver.getSpareSlot(p), atHostRate(set[static_cast<size_t>(2 * p)]),
                               atHostRate(set[static_cast<size_t>(2 * p + 1)]), p);
}

// Shaper thread, under the layout lock, while the flag is clear: frees the spectra of the set
// the audio thread no longer plays.
void RoomReverb::releaseSpareResponses()
{
    for (int p = 0; p < numPairs; ++p)
        convolver.releaseSlot(convolver.getSpareSlot(p), p);
}

// Takes a finished set, if there is one: running pairs crossfade to their spare spectra, the
// others switch at once. Once no pair is fading any more, the flag goes back to the shaper.
// Wait-free and allocation-free.
void RoomReverb::pickUpShapedResponses() noexcept
{
    if (! responsesPending.load(std::memory_order_acquire))
        return;
    if (! handOverRunning)
    {
        const bool playing = ! idleTracker.isIdle();
        for (int p = 0; p < numPairs; ++p)
        {
            if (playing && convolutionActive[static_cast<size_t>(2 * p)])
                convolver.crossfadeToSpare(p);
            else
                convolver.switchToSpare(p);
        }
        shapedDecay = shaper->lastShapedDecay.load(std::memory_order_relaxed);
        handOverRunning = true;
    }
    for (int p = 0; p < numPairs; ++p)
        if (convolver.isCrossfading(p))
            return;
    handOverRunning = false;
    responsesPending.exchange(false, std::memory_order_acq_rel);
    // No signal to the shaper here: signalling takes a lock, and this runs on the audio thread.
    // The shaper looks again within its poll time; offline renders wake it themselves.
}

// Offline only: blocks until the responses for the current target decay are built and taken,
// so that the render does not depend on when the threads ran. A crossfade to an older set
// that is still running completes at once.
void RoomReverb::waitForShapedResponses() noexcept
{
    for (;;)
    {
        pickUpShapedResponses();
        const bool newest = approximatelyEqual(targetDecay.load(std::memory_order_relaxed),
                                               shaper->lastShapedDecay.load(std::memory_order_relaxed));
        if (responsesPending.load(std::memory_order_acquire))
        {
            if (newest)
                break;
            for (int p = 0; p < numPairs; ++p)
                convolver.finishCrossfade(p);
            pickUpShapedResponses();
            continue;
        }
        if (newest)
            break;
        shaper->wakeUp.signal();
        shaper->setFinished.wait(offlineWaitPollMs);
    }
}

void RoomReverb::process(const float* const* input, float* const* output, int numChannels, int numSamples,
                         dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept
{
    // Unprepared, the engine gives nothing.
    if (chunkSize != preparedChunkSamples)
        return;
    // New responses are taken at the start of every block, idle or not (taking them does not
    // wake the engine).
    dsp::runEngineFrame(
        cutFilters, idleTracker, numChannels, numSamples, inputGain, chunkSize,
        [&](int) {
            takeShapedResponses();
            processQuiet(numSamples);
        },
        [&] {
            takeShapedResponses();
            if (tone.glide(dsp::glideFraction(numSamples, sampleRate)))
                setTone(tone.current);
        },
        [&](int channelsUsed, int first, int count) {
            return processChunk(input, output, channelsUsed, first, count, numSamples, inputGain, wetGain);
        },
        [&] { reset(); });
}

void RoomReverb::takeShapedResponses() noexcept
{
    if (offlineRendering)
        waitForShapedResponses();
    else
        pickUpShapedResponses();
}

void RoomReverb::processQuiet(int numSamples) noexcept
{
    driveGain.skip(numSamples);
    makeupGain.skip(numSamples);
    preDelaySamples.skip(numSamples);
    size.skip(numSamples);
    if (tone.snap())
        setTone(tone.current);
}

float RoomReverb::processChunk(const float* const* input, float* const* output, int numChannels, int offset, int length,
                               int numSamples, dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept
{
    const float* inputLeft = input[0];
    const float* inputRight = numChannels > 1 ? input[1] : input[0];
    auto& lineLeft = preDelayLines[0];
    auto& lineRight = preDelayLines[1];
    const int lineLength = static_cast<int>(lineLeft.size());
    float* left = drivenInput[0].data();
    float* right = drivenInput[1].data();

    // Drive, pre-delay (linear interpolation; a delay of 0 returns the sample just written).
    for (int j = 0; j < length; ++j)
    {
        const int i = offset + j;
        const float drive = driveGain.getNextValue();
        const double delay = std::max(0.0, preDelaySamples.getNextValue());
        const float gain = inputGain.at(i, numSamples);
        lineLeft[static_cast<size_t>(preDelayWriteIndex)] = dsp::biasedTanh(drive * inputLeft[i], driveBias) * gain;
        lineRight[static_cast<size_t>(preDelayWriteIndex)] = dsp::biasedTanh(drive * inputRight[i], driveBias) * gain;

        const double whole = std::floor(delay);
        const auto fraction = static_cast<float>(delay - whole);
        int p = preDelayWriteIndex - static_cast<int>(whole);
        if (p < 0)
            p += lineLength;
        const int older = p > 0 ? p - 1 : lineLength - 1;
        left[j] = lineLeft[static_cast<size_t>(p)] + (lineLeft[static_cast<size_t>(older)] - lineLeft[static_cast<size_t>(p)]) * fraction;
        right[j] = lineRight[static_cast<size_t>(p)] + (lineRight[static_cast<size_t>(older)] - lineRight[static_cast<size_t>(p)]) * fraction;

        if (++preDelayWriteIndex == lineLength)
            preDelayWriteIndex = 0;
    }

    // Pairs within one position of the current or target size, or between them, run.
    const float current = size.getCurrentValue();
    const float target = size.getTargetValue();
    std::array<bool, numPairs> pairActive {};
    for (int p = 0; p < numPairs; ++p)
    {
        const auto position = static_cast<float>(p);
        pairActive[static_cast<size_t>(p)] = std::abs(current - position) < 1.0f || std::abs(target - position) < 1.0f
                                             || (position > std::min(current, target) && position < std::max(current, target));
    }

    // Each active pair convolves both inputs into its two outputs; an inactive pair is switched
    // off (cleared) once and its output zeroed once.
    std::array<float*, 2 * numPairs> pairChannels {};
    for (int p = 0; p < numPairs; ++p)
    {
        auto& outputs = pairOutputs[static_cast<size_t>(p)];
        pairChannels[static_cast<size_t>(2 * p)] = outputs[0].data();
        pairChannels[static_cast<size_t>(2 * p + 1)] = outputs[1].data();
        const bool runs = pairActive[static_cast<size_t>(p)];
        convolver.setOutputActive(p, runs);
        convolutionActive[static_cast<size_t>(2 * p)] = convolutionActive[static_cast<size_t>(2 * p + 1)] = runs;
        auto& silent = pairOutputSilent[static_cast<size_t>(p)];
        if (runs)
        {
            silent = false;
        }
        else if (! silent)
        {
            for (auto& channel : outputs)
                std::fill(channel.begin(), channel.begin() + length, 0.0f);
            silent = length == chunkSize;
        }
    }
    convolver.process(left, right, pairChannels.data(), length);

    // Equal-power blend of the pairs, then the output stage. The silent outputs of inactive
    // pairs would add nothing (exact zeros), so only the active pairs are summed.
    std::array<int, numPairs> activePairs {};
    int numActive = 0;
    for (int p = 0; p < numPairs; ++p)
        if (pairActive[static_cast<size_t>(p)])
            activePairs[static_cast<size_t>(numActive++)] = p;
    float peak = 0.0f;
    const int channelsUsed = std::min(numChannels, 2);
    for (int j = 0; j < length; ++j)
    {
        const int i = offset + j;
        const float s = size.getNextValue();
        std::array<float, numPairs> weights {};
        for (int a = 0; a < numActive; ++a)
            weights[static_cast<size_t>(a)] = pairWeight(s, activePairs[static_cast<size_t>(a)]);
        const float makeup = makeupGain.getNextValue();
        const float wet = wetGain.at(i, numSamples);
        for (int c = 0; c < channelsUsed; ++c)
        {
            float sum = 0.0f;
            for (int a = 0; a < numActive; ++a)
                sum += weights[static_cast<size_t>(a)]
                       * pairOutputs[static_cast<size_t>(activePairs[static_cast<size_t>(a)])][static_cast<size_t>(c)][static_cast<size_t>(j)];
            float x = outputLevel * sum;
            x = cutFilters.process(x, c);
            x = static_cast<float>(toneLowPass.process(x, c));
            x = dsp::softClip(dsp::finiteOrZero(x) * softClipDrive);
            output[c][i] += x * wet * makeup;
            peak = std::max(peak, std::abs(x));
        }
    }
    return peak;
}
} // namespace corvane

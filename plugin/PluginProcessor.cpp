// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/PluginProcessor.h"

#include "core/JuceCompat.h"
#include "core/OutsideXml.h"
#include "core/Parameters.h"
#include "core/ProductInfo.h"
#include "core/TextFromBytes.h"
#include "core/VersionedState.h"
#include "dsp/EngineContract.h"
#include "dsp/Float4.h"
#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace corvane
{
namespace
{
// The ducking detector follows the input's peak with these attack and release times.
constexpr double duckAttackSeconds = 0.008;
constexpr double duckReleaseSeconds = 0.35;
// At full ducking the wet signal is at 0.125 (about -18 dB).
constexpr float duckMaximumCut = 0.875f;
// Ducking reaches its maximum this many dB above the threshold.
constexpr float duckRangeDb = 20.0f;
// Thresholds at or above this count as "ducking off".
constexpr float duckOffThresholdDb = -0.01f;
// 1e-6 is -120 dB. Once the envelope is no higher than this and ducking is off, processBlock() may
// leave the wide path.
constexpr float duckEnvelopeQuiet = 1.0e-6f;

// The last step of one channel with steady output and active gains: raw + active * (gain *
// x - raw), where a non-finite x counts as 0 and a non-finite result becomes 0. Returns
// whether some x was not finite. Four samples at a time, then one by one.
bool blendOutput(const float* raw, float* block, int n, float gain, float active) noexcept
{
    using dsp::Float4;
    const Float4 gain4(gain), active4(active);
    auto allFinite = dsp::Mask4::allTrue();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const auto x = Float4::load(block + i);
        // The mask is taken before x is used, so a bad sample becomes 0 in the sum and is still
        // reported to the caller.
        const auto finite = dsp::isFinite(x);
        allFinite = allFinite & finite;
        const auto r = Float4::load(raw + i);
        const Float4 y = r + active4 * (gain4 * keep(x, finite) - r);
        // The result needs its own test: raw holds the host's input unfiltered, and an infinite
        // raw sample spoils y even when x is fine. That case is zeroed but not reported, since
        // only x tells about the engines.
        keep(y, dsp::isFinite(y)).store(block + i);
    }
    bool nonFinite = !allFinite.all();
    // Takes the last one to three samples with the same formula. While a ramp moves,
    // processBlock() passes one sample at a time and only this loop runs.
    for (; i < n; ++i)
    {
        float x = block[i];
        if (!std::isfinite(x))
        {
            x = 0.0f;
            nonFinite = true;
        }
        block[i] = dsp::finiteOrZero(raw[i] + active * (gain * x - raw[i]));
    }
    return nonFinite;
}
} // namespace

// Turns ramp values at the two ends of a sub-block into start and end gains; the suffix 0 means
// before the sub-block and 1 after it.
EngineGains computeEngineGains(const SubBlockRampValues& r) noexcept
{
    // The spring has no ramp of its own. With the plate at 0.75 and the others at 0 it gets 0.25;
    // the floor at 0 stops rounding in the sum from turning its weight slightly negative.
    const float spring0 = std::max(0.0f, 1.0f - r.plate0 - r.hall0 - r.room0);
    const float spring1 = std::max(0.0f, 1.0f - r.plate1 - r.hall1 - r.room1);
    const float wet0 = wetLaw(r.mix0);
    const float wet1 = wetLaw(r.mix1);

    EngineGains gains;
    // The switch fades the dry gain between 1 and the mix law: with on at 0.5 and a dryLaw of 0.4
    // the gain is 1 + 0.5 * (0.4 - 1) = 0.7. With on at 0 the dry signal passes at full level.
    gains.dry = { 1.0f + r.on0 * (dryLaw(r.mix0) - 1.0f), 1.0f + r.on1 * (dryLaw(r.mix1) - 1.0f) };
    // Only the inputs are scaled by the on switch, not the wet gains. Switching the reverb off
    // stops feeding the engines while what they still hold can ring out.
    gains.springInput = { r.on0 * spring0, r.on1 * spring1 };
    gains.springWet = { spring0 * wet0, spring1 * wet1 };
    gains.plateInput = { r.on0 * r.plate0, r.on1 * r.plate1 };
    gains.plateWet = { r.plate0 * wet0, r.plate1 * wet1 };
    gains.hallInput = { r.on0 * r.hall0, r.on1 * r.hall1 };
    gains.hallWet = { r.hall0 * wet0, r.hall1 * wet1 };
    gains.roomInput = { r.on0 * r.room0, r.on1 * r.room1 };
    gains.roomWet = { r.room0 * wet0, r.room1 * wet1 };
    return gains;
}

CorvaneEffectsAudioProcessor::CorvaneEffectsAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "Parameters", createParameterLayout()),
      presetLibrary(parameters, migrateState, product::name,
                    juce::StringArray(product::familyProductNames, static_cast<int>(std::size(product::familyProductNames))),
                    factoryPresets()),
      shared(Shared::getShared()), bypassParameter(parameters.getParameter(ids::masterBypass))
{
    resolveValueSlots();
    if (!presetLibrary.getFactoryPresets().empty())
        presetLibrary.setCurrentPreset(presetLibrary.getFactoryPresets().front().name, 0, {});
    presetLibrary.onChanged = [this] { updateHostDisplay(ChangeDetails().withProgramChanged(true)); };
    // Only these two switches are watched, because handleAsyncUpdate() keeps them opposite to each
    // other.
    parameters.addParameterListener(ids::reverbOn, this);
    parameters.addParameterListener(ids::masterBypass, this);
    // Nothing is created here. Without a message manager, messageThread is not set and
    // parameterChanged() leaves its changes to the timer.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageThread = messageManager->getCurrentMessageThread();
    startTimer(linkedSwitchPollMs);
}

CorvaneEffectsAudioProcessor::~CorvaneEffectsAudioProcessor()
{
    // Listeners go first, so no parameter change can queue another update after
    // cancelPendingUpdate(). The timer stops before that too, as its callback also reaches into
    // the parameters.
    parameters.removeParameterListener(ids::reverbOn, this);
    parameters.removeParameterListener(ids::masterBypass, this);
    stopTimer();
    cancelPendingUpdate();
}

const juce::String CorvaneEffectsAudioProcessor::getName() const
{
    return product::name;
}

double CorvaneEffectsAudioProcessor::getTailLengthSeconds() const
{
    return product::tailLengthSeconds;
}

juce::AudioProcessorParameter* CorvaneEffectsAudioProcessor::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* CorvaneEffectsAudioProcessor::createEditor()
{
    return new CorvaneEffectsAudioProcessorEditor(getEditorContext());
}

EditorContext CorvaneEffectsAudioProcessor::getEditorContext() noexcept
{
    return { *this, parameters, presetLibrary, shared->getUpdateCheck(), reverbDuckAmount };
}

//==============================================================================
std::atomic<float>* CorvaneEffectsAudioProcessor::getParameterValueSlot(const juce::String& id, float fallback)
{
    // A parameter this product has yields the live atomic of the tree. Any other id gets an atomic
    // holding the fallback, so callers read both the same way.
    if (auto* raw = parameters.getRawParameterValue(id))
        return raw;

    auto& entry = fallbackValues[id];
    // The atomic lives on the heap, so its address holds while the map grows. Asking again for the
    // same id replaces it and ends the old pointer's life.
    entry = std::make_unique<std::atomic<float>>(fallback);
    return entry.get();
}

void CorvaneEffectsAudioProcessor::resolveValueSlots()
{
    // The sibling ids are entered first, so an id found in both lists ends up with the slot made
    // by the second loop.
    for (const auto& sibling : siblingIdentifiers())
        slotsById[sibling.id] = getParameterValueSlot(sibling.id, sibling.fallback);
    for (const char* id : reverbParameterIds())
        slotsById[id] = getParameterValueSlot(id, reverbIdentifierFallback(id));

    // at() throws for an id that is in neither list, so a forgotten entry shows up at construction
    // and not as a null pointer on the audio thread.
    auto slot = [this](const char* id) { return slotsById.at(id); };
    slots.reverbOn = slot(ids::reverbOn);
    slots.reverbDwell = slot(ids::reverbDwell);
    slots.reverbDecay = slot(ids::reverbDecay);
    slots.reverbTone = slot(ids::reverbTone);
    slots.reverbMix = slot(ids::reverbMix);
    slots.reverbDrip = slot(ids::reverbDrip);
    slots.reverbType = slot(ids::reverbType);
    slots.roomDecay = slot(ids::roomDecay);
    slots.roomSize = slot(ids::roomSize);
    slots.platePreDelay = slot(ids::platePreDelay);
    slots.hallDecay = slot(ids::hallDecay);
    slots.springLowCut = slot(ids::springLowCut);
    slots.plateLowCut = slot(ids::plateLowCut);
    slots.hallLowCut = slot(ids::hallLowCut);
    slots.roomLowCut = slot(ids::roomLowCut);
    slots.reverbHighCut = slot(ids::reverbHighCut);
    slots.reverbDensity = slot(ids::reverbDensity);
    slots.springPreDelay = slot(ids::springPreDelay);
    slots.reverbDuck = slot(ids::reverbDuck);
    slots.reverbMod = slot(ids::reverbMod);
    slots.reverbModSpeed = slot(ids::reverbModSpeed);
    slots.reverbWidth = slot(ids::reverbWidth);
    slots.outputGain = slot(ids::outputGain);
    slots.masterBypass = slot(ids::masterBypass);
    // Gathered last, once the fields hold their pointers. updateEngineSettings() walks this array
    // to find out whether a parameter moved, so a slot left out of it would not trigger an update
    // when it changes alone.
    allSlots = slots.all();
}

const std::atomic<float>* CorvaneEffectsAudioProcessor::getValueSlot(const juce::String& id) const
{
    // find() leaves the map as it is, where operator[] would add a null entry for an unknown id.
    const auto found = slotsById.find(id);
    return found != slotsById.end() ? found->second : nullptr;
}

//==============================================================================
bool CorvaneEffectsAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    // Input and output must match, so mono in with stereo out is refused.
    if (layouts.getMainInputChannelSet() != output)
        return false;
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void CorvaneEffectsAudioProcessor::setRampLengths() noexcept
{
    // At 48 kHz these are 960 and 1440 samples. The type ramps must share one length, or their
    // weights would stop adding up to 1 during a change.
    const int shortRamp = static_cast<int>(std::floor(0.02 * sampleRate));
    const int longRamp = static_cast<int>(std::floor(0.03 * sampleRate));
    for (auto* ramp : { &reverbOnRamp, &plateRamp, &hallRamp, &roomRamp, &activeRamp })
        ramp->reset(shortRamp);
    for (auto* ramp : { &mixRamp, &widthRamp, &outputRamp })
        ramp->reset(longRamp);
}

void CorvaneEffectsAudioProcessor::prepareToPlay(double newSampleRate, int)
{
    // A host that reports no usable rate gets the input back untouched until it does.
    if (!(newSampleRate > 0.0) || !std::isfinite(newSampleRate))
    {
        // The test is written as !(rate > 0) so that NaN lands here too. processBlock() checks
        // this flag before it touches the engines.
        isPrepared = false;
        return;
    }

    // Held to at least 1 even when there are no inputs; processBlock() takes the smaller of this
    // and the real input count, so nothing runs in that case.
    numEngineChannels = juce::jlimit(1, 2, getTotalNumInputChannels());
    sampleRate = newSampleRate;

    springReverb.prepare(sampleRate);
    plateReverb.prepare(sampleRate);
    hallReverb.prepare(sampleRate);
    roomReverb.prepare(sampleRate);

    setRampLengths();
    // One-pole coefficients: at 48 kHz the attack spans 384 samples and gives about 0.9974, the
    // release spans 16800 and gives about 0.99994. The nearer to 1, the slower the envelope moves.
    duckAttack = static_cast<float>(std::exp(-1.0 / (sampleRate * duckAttackSeconds)));
    duckRelease = static_cast<float>(std::exp(-1.0 / (sampleRate * duckReleaseSeconds)));
    duckEnvelope = 0.0f;
    // Runs after the engines are prepared and the ramps have their lengths, and snaps so that
    // playback starts on the current settings without a glide.
    updateEngineSettings(readHostTiming(), true);
    // For LV2 the first block snaps once more, so values that reach the processor between this
    // call and that block apply at once.
    snapFirstBlock = wrapperType == wrapperType_LV2;

    // The host is told only when the figure really changes, which spares it a needless latency
    // update on each prepare.
    if (getLatencySamples() != 0)
    {
        setLatencySamples(0);
        updateHostDisplay(ChangeDetails().withLatencyChanged(true));
    }
    isPrepared = true;
}

void CorvaneEffectsAudioProcessor::resetEngines() noexcept
{
    springReverb.reset();
    plateReverb.reset();
    hallReverb.reset();
    roomReverb.reset();
}

void CorvaneEffectsAudioProcessor::runEngines(const float* const* input, float* const* io, int channels, int n,
                                              const EngineGains& gains, dsp::GainRamp dry) noexcept
{
    // The spring must run first: it has no separate input but reads io, and it is the one engine
    // given the dry gain. The others read `input`, so what already stands in io does not feed
    // them.
    springReverb.process(io, channels, n, gains.springInput, dry, gains.springWet);
    plateReverb.process(input, io, channels, n, gains.plateInput, gains.plateWet);
    hallReverb.process(input, io, channels, n, gains.hallInput, gains.hallWet);
    roomReverb.process(input, io, channels, n, gains.roomInput, gains.roomWet);
}

//==============================================================================
void CorvaneEffectsAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int totalInputs = getTotalNumInputChannels();
    // Output channels without an input may hold leftovers from the host, so they are silenced even
    // when the processor is not prepared.
    for (int ch = totalInputs; ch < std::min(getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear(ch, 0, numSamples);

    // The smallest of the three counts, so neither a short buffer nor an input bus changed since
    // prepareToPlay() leads to a channel that is not there.
    const int channels = std::min({ buffer.getNumChannels(), numEngineChannels, totalInputs });
    if (channels <= 0 || !isPrepared)
        return;

    // Parameters are read once per host block, and the ramps spread a change over the sub-blocks
    // that follow.
    updateEngineSettings(readHostTiming(), snapFirstBlock);
    snapFirstBlock = false;

    float* const channelData[2] = { buffer.getWritePointer(0), channels > 1 ? buffer.getWritePointer(1) : nullptr };
    bool resetRequested = false;
    int numSubBlocks = 0;

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const int n = std::min(subBlockSize, numSamples - start);
        float* const block[2] = { channelData[0] + start, channels > 1 ? channelData[1] + start : nullptr };

        // The input as it came, and the copy the engines read, with non-finite samples as 0:
        // filled for the channels in use, the only ones anything reads.
        float raw[2][subBlockSize];
        float engineInput[2][subBlockSize];
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                // Three versions are needed: raw is what bypass returns, block is the in-place
                // working buffer, and engineInput stays unchanged while the engines overwrite
                // block. A NaN let into a reverb's feedback would circulate there, hence the
                // zeroing.
                raw[ch][i] = block[ch][i];
                block[ch][i] = dsp::finiteOrZero(block[ch][i]);
                engineInput[ch][i] = block[ch][i];
            }

        SubBlockRampValues ramps;
        // Reads a ramp at both ends of the sub-block and moves it n samples on. This happens
        // before the path is chosen, so a ramp keeps time whichever path runs.
        auto advance = [n](LinearRamp& ramp, float& before, float& after) {
            before = ramp.getCurrentValue();
            after = ramp.skip(n);
        };
        advance(reverbOnRamp, ramps.on0, ramps.on1);
        advance(mixRamp, ramps.mix0, ramps.mix1);
        advance(plateRamp, ramps.plate0, ramps.plate1);
        advance(hallRamp, ramps.hall0, ramps.hall1);
        advance(roomRamp, ramps.room0, ramps.room1);

        const float* const input[2] = { engineInput[0], engineInput[1] };

        float width0 = 0.0f, width1 = 0.0f;
        advance(widthRamp, width0, width1);

        const EngineGains gains = computeEngineGains(ramps);

        // The wide path is needed when ducking is on, when its envelope has not yet died away, or
        // when the width differs from 1 at either end. Mono never takes it, as it has no side
        // signal.
        const bool widePath = channels == 2
                              && (duckThresholdDb < duckOffThresholdDb || duckEnvelope > duckEnvelopeQuiet
                                  || !compat::approximatelyEqual(width0, 1.0f)
                                  || !compat::approximatelyEqual(width1, 1.0f));

        if (!widePath)
        {
            runEngines(input, block, channels, n, gains, gains.dry);
        }
        else
        {
            float wetSum[2][subBlockSize] = {};
            // The wet buffer starts as a copy of the input because the spring reads from it. The
            // zero dry gain passed to runEngines() then keeps that copy out of the wet sum.
            for (int ch = 0; ch < channels; ++ch)
                std::copy(block[ch], block[ch] + n, wetSum[ch]);
            float* const wet[2] = { wetSum[0], wetSum[1] };

            // The engines write into wet, so block still holds the input when the dry part is
            // added below.
            runEngines(input, wet, channels, n, gains, { 0.0f, 0.0f });

            const bool duckingOn = duckThresholdDb < duckOffThresholdDb;
            float duck = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                // Counting from 1 makes the last sample reach the end value exactly: with n = 4
                // the steps are 1/4, 2/4, 3/4 and 4/4, and the next sub-block carries on from
                // there.
                const float k = static_cast<float>(i + 1);
                // One detector takes the louder of the two channels, so both are ducked alike and
                // the stereo image does not shift. It listens to the input, not to the reverb.
                const float peak = std::max(std::abs(engineInput[0][i]), std::abs(engineInput[1][i]));
                const float c = peak > duckEnvelope ? duckAttack : duckRelease;
                // A rising peak uses the attack and a falling one the release. From 0, a peak of 1
                // at 48 kHz gives about 0.0026 after one sample.
                duckEnvelope = (1.0f - c) * peak + c * duckEnvelope;

                duck = 0.0f;
                if (duckingOn)
                {
                    // log10(0) is minus infinity, so a silent envelope is set to -120 dB and
                    // quieter levels are held there.
                    const float levelDb = duckEnvelope > 0.0f ? std::max(-120.0f, 20.0f * std::log10(duckEnvelope)) : -120.0f;
                    // With a threshold of -30 dB and a level of -20 dB, duck is 10 / 20 = 0.5 and
                    // wetGain becomes 1 - 0.875 * 0.5 = 0.5625.
                    duck = juce::jlimit(0.0f, 1.0f, (levelDb - duckThresholdDb) / duckRangeDb);
                }
                const float wetGain = 1.0f - duckMaximumCut * duck;
                const float width = width0 + k * (width1 - width0) / static_cast<float>(n);
                const float dry = gains.dry.start + k * (gains.dry.end - gains.dry.start) / static_cast<float>(n);

                // Width scales the side part only: 0 gives mono and 1 leaves the wet signal as it
                // was. For wet samples 0.6 and 0.2, mid is 0.4 and side 0.2; a width of 0.5 halves
                // the side and gives 0.5 and 0.3.
                const float mid = 0.5f * (wet[0][i] + wet[1][i]);
                const float side = 0.5f * (wet[0][i] - wet[1][i]) * width;
                block[0][i] = (mid + side) * wetGain + dry * block[0][i];
                block[1][i] = (mid - side) * wetGain + dry * block[1][i];
            }

            // Publishes the value at the sub-block's last sample, or 0 while the reverb is
            // switched off. Relaxed order is enough for a lone number that guards no other data.
            reverbDuckAmount.store(value(slots.reverbOn) >= 0.5f ? duck : 0.0f, std::memory_order_relaxed);
            // With ducking off the envelope is halved after each wide sub-block. In silence,
            // twenty halvings bring it from 1.0 to about 9.5e-7, below duckEnvelopeQuiet, and the
            // short path becomes possible again.
            if (!duckingOn)
                duckEnvelope *= 0.5f;
        }

        // A ramp at rest has equal current and target values, so it need not be advanced here and
        // whole sub-blocks can go through the vector loop.
        if (!outputRamp.isSmoothing() && !activeRamp.isSmoothing())
        {
            for (int ch = 0; ch < channels; ++ch)
                if (blendOutput(raw[ch], block[ch], n, outputRamp.getTargetValue(), activeRamp.getTargetValue()))
                    resetRequested = true;
        }
        else
        {
            // Samples form the outer loop so that both channels share one step of each ramp; with
            // channels outside, the second channel would run the ramps on further.
            for (int i = 0; i < n; ++i)
            {
                const float outputGain = outputRamp.getNextValue();
                const float active = activeRamp.getNextValue();
                for (int ch = 0; ch < channels; ++ch)
                    if (blendOutput(raw[ch] + i, block[ch] + i, 1, outputGain, active))
                        resetRequested = true;
            }
        }

        ++numSubBlocks;
        // The trace describes the last sub-block. An empty buffer sets the count below to 0 and
        // leaves these fields from an earlier block.
        lastBlockTrace.lastSubBlockSize = n;
        lastBlockTrace.lastSubBlockTookWidePath = widePath;
        lastBlockTrace.lastGains = gains;
    }

    lastBlockTrace.numSubBlocks = numSubBlocks;

    // Non-finite engine output could live on in the delay lines and filters, so the engines are
    // reset once the whole block is done. Until then blendOutput() replaces those samples with 0.
    if (resetRequested)
        resetEngines();
}

//==============================================================================
void CorvaneEffectsAudioProcessor::parameterChanged(const juce::String& parameterID, float)
{
    // 2 stands for the bypass and 1 for the reverb switch, the only other parameter listened to.
    // It is stored before the update is requested, because handleAsyncUpdate() reads it to decide
    // which switch follows.
    lastToggleChanged.store(parameterID == ids::masterBypass ? 2 : 1);
    // Posting a message may lock or allocate, which an audio thread must avoid. Other threads
    // therefore only set a flag, which timerCallback() picks up.
    if (messageThread != nullptr && juce::Thread::getCurrentThreadId() == messageThread)
        triggerAsyncUpdate();
    else
        toggleChangedElsewhere.store(true);
}

void CorvaneEffectsAudioProcessor::timerCallback()
{
    // exchange() clears the flag before the work starts, so a change that arrives meanwhile sets
    // it again and is handled at the next tick.
    if (toggleChangedElsewhere.exchange(false))
        handleAsyncUpdate();
}

void CorvaneEffectsAudioProcessor::handleAsyncUpdate()
{
    auto* reverbOn = parameters.getParameter(ids::reverbOn);
    auto* bypass = parameters.getParameter(ids::masterBypass);
    if (reverbOn == nullptr || bypass == nullptr)
        return;

    const bool reverbIsOn = reverbOn->getValue() >= 0.5f;
    const bool bypassed = bypass->getValue() >= 0.5f;
    // The pair agrees when exactly one of them is on. Setting a switch below calls
    // parameterChanged() again, and the update that follows ends here, so the two cannot chase
    // each other.
    if (reverbIsOn != bypassed)
        return;

    auto setAsGesture = [](juce::AudioProcessorParameter& parameter, bool on) {
        // The gesture calls mark the start and end of the edit for the host, as a user's click
        // would.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(on ? 1.0f : 0.0f);
        parameter.endChangeGesture();
    };

    // The switch touched last wins. If bypass goes on while the reverb is on, the reverb is turned
    // off; if the reverb is then turned on, the bypass is released.
    if (lastToggleChanged.load() == 2)
        setAsGesture(*reverbOn, !bypassed);
    else
        setAsGesture(*bypass, !reverbIsOn);
}

//==============================================================================
int CorvaneEffectsAudioProcessor::getNumPrograms()
{
    // JUCE expects at least one program because some hosts cope badly with none, so an empty list
    // still reports 1.
    return std::max(1, static_cast<int>(presetLibrary.getFactoryPresets().size()));
}

int CorvaneEffectsAudioProcessor::getCurrentProgram()
{
    // The lock keeps the index and the modified flag from changing between the two reads.
    const juce::ScopedLock scope(presetLibrary.getLock());
    const int index = presetLibrary.getCurrentIndex();
    // A modified preset, or one outside the factory list with an index below 0, is reported as
    // program 0.
    return index >= 0 && !presetLibrary.isPresetModified() ? index : 0;
}

void CorvaneEffectsAudioProcessor::setCurrentProgram(int index)
{
    // Since a modified preset also reports 0, a request for program 0 at that moment returns here
    // and the edits stay.
    if (index == getCurrentProgram())
        return;
    presetLibrary.loadFactoryPreset(index);
    // Told that the program changed, a host reads every parameter again.
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

const juce::String CorvaneEffectsAudioProcessor::getProgramName(int index)
{
    const auto& list = presetLibrary.getFactoryPresets();
    // An empty list is reported as one program, so index 0 can be asked for even then and must
    // give an empty name.
    if (index < 0 || index >= static_cast<int>(list.size()))
        return {};
    return list[static_cast<size_t>(index)].name;
}

//==============================================================================
namespace
{
// JUCE's binary XML chunk (a magic number, the text's length, the text) read as getXmlFromBinary
// reads it, except that bytes of broken UTF-8 read as '?' instead of derailing JUCE's parser, and
// a text JUCE's parser would never return on is refused.
std::unique_ptr<juce::XmlElement> xmlFromStateChunk(const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    constexpr int headerBytes = 8;
    // The size is tested before the magic number, so the first bytes are read only when a header
    // and at least one byte of text are there.
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt(data) != magicXmlNumber)
        return nullptr;

    // The length is stored unsigned, so a value of 2^31 or more turns negative here and is refused
    // by the test below.
    const auto textLength = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (textLength <= 0)
        return nullptr;
    // The stored length is not taken on trust: a 108-byte chunk that claims 1000 bytes of text
    // gives the 100 that follow the header.
    const auto text = textFromBytes(juce::addBytesToPointer(data, headerBytes),
                                    static_cast<size_t>(std::min(sizeInBytes - headerBytes, textLength)));
    return parseOutsideXml(text);
}
} // namespace

void CorvaneEffectsAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto xml = copyVersionedState(parameters, currentStateVersion);
    xml->setAttribute("preset", presetLibrary.getCurrentName());
    xml->setAttribute("presetModified", presetLibrary.isPresetModified() ? 1 : 0);
    // setStateInformation() splits this list at commas, so a parameter id must not contain one.
    xml->setAttribute("locked", presetLibrary.getLockedParameters().joinIntoString(","));
    copyXmlToBinary(*xml, destData);
}

void CorvaneEffectsAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = xmlFromStateChunk(data, sizeInBytes);
    // An unreadable chunk leaves the parameters, the locks and the preset name as they were.
    if (xml == nullptr)
        return;
    // The call takes ownership of the element it is given, so it gets a copy; xml is still read
    // for the preset details below.
    replaceVersionedState(parameters, currentStateVersion, migrateState, std::make_unique<juce::XmlElement>(*xml));

    // A state whose root is not a parameter tree still carries the preset identity.
    presetLibrary.setLockedParameters(juce::StringArray::fromTokens(xml->getStringAttribute("locked"), ",", {}));
    // Attributes that are absent read as an empty name and false, and the lock list above then
    // comes out empty.
    presetLibrary.restoreCurrentPreset(xml->getStringAttribute("preset"), xml->getBoolAttribute("presetModified"));
}
} // namespace corvane

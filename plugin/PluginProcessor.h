// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/GainRamp.h"
#include "engines/hall/HallReverb.h"
#include "engines/plate/PlateReverb.h"
#include "engines/room/RoomReverb.h"
#include "engines/spring/SpringReverb.h"
#include "presets/PresetLibrary.h"
#include "update/Shared.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>

namespace corvane
{
struct EditorContext;

// Tempo and transport as the host reports them; only the family's tempo-synced effects use it.
struct HostTiming
{
    double bpm = 120.0;
    double ppqPosition = 0.0;
    bool isPlaying = false;
};

// Mix laws for a mix value m in 0 ... 1: both are 1 at the centre, so the sum never dips.
inline float wetLaw(float mix) noexcept { return mix >= 0.5f ? 1.0f : 2.0f * mix; }
inline float dryLaw(float mix) noexcept { return mix <= 0.5f ? 1.0f : 2.0f * (1.0f - mix); }

// Ramp values before (suffix 0) and after (suffix 1) one sub-block.
struct SubBlockRampValues
{
    float on0 = 0.0f, on1 = 0.0f;
    float mix0 = 0.0f, mix1 = 0.0f;
    float plate0 = 0.0f, plate1 = 0.0f;
    float hall0 = 0.0f, hall1 = 0.0f;
    float room0 = 0.0f, room1 = 0.0f;
};

// The gain pairs one sub-block hands to the engines: the type crossfade, the on/off switch
// and the mix law, all expressed as {start, end} ramps.
struct EngineGains
{
    dsp::GainRamp springInput, springWet, plateInput, plateWet, hallInput, hallWet, roomInput, roomWet;
    dsp::GainRamp dry;
};

EngineGains computeEngineGains(const SubBlockRampValues& ramps) noexcept;

class CorvaneEffectsAudioProcessor : public juce::AudioProcessor,
                                     private juce::AudioProcessorValueTreeState::Listener,
                                     public juce::AsyncUpdater,
                                     private juce::Timer
{
public:
    static constexpr int subBlockSize = 32;

    CorvaneEffectsAudioProcessor();
    ~CorvaneEffectsAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    // What an editor of this instance reaches: parameters, presets, update check, ducking.
    EditorContext getEditorContext() noexcept;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Keeps reverbOn and masterBypass complementary after either one changed.
    void handleAsyncUpdate() override;

    // How often the message thread looks for a linked switch the audio thread changed.
    static constexpr int linkedSwitchPollMs = 25;

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    presets::PresetLibrary& getPresetLibrary() noexcept { return presetLibrary; }

    // The process-wide context (update check) this instance keeps alive.
    Shared& getSharedContext() const noexcept { return *shared; }

    // Ducking amount (0 ... 1) of the last processed sample. Written by the audio thread,
    // read by the editor.
    float getReverbDuckAmount() const noexcept { return reverbDuckAmount.load(std::memory_order_relaxed); }

    // Current real-world value slot of an identifier (a sibling identifier gives its fallback).
    const std::atomic<float>* getValueSlot(const juce::String& id) const;

    // What the last processBlock did, for tests and diagnostics.
    struct BlockTrace
    {
        int numSubBlocks = 0;
        int lastSubBlockSize = 0;
        bool lastSubBlockTookWidePath = false;
        EngineGains lastGains;
    };
    const BlockTrace& getLastBlockTrace() const noexcept { return lastBlockTrace; }

private:
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    // Message thread: applies a linked-switch change made on another thread.
    void timerCallback() override;

    std::atomic<float>* getParameterValueSlot(const juce::String& id, float fallback);
    void resolveValueSlots();

    HostTiming readHostTiming() const;
    void updateEngineSettings(const HostTiming& timing, bool snap) noexcept;
    void resetEngines() noexcept;
    // One sub-block of all four engines: the spring in place on `io` with the dry gain, then
    // plate, hall and room from the scrubbed input copy, adding into `io`.
    void runEngines(const float* const* input, float* const* io, int channels, int numSamples,
                    const EngineGains& gains, dsp::GainRamp dry) noexcept;
    void setRampLengths() noexcept;

    float value(const std::atomic<float>* slot) const noexcept { return slot->load(std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState parameters;

    // Factory presets, preset files, the current preset and the lock set. Never used by the
    // audio thread.
    presets::PresetLibrary presetLibrary;

    // Held from construction to destruction; released after the engines are destroyed.
    const std::shared_ptr<Shared> shared;
    // Looked up once: hosts ask for it in every block.
    juce::AudioProcessorParameter* const bypassParameter;

    // 1 when reverbOn changed last, 2 when masterBypass did. Written by whichever thread
    // changed the parameter, read by handleAsyncUpdate on the message thread.
    std::atomic<int> lastToggleChanged { 0 };
    // Set when a linked switch changed on a thread other than the message thread (host
    // automation on the audio thread), which must not post to the message queue: posting
    // locks the queue and may allocate. The timer takes it up on the message thread.
    std::atomic<bool> toggleChangedElsewhere { false };
    // The message thread, noted at construction: asking JUCE which thread it is takes a lock.
    juce::Thread::ThreadID messageThread = nullptr;

    // Fallback floats for identifiers this build does not create. Written in the
    // constructor only.
    std::map<juce::String, std::unique_ptr<std::atomic<float>>> fallbackValues;

    struct ValueSlots
    {
        std::atomic<float>* reverbOn = nullptr;
        std::atomic<float>* reverbDwell = nullptr;
        std::atomic<float>* reverbDecay = nullptr;
        std::atomic<float>* reverbTone = nullptr;
        std::atomic<float>* reverbMix = nullptr;
        std::atomic<float>* reverbDrip = nullptr;
        std::atomic<float>* reverbType = nullptr;
        std::atomic<float>* roomDecay = nullptr;
        std::atomic<float>* roomSize = nullptr;
        std::atomic<float>* platePreDelay = nullptr;
        std::atomic<float>* hallDecay = nullptr;
        std::atomic<float>* springLowCut = nullptr;
        std::atomic<float>* plateLowCut = nullptr;
        std::atomic<float>* hallLowCut = nullptr;
        std::atomic<float>* roomLowCut = nullptr;
        std::atomic<float>* reverbHighCut = nullptr;
        std::atomic<float>* reverbDensity = nullptr;
        std::atomic<float>* springPreDelay = nullptr;
        std::atomic<float>* reverbDuck = nullptr;
        std::atomic<float>* reverbMod = nullptr;
        std::atomic<float>* reverbModSpeed = nullptr;
        std::atomic<float>* reverbWidth = nullptr;
        std::atomic<float>* outputGain = nullptr;
        std::atomic<float>* masterBypass = nullptr;

        static constexpr size_t count = 24;
        // Every slot above, in order.
        std::array<const std::atomic<float>*, count> all() const noexcept
        {
            return { reverbOn, reverbDwell, reverbDecay, reverbTone, reverbMix, reverbDrip, reverbType, roomDecay,
                     roomSize, platePreDelay, hallDecay, springLowCut, plateLowCut, hallLowCut, roomLowCut, reverbHighCut,
                     reverbDensity, springPreDelay, reverbDuck, reverbMod, reverbModSpeed, reverbWidth, outputGain, masterBypass };
        }
    } slots;
    static_assert(sizeof(ValueSlots) == ValueSlots::count * sizeof(std::atomic<float>*), "all() must name every slot");
    // Every slot, in the order of all(), and the values updateEngineSettings last applied, bit
    // for bit: while none moves, the engines' settings stand as they are and the next blocks
    // skip working them out again.
    std::array<const std::atomic<float>*, ValueSlots::count> allSlots {};
    std::array<float, ValueSlots::count> appliedValues {};
    std::map<juce::String, std::atomic<float>*> slotsById;

    // Published for the editor: written by the audio thread only.
    std::atomic<float> reverbDuckAmount { 0.0f };

    // The reverb engines. Audio thread only (prepared from prepareToPlay).
    SpringReverb springReverb;
    PlateReverb plateReverb;
    HallReverb hallReverb;
    RoomReverb roomReverb;

    // Audio-thread state, sized and reset in prepareToPlay.
    double sampleRate = 48000.0;
    int numEngineChannels = 2;
    bool isPrepared = false;
    // JUCE's LV2 wrapper prepares the processor when the host creates the plug-in, before the
    // host restores its state or sends its settings (with the first block): that block applies
    // them at once, as prepareToPlay does for the other formats.
    bool snapFirstBlock = false;

    using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    LinearRamp reverbOnRamp, plateRamp, hallRamp, roomRamp, activeRamp; // 20 ms
    LinearRamp mixRamp, widthRamp, outputRamp;                          // 30 ms

    float duckThresholdDb = 0.0f;
    float duckEnvelope = 0.0f;
    float duckAttack = 0.0f, duckRelease = 0.0f; // peak-follower coefficients, set in prepareToPlay

    BlockTrace lastBlockTrace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvaneEffectsAudioProcessor)
};
} // namespace corvane

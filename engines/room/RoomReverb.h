// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Biquad.h"
#include "dsp/CutFilterPair.h"
#include "dsp/EngineContract.h"
#include "dsp/GainRamp.h"
#include "dsp/PartitionedConvolver.h"
#include "engines/room/RoomResponses.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace corvane
{
// A true-stereo convolution reverb over three small rooms (closet, booth, small room: pairs
// 0, 1, 2), chosen and blended by the size control: 0 is the closet, 1 the booth, 2 the small
// room, and between two positions both neighbours sound with equal-power weights. Each pair
// has two stereo responses, one per input side (convolutions 2p and 2p + 1), so each input
// reaches both outputs; one zero-latency partitioned convolver runs all three pairs' four, each
// pair an output of its own on the one input history.
//
// The input is driven, pre-delayed and convolved; the sum of the active pairs passes the cut
// filters, the tone low-pass and a soft clip. Only the pairs near the current or target size
// run. A decay change wakes the shaper thread, which builds a new set of six responses
// (RoomResponses::shapeResponses), turns them into the convolver's spare spectra and raises
// the pending flag; the audio thread crossfades each running pair to its spare spectra (an
// idle pair switches at once) and lowers the flag when all are through.
//
// Threads: construction, destruction and `prepare` on the message thread; everything else on
// the audio thread. The shaper shares only the atomics and the convolver's
// spare slots below, which belong to it while the flag is low.
class RoomReverb
{
public:
    static constexpr int numPairs = RoomResponses::numPairs;
    static constexpr int numConvolutions = RoomResponses::numResponses;

    RoomReverb();
    // Stops the shaper first (it gives up a set in progress within milliseconds), then
    // releases the rest.
    ~RoomReverb();

    // Prepares the convolutions for the rate in 32-sample calls and sizes the pre-delay.
    // Allocates; also installs any responses already handed over.
    void prepare(double sampleRate);
    // Clears all signal state and marks the engine idle; the loaded responses stay.
    void reset() noexcept;

    // dwell, tone and size 0 .. 1; decay 0.1 .. 1 s; pre-delay 0 .. 0.2 s. A decay change of
    // more than 5 ms wakes the shaper.
    void setParameters(float dwell, float decaySeconds, float tone, double preDelaySeconds, float size,
                       bool immediate) noexcept;
    void setCutoffs(float lowCutHz, float highCutHz, bool immediate) noexcept;

    // In offline rendering every decay change waits for its responses and every new set is
    // installed at once, so a render does not depend on thread timing. Audio thread.
    void setOfflineRendering(bool offline) noexcept { offlineRendering = offline; }

    // Reads the input channels and adds wet gain * its output into the output channels.
    void process(const float* const* input, float* const* output, int numChannels, int numSamples,
                 dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept;

    bool isIdle() const noexcept { return idleTracker.isIdle(); }
    // Whether convolution k (pair k / 2) ran in the last chunk.
    bool isConvolutionActive(int k) const noexcept { return convolutionActive[static_cast<size_t>(k)]; }
    // The decay of the responses the convolutions were last given (audio thread).
    float getShapedDecay() const noexcept { return shapedDecay; }
    // How many sets the shaper has built since construction.
    int getResponseSetsBuilt() const noexcept;
    // Equal-power weight of pair p at size s (0 .. 2).
    static float pairWeight(float size, int pair) noexcept;

private:
    class Shaper;

    void pickUpShapedResponses() noexcept;
    void layOutConvolvers();
    void installSpareResponses(const RoomResponses::ResponseSet& set);
    void releaseSpareResponses();
    juce::AudioBuffer<float> atHostRate(const juce::AudioBuffer<float>& response) const;
    void waitForShapedResponses() noexcept;
    void processQuiet(int numSamples) noexcept;
    // Waits for (offline) or picks up (in real time) the shaper's new responses.
    void takeShapedResponses() noexcept;
    void setTone(float tone) noexcept;
    float processChunk(const float* const* input, float* const* output, int numChannels, int offset, int length,
                       int numSamples, dsp::GainRamp inputGain, dsp::GainRamp wetGain) noexcept;

    const RoomResponses& responses;

    // Shared with the shaper. The convolver's spare slots belong to the shaper while
    // responsesPending is clear and to the audio thread while it is set; each side hands them
    // over by flipping it. The audio thread clears it once every pair has finished its
    // crossfade to the new set.
    std::atomic<bool> responsesPending { false };
    bool handOverRunning = false; // audio thread: the pending set is playing, crossfades may run
    // Held by the shaper while it fills the spare slots and by `prepare` while it lays the
    // convolver out; never by the audio thread.
    juce::CriticalSection layoutLock;
    std::atomic<float> targetDecay { RoomResponses::referenceDecaySeconds }; // audio writes, shaper reads
    std::atomic<bool> shapingRequested { false };                            // audio sets, shaper clears
    float shapedDecay = RoomResponses::referenceDecaySeconds;                // audio thread

    // Output p of the convolver is pair p: responses 2p (left input) and 2p + 1 (right input).
    // The pairs share the convolver's input history.
    dsp::PartitionedConvolver convolver;
    std::array<std::vector<float>, 2> drivenInput;                       // one chunk, pre-delayed
    std::array<std::array<std::vector<float>, 2>, numPairs> pairOutputs; // one chunk per output
    std::array<bool, numConvolutions> convolutionActive {};
    std::array<bool, numPairs> pairOutputSilent {};
    bool offlineRendering = false;

    double sampleRate = 48000.0;
    double laidOutRate = 0.0; // the rate the convolver's spectra are for (under the layout lock)
    int chunkSize = 512;

    std::array<std::vector<float>, 2> preDelayLines; // left and right, one shared write index
    int preDelayWriteIndex = 0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> driveGain, makeupGain;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> preDelaySamples;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> size; // 0 .. 2
    float decaySetting = RoomResponses::referenceDecaySeconds;
    dsp::SlowSetting tone;

    dsp::CutFilterPair cutFilters;
    dsp::Biquad toneLowPass; // one state per output channel
    dsp::IdleTracker idleTracker;

    std::unique_ptr<Shaper> shaper;
};
} // namespace corvane

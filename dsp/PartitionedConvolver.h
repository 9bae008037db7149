// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane::dsp
{
// Zero-latency true-stereo convolution: two inputs, two outputs and four responses (left input
// heard at the left and right output, right input heard at the left and right output).
//
// The first 32 taps are computed directly; the rest of a response is cut into levels of equal
// partitions, 32 samples first, then four times longer at each level (128, 512, 2048, 8192).
// Each level transforms the two inputs together (one complex FFT for both) and sums both inputs'
// products per output in the frequency domain, so a level costs one forward and one inverse FFT
// per period whatever the number of responses. A level of partition P starts 2P samples into
// the response, so its result is due one whole period after its input is complete: its forward
// transform, multiply-accumulates and inverse transform are spread over the period's 32-sample
// steps, and the levels' transforms fall on different steps. No call does more than its share.
//
// Two response slots: the current one plays; the spare one is filled off the audio thread
// (`setResponses`) and then taken over with a crossfade (`crossfadeToSpare`): both run on the
// same input spectra, the new one from the next period of every level on, and once all of its
// levels are complete the output fades from old to new over the crossfade length.
//
// Several outputs may share one input: each output has its own two slots, crossfade and
// stereo output, and all of them multiply the same input spectra, which are computed and kept
// once. An output switched off is cleared; switched on again, it hears only the input from
// that moment on, exactly as a convolver of its own reset then would (the few transforms that
// reach back across that moment are made again without the earlier input).
//
// Threads: `prepare` allocates (message thread, not while audio runs); `setResponses` and
// `releaseSlot` may run on any thread for an output's spare slot while the audio thread runs (a
// spare released after a crossfade holds no memory until the next set); the rest is for the
// audio thread and never allocates, locks or throws.
class PartitionedConvolver
{
public:
    static constexpr int headSamples = 32;
    static constexpr int numResponses = 4;
    static constexpr int numSlots = 2;
    static constexpr int maxOutputs = 4;

    PartitionedConvolver();
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    // Sizes the signal state for responses of up to maxResponseSamples (longer ones are cut),
    // a crossfade of crossfadeSamples and numOutputs (up to maxOutputs) outputs on the same
    // input. Empties and releases every slot, switches every output on and resets.
    void prepare(int maxResponseSamples, int crossfadeSamples, int numOutputs = 1);
    int getNumOutputs() const noexcept { return static_cast<int>(outputs.size()); }

    // Fills `slot` of `output` from two two-channel responses: channel c of leftInput is the left
    // input heard at output channel c, likewise rightInput. Missing channels and samples count as
    // silence. Allocates the slot's spectra for the responses' length and releases what it held;
    // never call it for the slot the audio thread plays or fades from.
    void setResponses(int slot, const juce::AudioBuffer<float>& leftInput, const juce::AudioBuffer<float>& rightInput,
                      int output = 0);
    // Empties `slot` (silence) and releases its spectra; the same thread rule as setResponses.
    void releaseSlot(int slot, int output = 0);

    int getCurrentSlot(int output = 0) const noexcept { return outputs[static_cast<size_t>(output)].current; }
    int getSpareSlot(int output = 0) const noexcept { return 1 - getCurrentSlot(output); }

    // Clears all signal state; running crossfades complete at once. Outputs stay on or off.
    void reset() noexcept;

    // Switches an output on (it hears the input from now on) or off (it is cleared and costs
    // nothing); no change if it already is.
    void setOutputActive(int output, bool active) noexcept
    {
        if (outputs[static_cast<size_t>(output)].active != active)
            switchOutput(output, active);
    }
    bool isOutputActive(int output) const noexcept { return outputs[static_cast<size_t>(output)].active; }

    // Replaces the outputs with the convolution of the inputs; any number of samples per call.
    // The outputs may be the inputs.
    void process(const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                 int numSamples) noexcept
    {
        float* const channels[2] = { outputLeft, outputRight };
        process(inputLeft, inputRight, channels, numSamples);
    }
    // The same for every output: channel c of output o goes to outputChannels[2 * o + c]; the
    // channels of an output that is off are left as they are.
    void process(const float* inputLeft, const float* inputRight, float* const* outputChannels, int numSamples) noexcept;

    // Starts playing the spare slot, fading over from the current one. A crossfade already
    // running completes at once first.
    void crossfadeToSpare(int output = 0) noexcept;
    // Plays the spare slot from now on without a crossfade; clears the output's signal state
    // (with one output, all of it).
    void switchToSpare(int output = 0) noexcept;
    bool isCrossfading(int output = 0) const noexcept { return outputs[static_cast<size_t>(output)].crossfading; }
    // Completes a running crossfade at once (the new slot plays from now on).
    void finishCrossfade(int output = 0) noexcept;

    // The running (or last) crossfade in samples counted from the last reset: sample t plays
    // (1 - g) * old + g * new with g = clamp((t - start + 1) / length, 0, 1).
    std::int64_t getCrossfadeStart(int output = 0) const noexcept { return outputs[static_cast<size_t>(output)].fadeStart; }
    int getCrossfadeLength() const noexcept { return fadeLength; }
    // Samples processed since the last reset.
    std::int64_t getSamplesProcessed() const noexcept { return samplesDone; }

private:
    struct Level;
    struct Slot;

    // One output's slots, crossfade and output rings; its streams are 2 * index + slot.
    struct Output
    {
        std::array<std::unique_ptr<Slot>, numSlots> slots;
        // Per slot and channel: the levels add their results ahead of time.
        std::array<std::array<std::vector<float>, 2>, numSlots> ring;
        std::array<bool, numSlots> ringDirty {};
        int current = 0;
        int incoming = 1;
        bool crossfading = false;
        std::int64_t fadeStart = 0;
        bool active = true;
        // The sample it was switched on at: the input before it does not reach it (0: none kept out).
        std::int64_t joinedAt = 0;
    };

    void tick() noexcept;
    void forwardTransform(Level& level, std::int64_t periodStartTick) noexcept;
    // One stream's response spectra (partition 0) at a level and the output spectra it sums into.
    struct StreamSpectra
    {
        const float* response[8]; // re, im of left to left, left to right, right to left, right to right
        float* sum[4];            // left output re, im, right output re, im
    };
    template <bool mayReachBack>
    void multiplyAccumulate(const Level& level, const Output& output, const StreamSpectra& stream, int partition) noexcept;
    void switchOutput(int output, bool active) noexcept;
    void listActiveOutputs() noexcept;
    void inverseTransform(Level& level, int stream, std::int64_t periodStartTick) noexcept;
    void completeCrossfade(Output& output) noexcept;
    void resetOutput(int output) noexcept;
    void clearOutputRing(Output& output, int slot) noexcept;
    bool streamRuns(int stream) const noexcept
    {
        const auto& output = outputs[static_cast<size_t>(stream / numSlots)];
        const int slot = stream % numSlots;
        return output.active && (slot == output.current || (output.crossfading && slot == output.incoming));
    }
    void renderStream(int stream, int start, int length, float* left, float* right) noexcept;
    int partitionsAfterJoin(const Level& level, const Output& output) const noexcept;

    std::vector<std::unique_ptr<Level>> levels;
    std::vector<Output> outputs;
    std::array<int, maxOutputs> activeOutputs {}; // the outputs switched on, in order
    int numActiveOutputs = 0;
    int maxSamples = 0;

    // Input history (both channels) for the transforms, and the head's window: 31 samples
    // before the current 32-sample step, then the step itself.
    std::array<std::vector<float>, 2> inputRing;
    int inputMask = 0;
    std::array<std::array<float, 2 * headSamples>, 2> headWindow {};
    int outputMask = 0;
    bool inputDirty = true;
    std::int64_t latestJoin = 0; // the latest moment an output was switched on since the reset
    std::array<std::array<float, headSamples>, 4> scratch {};

    std::int64_t samplesDone = 0;
    std::int64_t ticks = 0;
    int fill = 0; // samples of the current step already in

    int fadeLength = 1;
    int topTicksPerPeriod = 1;
};
} // namespace corvane::dsp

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
// Threads: `prepare` allocates (message thread, not while audio runs); `setResponses` and
// `releaseSlot` may run on any thread for the spare slot while the audio thread runs (a spare
// released after a crossfade holds no memory until the next set); the rest is for the audio
// thread and never allocates, locks or throws.
class PartitionedConvolver
{
public:
    static constexpr int headSamples = 32;
    static constexpr int numResponses = 4;
    static constexpr int numSlots = 2;

    PartitionedConvolver();
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    // Sizes the signal state for responses of up to maxResponseSamples (longer ones are cut)
    // and a crossfade of crossfadeSamples. Empties and releases both slots and resets.
    void prepare(int maxResponseSamples, int crossfadeSamples);

    // Fills `slot` from two two-channel responses: channel c of leftInput is the left input heard
    // at output c, likewise rightInput. Missing channels and samples count as silence. Allocates
    // the slot's spectra for the responses' length and releases what it held; never call it for
    // the slot the audio thread plays or fades from.
    void setResponses(int slot, const juce::AudioBuffer<float>& leftInput, const juce::AudioBuffer<float>& rightInput);
    // Empties `slot` (silence) and releases its spectra; the same thread rule as setResponses.
    void releaseSlot(int slot);

    int getCurrentSlot() const noexcept { return current; }
    int getSpareSlot() const noexcept { return 1 - current; }

    // Clears all signal state; a running crossfade completes at once.
    void reset() noexcept;

    // Replaces the outputs with the convolution of the inputs; any number of samples per call.
    // The outputs may be the inputs.
    void process(const float* inputLeft, const float* inputRight, float* outputLeft, float* outputRight,
                 int numSamples) noexcept;

    // Starts playing the spare slot, fading over from the current one. A crossfade already
    // running completes at once first.
    void crossfadeToSpare() noexcept;
    // Plays the spare slot from now on without a crossfade; clears the signal state.
    void switchToSpare() noexcept;
    bool isCrossfading() const noexcept { return crossfading; }
    // Completes a running crossfade at once (the new slot plays from now on).
    void finishCrossfade() noexcept;

    // The running (or last) crossfade in samples counted from the last reset: sample t plays
    // (1 - g) * old + g * new with g = clamp((t - start + 1) / length, 0, 1).
    std::int64_t getCrossfadeStart() const noexcept { return fadeStart; }
    int getCrossfadeLength() const noexcept { return fadeLength; }
    // Samples processed since the last reset.
    std::int64_t getSamplesProcessed() const noexcept { return samplesDone; }

private:
    struct Level;
    struct Slot;

    void tick() noexcept;
    void forwardTransform(Level& level, std::int64_t periodStartTick) noexcept;
    void multiplyAccumulate(Level& level, int stream, int partition) noexcept;
    void inverseTransform(Level& level, int stream, std::int64_t periodStartTick) noexcept;
    void completeCrossfade() noexcept;
    void clearOutputRing(int stream) noexcept;
    bool streamRuns(int stream) const noexcept { return stream == current || (crossfading && stream == incoming); }
    void renderStream(int stream, int start, int length, float* left, float* right) noexcept;

    std::vector<std::unique_ptr<Level>> levels;
    std::array<std::unique_ptr<Slot>, numSlots> slots;
    int maxSamples = 0;

    // Input history (both channels) for the transforms, and the head's window: 31 samples
    // before the current 32-sample step, then the step itself.
    std::array<std::vector<float>, 2> inputRing;
    int inputMask = 0;
    std::array<std::array<float, 2 * headSamples>, 2> headWindow {};
    // Output rings per slot and channel: the levels add their results ahead of time.
    std::array<std::array<std::vector<float>, 2>, numSlots> outputRing;
    int outputMask = 0;
    bool inputDirty = true;
    std::array<bool, numSlots> outputDirty {};
    std::array<std::array<float, headSamples>, 4> scratch {};

    std::int64_t samplesDone = 0;
    std::int64_t ticks = 0;
    int fill = 0; // samples of the current step already in

    int current = 0;
    int incoming = 1;
    bool crossfading = false;
    std::int64_t fadeStart = 0;
    int fadeLength = 1;
    int topTicksPerPeriod = 1;
};
} // namespace corvane::dsp

// SPDX-License-Identifier: GPL-3.0-or-later
#include "OfflineRender.h"

#include "ProgressBar.h"
#include "RenderError.h"

#include <cmath>

namespace corvane::render
{
namespace
{
// The automatic tail ends once the output stays below this level.
constexpr float quietLevelDb = -90.0f;

// ... for this long: more than any pre-delay of the plug-in, so a tail that starts late is
// not taken for silence.
constexpr double quietHoldSeconds = 0.5;

// A plug-in that reports an endless tail gets at most this much.
constexpr double longestAutomaticTailSeconds = 60.0;

// Writes blocks of output and measures what it wrote.
class MeasuredWriter
{
public:
    explicit MeasuredWriter(juce::AudioFormatWriter& w) : writer(w) {}

    // Measures the float samples before the writer converts them, so peak can exceed 1.0 even for
    // a 24-bit file. A count of zero returns early, which lets callers pass an empty input part,
    // tail part or hold buffer.
    void write(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        if (numSamples <= 0)
            return;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const float* samples = buffer.getReadPointer(ch, start);
            for (int i = 0; i < numSamples; ++i)
            {
                peak = std::max(peak, std::abs(samples[i]));
                // The cast makes the product a double, so long renders do not lose small squares
                // to float rounding.
                sumOfSquares += static_cast<double>(samples[i]) * samples[i];
            }
        }
        if (!writer.writeFromAudioSampleBuffer(buffer, start, numSamples))
            throw fileError("cannot write output: the disk may be full");
        samplesWritten += numSamples;
    }

    juce::AudioFormatWriter& writer;
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    // Counts samples per channel, while sumOfSquares runs over all channels; the RMS therefore
    // divides by this times the channel count.
    juce::int64 samplesWritten = 0;
};

// Holds back tail samples that follow the last one above the quiet level; they reach the
// file only if something louder comes after them.
class QuietTailTrimmer
{
public:
    QuietTailTrimmer(int numChannels, int holdSamples, int blockSize)
        : held(numChannels, holdSamples + blockSize), hold(holdSamples)
    {
    }

    // Finds the last sample above the quiet level on any channel, writes everything up to it and
    // holds the rest. With start 100, 412 samples and the last loud one at 300, it writes 201
    // samples and holds 211.
    void push(const juce::AudioBuffer<float>& block, int start, int numSamples, MeasuredWriter& out)
    {
        const float quietLevel = juce::Decibels::decibelsToGain(quietLevelDb);
        int lastLoud = -1;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = start; i < start + numSamples; ++i)
                if (std::abs(block.getSample(ch, i)) > quietLevel)
                    lastLoud = std::max(lastLoud, i);

        if (lastLoud >= 0)
        {
            // The held samples are older than this block, so they go out first. numHeld must be
            // zero before append, which copies to that position.
            out.write(held, 0, numHeld);
            out.write(block, start, lastLoud + 1 - start);
            numHeld = 0;
            append(block, lastLoud + 1, start + numSamples - (lastLoud + 1));
        }
        else
        {
            append(block, start, numSamples);
        }
    }

    bool hasBeenQuietLongEnough() const noexcept { return numHeld >= hold; }

private:
    void append(const juce::AudioBuffer<float>& block, int start, int numSamples)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            held.copyFrom(ch, numHeld, block, ch, start, numSamples);
        numHeld += numSamples;
    }

    // Has room for one block beyond the hold time: the render loop stops once numHeld reaches
    // hold, so a push starts below hold and adds at most one block.
    juce::AudioBuffer<float> held;
    const int hold;
    int numHeld = 0;
};

juce::int64 automaticTailLimit(double tailSeconds, double sampleRate)
{
    // Written as a negated comparison so that NaN also gives no tail. An infinite tail is capped:
    // 60 s at 48000 Hz is 2880000 samples.
    if (!(tailSeconds > 0.0))
        return 0;
    return static_cast<juce::int64>(std::ceil(std::min(tailSeconds, longestAutomaticTailSeconds) * sampleRate));
}
} // namespace

RenderSummary renderOffline(juce::AudioPluginInstance& plugin, juce::AudioFormatReader& input, OutputFile& output,
                            const RenderSettings& settings)
{
    RenderSummary summary;
    summary.sampleRate = input.sampleRate;
    summary.numChannels = static_cast<int>(input.numChannels);
    summary.inputSamples = input.lengthInSamples;

    auto stream = output.createStream();
    // The stream stays with its unique_ptr until a writer exists, so a refused format still frees
    // it. JUCE writes 32-bit WAV as float and 24-bit as integer.
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        stream.get(), input.sampleRate, input.numChannels, settings.floatOutput ? 32 : 24, {}, 0));
    if (writer == nullptr)
        throw fileError("cannot write output: WAV does not take this sample rate or channel count");
    stream.release(); // the writer owns it now

    const int blockSize = settings.blockSize;
    // Set before prepareToPlay, so the plug-in already knows it runs offline when it prepares.
    plugin.setNonRealtime(true);
    plugin.prepareToPlay(input.sampleRate, blockSize);

    const juce::int64 inputLength = input.lengthInSamples;
    // A requested tail is written at its exact length, even if silent; the automatic one is only
    // an upper bound.
    const juce::int64 tailLimit = settings.tailSeconds.has_value()
                                      ? static_cast<juce::int64>(std::llround(*settings.tailSeconds * input.sampleRate))
                                      : automaticTailLimit(settings.longestTailSeconds, input.sampleRate);
    const juce::int64 totalLimit = inputLength + tailLimit;

    MeasuredWriter out(*writer);
    QuietTailTrimmer trimmer(summary.numChannels, static_cast<int>(std::ceil(quietHoldSeconds * input.sampleRate)), blockSize);
    ProgressBar progress(settings.showProgress);
    juce::AudioBuffer<float> block(summary.numChannels, blockSize);
    juce::MidiBuffer midi;

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    for (juce::int64 position = 0; position < totalLimit; position += blockSize)
    {
        // processBlock works in place, so the last output must be wiped for the part past the
        // input to be silence.
        block.clear();
        // With 1000 input samples and blocks of 512, the input parts are 512, 488 and then 0. The
        // second block's other 24 samples are tail, so tailDone is 24 at the third.
        const int inputPart = static_cast<int>(juce::jlimit<juce::int64>(0, blockSize, inputLength - position));
        if (inputPart > 0 && !input.read(&block, 0, inputPart, position, true, true))
            throw fileError("cannot read input: the file ends early or is damaged");

        plugin.processBlock(block, midi);
        // Drops any MIDI the plug-in put out, which would otherwise be its input in the next
        // block.
        midi.clear();

        out.write(block, 0, inputPart);
        const juce::int64 tailDone = std::max<juce::int64>(0, position - inputLength);
        const int tailPart = static_cast<int>(std::min<juce::int64>(blockSize - inputPart, tailLimit - tailDone));
        if (settings.tailSeconds.has_value())
        {
            out.write(block, inputPart, tailPart);
        }
        else
        {
            trimmer.push(block, inputPart, tailPart, out);
            // What the trimmer still holds when the loop ends is never written, so an automatic
            // tail ends at its last sample above the quiet level.
            if (position + blockSize >= inputLength && trimmer.hasBeenQuietLongEnough())
                break;
        }
        progress.update(static_cast<double>(position + blockSize) / static_cast<double>(totalLimit));
    }

    if (!writer->flush())
        throw fileError("cannot write output: the disk may be full");
    writer.reset(); // closes the file
    summary.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    plugin.releaseResources();

    // The input part of each block is written in full, so whatever exceeds the input length is
    // tail.
    summary.tailSamples = out.samplesWritten - inputLength;
    summary.peak = out.peak;
    const double totalSamples = static_cast<double>(out.samplesWritten) * summary.numChannels;
    summary.rms = totalSamples > 0.0 ? std::sqrt(out.sumOfSquares / totalSamples) : 0.0;
    return summary;
}
} // namespace corvane::render

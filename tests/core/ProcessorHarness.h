// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace corvane::testing
{
// Drives a processor the way a host does: parameters in real-world units, stereo or mono
// buses, blocks of any size.
struct ProcessorHarness
{
    // Public, so that tests can also read the block trace, the ducking amount and the pending
    // updates directly.
    CorvaneEffectsAudioProcessor processor;

    explicit ProcessorHarness(int numChannels = 2)
    {
        // Any count other than 1 selects stereo. Input and output get the same set.
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        processor.setBusesLayout(layout);
    }

    // Converts from real units through the parameter's own range and notifies listeners, as a
    // host's automation would. The id must name an existing parameter, since the pointer is used
    // unchecked.
    void set(const char* id, float realValue)
    {
        auto* parameter = processor.getParameterState().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
    }

    // The raw value is already in real units, so it compares directly with what set was given.
    float get(const char* id) { return processor.getParameterState().getRawParameterValue(id)->load(); }

    void prepare(double sampleRate, int blockSize = 512) { processor.prepareToPlay(sampleRate, blockSize); }

    int numChannels() const { return processor.getTotalNumInputChannels(); }

    // Runs `input` (one vector per channel) through the processor in host blocks of blockSize.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& input, int blockSize)
    {
        // The first channel sets the length, so the input must hold at least one channel per
        // processor input, none shorter than the first.
        const int length = static_cast<int>(input.front().size());
        auto output = input;
        juce::AudioBuffer<float> buffer(numChannels(), blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            // The last block takes what is left: 100 samples in blocks of 64 run as 64 and 36.
            const int n = std::min(blockSize, length - start);
            buffer.setSize(numChannels(), n, false, false, true);
            for (int ch = 0; ch < numChannels(); ++ch)
                buffer.copyFrom(ch, 0, input[(size_t) ch].data() + start, n);
            processor.processBlock(buffer, midi);
            for (int ch = 0; ch < numChannels(); ++ch)
                std::copy(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n, output[(size_t) ch].data() + start);
        }
        // Nothing is reset between calls, so a second run continues with the tails and ramps the
        // first one left.
        return output;
    }

    // A constant signal on every channel.
    std::vector<std::vector<float>> constant(int length, float level) const
    {
        return std::vector<std::vector<float>>((size_t) numChannels(), std::vector<float>((size_t) length, level));
    }
};
} // namespace corvane::testing

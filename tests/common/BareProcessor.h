// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace corvane::testing
{
// A processor without audio, editor or programs, only for hosting parameters in tests.
class BareProcessor : public juce::AudioProcessor
{
public:
    // Adds a parameter the processor owns from now on.
    template <typename Parameter>
    Parameter& add(std::unique_ptr<Parameter> parameter)
    {
        // The parameter must not be null. The reference is taken before release() empties the
        // unique_ptr, and it stays valid while the processor, which deletes its parameters, lives.
        auto& ref = *parameter;
        addParameter(parameter.release());
        return ref;
    }

    const juce::String getName() const override { return "bare"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    // Leaves the buffer untouched, so samples in it come out as they went in.
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One program rather than none, because some hosts cope badly with zero; index 0 is the
    // current one.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    // Appends nothing, and setStateInformation ignores its data, so parameter values do not
    // survive a round trip through this pair.
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};
} // namespace corvane::testing

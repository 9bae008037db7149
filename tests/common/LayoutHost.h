#pragma once

#include "core/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace corvane::testing
{
// A bare processor that owns the layout, so parameters behave as they do in the plug-in.
struct LayoutHost : juce::AudioProcessor
{
    juce::AudioProcessorValueTreeState state { *this, nullptr, "Parameters", createParameterLayout() };
    const juce::String getName() const override { return "layout"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::RangedAudioParameter& parameter(const juce::String& id) { return *state.getParameter(id); }

    juce::String textAt(const char* id, float realValue)
    {
        auto& p = parameter(id);
        return p.getText(p.convertTo0to1(realValue), 0);
    }
};
} // namespace corvane::testing

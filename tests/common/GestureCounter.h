// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace corvane::testing
{
// Counts begin and end of change gestures and value changes of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override
    {
        (starting ? begins : ends) += 1;
        open += starting ? 1 : -1;
        maxOpen = std::max(maxOpen, open);
    }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0, open = 0, maxOpen = 0;
};
} // namespace corvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BareProcessor.h"
#include "core/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace corvane::testing
{
// A bare processor that owns the layout, so parameters behave as they do in the plug-in.
struct LayoutHost : BareProcessor
{
    juce::AudioProcessorValueTreeState state { *this, nullptr, "Parameters", createParameterLayout() };

    juce::RangedAudioParameter& parameter(const juce::String& id) { return *state.getParameter(id); }

    juce::String textAt(const char* id, float realValue)
    {
        auto& p = parameter(id);
        return p.getText(p.convertTo0to1(realValue), 0);
    }
};
} // namespace corvane::testing

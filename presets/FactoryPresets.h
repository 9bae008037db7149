// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace corvane::presets
{
// One compiled-in preset: real-world parameter values by identifier. Parameters it does not
// list take their defaults when it is loaded.
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
    juce::String description;
    juce::String alias;
};

// The factory list in program order.
std::vector<FactoryPreset> createFactoryPresets();
} // namespace corvane::presets

namespace corvane
{
// The list built once for the whole process; it never changes afterwards.
const std::vector<presets::FactoryPreset>& factoryPresets();
} // namespace corvane

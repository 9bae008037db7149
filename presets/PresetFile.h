// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/VersionedState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Reading rules for ".corvane-preset" files, shared by the plug-in's preset library and the
// renderer, which applies files to a hosted plug-in through its state.
namespace corvane::presets
{
inline constexpr const char* presetFileExtension = ".corvane-preset";
inline constexpr const char* presetRootTag = "CorvanePreset";
// Tag of the parameter state inside a preset file (the parameter tree's type).
inline constexpr const char* presetStateTag = "Parameters";
inline constexpr const char* bypassParameterId = "masterBypass";

// A preset's name as shown for a file: its file name without folder and extension.
juce::String presetNameFromPath(const juce::File& file);

// A parsed preset file: its root element and the parameter state inside it.
struct PresetFileContents
{
    std::unique_ptr<juce::XmlElement> root;
    juce::XmlElement* state = nullptr; // child of root
    juce::String product;              // empty when the file names none
    juce::String name;                 // the "name" attribute, else from the file name
};

// Reads a preset file; nothing when it is not XML, has another root or no parameter state.
std::optional<PresetFileContents> readPresetFile(const juce::File& file);

enum class PresetOrigin
{
    thisProduct,
    siblingProduct,
    unknown,
};

PresetOrigin classifyProduct(const juce::String& product, const juce::String& productName,
                             const juce::StringArray& siblingProducts);

// What the applying product knows of one of its parameters, in real-world units.
struct ParameterInfo
{
    double currentValue = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

// Info on a parameter of the applying product; nothing when it has no such parameter.
using ParameterLookup = std::function<std::optional<ParameterInfo>(const juce::String& id)>;

// Prepares a file of the product's own for installing as its state: the bypass switch (when
// the file lists it) and every locked parameter keep their current values.
void keepUnchangeableValues(juce::XmlElement& state, const juce::StringArray& lockedIds, const ParameterLookup& lookup);

// A sibling product's state, migrated to `version`, reduced to the values that apply here:
// identifiers this product has, neither the bypass nor locked, finite and within range (with a
// tolerance of 0.001 on both ends), in file order.
std::vector<std::pair<juce::String, double>> siblingValuesToApply(juce::XmlElement& state, int version,
                                                                  const StateMigration& migrate,
                                                                  const juce::StringArray& lockedIds,
                                                                  const ParameterLookup& lookup);
} // namespace corvane::presets

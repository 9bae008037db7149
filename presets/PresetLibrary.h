// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/VersionedState.h"
#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace corvane::presets
{
// One line of the preset list.
struct PresetEntry
{
    juce::String name;
    int factoryIndex = -1; // -1 for a file
    juce::String file;     // full path; empty for a factory preset
    juce::String category; // "Factory", "User" or a sibling product's name
};

// Everything the plug-in knows about presets: the factory list, the user's preset files (its
// own and its sibling products'), the current preset with a snapshot of the values it set,
// and the parameters locked against preset changes.
//
// Threads: called on the message thread; the host's program and state calls may come from
// another non-audio thread. `lock` guards the current preset, the snapshot and the lock set.
// The audio thread never calls the library.
class PresetLibrary
{
public:
    // `applicationDataFolder` is the base of the preset folders; an invalid File means it
    // could not be determined, and nothing is listed or saved.
    PresetLibrary(juce::AudioProcessorValueTreeState& parameterState, StateMigration migrate,
                  const juce::String& productName, const juce::StringArray& familyProductNames,
                  std::vector<FactoryPreset> factoryPresets,
                  const juce::File& applicationDataFolder = defaultApplicationDataFolder());

    // The user's application-data folder (roaming AppData on Windows, ~/.config on Linux).
    static juce::File defaultApplicationDataFolder();

    // {application data}/Corvane DSP/Presets/{short product name}; invalid without a base.
    juce::File getPresetFolder(const juce::String& forProduct) const;

    // Factory presets, then this product's files, then each sibling's, read afresh.
    std::vector<PresetEntry> getPresets() const;

    // Resets every parameter but the bypass and the locked ones to its default, then applies
    // the preset's values. Out-of-range indices do nothing.
    void loadFactoryPreset(int index);

    // Applies a file of this product or of a sibling; false (and nothing changed) for a file
    // that is damaged or belongs to no product of the family.
    bool loadPresetFile(const juce::File& file);

    // Saves the current settings as a file of this product under a cleaned-up name.
    juce::Result savePreset(const juce::String& name);

    // The file-name form of a preset name; empty when nothing usable is left.
    static juce::String makePresetFileName(const juce::String& name);

    // Loads the next (+1) or previous (-1) entry of the list, skipping files that fail.
    void stepPreset(int delta);

    bool isCurrentPreset(const PresetEntry& entry) const;

    // Whether a parameter other than the bypass and the locked ones moved since the current
    // preset was set.
    bool isPresetModified() const;

    // The current preset's file when it is a file of this product that still exists.
    juce::File getCurrentUserPresetFile() const;

    juce::String getCurrentPresetDescription() const;
    juce::String getCurrentName() const;
    int getCurrentIndex() const;
    juce::String getCurrentFile() const;

    // Forgets the current preset (after its file was deleted).
    void clearCurrentPreset();

    void setParameterLocked(const juce::String& id, bool locked);
    bool isParameterLocked(const juce::String& id) const;
    juce::StringArray getLockedParameters() const;
    void setLockedParameters(const juce::StringArray& ids);

    // Re-establishes a stored preset identity without changing a parameter.
    void restoreCurrentPreset(const juce::String& name, bool modified);

    // Makes a preset current and takes the snapshot of the present values.
    void setCurrentPreset(const juce::String& name, int index, const juce::String& file);

    const std::vector<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }
    const juce::StringArray& getSiblingProducts() const noexcept { return siblingProducts; }
    const juce::String& getProductName() const noexcept { return productName; }

    // Re-entrant; lets a caller keep several queries consistent.
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    // Called after a successful save or step; the processor announces a program change.
    std::function<void()> onChanged;

private:
    std::vector<juce::RangedAudioParameter*> getRangedParameters() const;
    juce::RangedAudioParameter* findParameter(const juce::String& id) const;
    void appendFileEntries(std::vector<PresetEntry>& list, const juce::String& forProduct,
                           const juce::String& category) const;

    juce::AudioProcessorValueTreeState& parameterState;
    const StateMigration migrate;
    const juce::String productName;
    juce::StringArray siblingProducts;
    const std::vector<FactoryPreset> factoryPresets;
    const juce::File applicationDataFolder;

    juce::CriticalSection lock;
    juce::String currentName;
    int currentIndex = -1;
    juce::String currentFile;
    std::vector<float> valueSnapshot; // normalised, in the processor's parameter order
    juce::StringArray lockedParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetLibrary)
};
} // namespace corvane::presets

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace corvane
{
// Schema version written with every host state and preset file.
inline constexpr int currentStateVersion = 13;

// Applies the single step that leads a stored state from schema `version` to `version + 1`.
using StateMigration = std::function<void(juce::XmlElement& xml, int version)>;

// The schema version a stored tree says it has: "stateVersion", 1 when missing. Versions
// below 1 never existed and read as 1, so a damaged number cannot make migration run for ever.
int storedVersionOf(const juce::XmlElement& xml);

// A copy of the parameter tree as XML, stamped with the schema version.
std::unique_ptr<juce::XmlElement> copyVersionedState(juce::AudioProcessorValueTreeState& state, int version);

// Migrates a stored tree up to `version`, fills in parameters it lacks (or stores as NaN or
// infinite) with their present values, stamps it and installs it. A tree whose root is not
// the parameter state's type changes nothing.
void replaceVersionedState(juce::AudioProcessorValueTreeState& state, int version, const StateMigration& migrate,
                           std::unique_ptr<juce::XmlElement> xml);

// The parameter's normalised value with a value set between two of its steps (a switch, the
// mode, a stepped control) read as the step it rounds to and stands at.
float onGridValue(const juce::RangedAudioParameter& parameter);

// Ends every load of a full parameter set (host state, preset file, factory preset, host
// program). A parameter that still holds a value the host set between two of its steps takes
// the step it stands at, and every parameter reports its value to the host: a value the load
// left in place because the host's off-grid value already rounded onto it would otherwise go
// on reading as the host's value.
void reportLoadedValues(juce::AudioProcessorValueTreeState& state);

// The product's migration steps (1: note values 3 and 4 swap; 11: duck amount becomes a
// threshold in dB).
void migrateState(juce::XmlElement& xml, int version);
} // namespace corvane

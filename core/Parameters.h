// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <initializer_list>

namespace corvane
{
// Parameter identifiers of this build, in the order the host lists them.
namespace ids
{
inline constexpr const char* reverbOn = "reverbOn";
inline constexpr const char* reverbDwell = "reverbDwell";
inline constexpr const char* reverbDecay = "reverbDecay";
inline constexpr const char* reverbTone = "reverbTone";
inline constexpr const char* reverbMix = "reverbMix";
inline constexpr const char* reverbDrip = "reverbDrip";
inline constexpr const char* reverbType = "reverbType";
inline constexpr const char* roomDecay = "roomDecay";
inline constexpr const char* roomSize = "roomSize";
inline constexpr const char* platePreDelay = "platePreDelay";
inline constexpr const char* hallDecay = "hallDecay";
inline constexpr const char* springLowCut = "springLowCut";
inline constexpr const char* plateLowCut = "plateLowCut";
inline constexpr const char* hallLowCut = "hallLowCut";
inline constexpr const char* roomLowCut = "roomLowCut";
inline constexpr const char* reverbHighCut = "reverbHighCut";
inline constexpr const char* reverbDensity = "reverbDensity";
inline constexpr const char* springPreDelay = "springPreDelay";
inline constexpr const char* reverbDuck = "reverbDuck";
inline constexpr const char* reverbMod = "reverbMod";
inline constexpr const char* reverbModSpeed = "reverbModSpeed";
inline constexpr const char* reverbWidth = "reverbWidth";
inline constexpr const char* outputGain = "outputGain";
inline constexpr const char* masterBypass = "masterBypass";
} // namespace ids

// Version hint every parameter identifier is declared with.
inline constexpr int parameterVersionHint = 1;

// Breakpoint tables. Decay parameters are positions 0 ... n-1 in a table of seconds;
// cut parameters span their table in equal fifths of the control's travel.
inline constexpr std::array<float, 7> reverbDecayTimes { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f };
inline constexpr std::array<float, 7> hallDecayTimes { 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 10.0f };
inline constexpr std::array<float, 6> roomDecayTimes { 0.1f, 0.18f, 0.25f, 0.4f, 0.6f, 1.0f };
inline constexpr std::array<float, 6> lowCutPoints { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f };
inline constexpr std::array<float, 6> highCutPoints { 1500.0f, 3000.0f, 5000.0f, 8000.0f, 12000.0f, 20000.0f };

// Geometric interpolation between neighbouring table entries; integer positions give the
// entries exactly and each step of the position multiplies by the ratio of its neighbours.
float interpolateGeometric(const float* table, int numEntries, float position) noexcept;

template <size_t N>
float interpolateGeometric(const std::array<float, N>& table, float position) noexcept
{
    return interpolateGeometric(table.data(), static_cast<int>(N), position);
}

// Cut-frequency range conversions over a six-entry breakpoint table.
float cutFrequencyFromNormalised(const std::array<float, 6>& table, float normalised) noexcept;
float cutNormalisedFromFrequency(const std::array<float, 6>& table, float frequencyHz) noexcept;

// Cut text conversions: "Off" at the open end, "1.00 kHz" from 1 kHz up, "100 Hz" below.
juce::String cutFrequencyToText(float frequencyHz, bool isLowCut);
float cutFrequencyFromText(const juce::String& text, bool isLowCut);

// Decay text: the seconds a stepped decay position stands for, as "2.00 s".
juce::String decayPositionToText(const float* table, int numEntries, float position);

// Typed decay text. With a unit ("2.00 s", "250 ms") it is a time and gives the position that
// shows it, so a shown text typed back reads as itself; times beyond the table's ends give its
// ends. A bare number is the knob position, as hosts and saved command lines have always sent it.
float decayPositionFromText(const float* table, int numEntries, const juce::String& text);

// The 24 parameters of this build, in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Identifiers of the family's other products. This build does not create them; the
// processor resolves each to a fixed fallback value.
struct SiblingIdentifier
{
    const char* id;
    float fallback;
};

const std::vector<SiblingIdentifier>& siblingIdentifiers();

// The identifiers whose parameters this build creates, in host order.
const std::array<const char*, 24>& reverbParameterIds();

// The fallbacks the reverb identifiers would take in a build that lacked them.
float reverbIdentifierFallback(const juce::String& id) noexcept;
} // namespace corvane

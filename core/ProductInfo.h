// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Build-time identity of this product. The processor code serves the whole Corvane
// family; these constants are what makes this build the reverb.
namespace corvane::product
{
inline constexpr const char* name = "Corvane Reverb";
inline constexpr const char* vendor = "Corvane DSP";
// The project's VERSION in the top CMakeLists.txt, as JUCE hands it to the plug-in's code.
inline constexpr const char* version = JucePlugin_VersionString;

// Update-check identity: the product id on the vendor's versions list and its download page.
inline constexpr const char* updateId = "reverb";
inline constexpr const char* downloadPage = "reverb.html";
// The vendor's web site: the versions list and the download pages live under it.
inline constexpr const char* updateSiteAddress = "https://www.corvane-dsp.com";

// Every product of the family, in the order the preset library lists their folders.
inline constexpr const char* familyProductNames[] = {
    "Corvane Effects",
    "Corvane Tape Delay",
    "Corvane Reverb",
    "Corvane Harmonic Tremolo",
    "Corvane Modulation",
};

// The host is told the tail lasts this long after the input stops.
inline constexpr double tailLengthSeconds = 12.0;
} // namespace corvane::product

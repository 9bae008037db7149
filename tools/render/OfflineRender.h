// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace corvane::render
{
struct RenderSettings
{
    int blockSize = 512;
    std::optional<double> tailSeconds; // absent: until the output falls below -90 dBFS
    double longestTailSeconds = 0.0;   // the plug-in's tail, which bounds the automatic one
    bool floatOutput = false;
    bool showProgress = false;
};

struct RenderSummary
{
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 inputSamples = 0;
    juce::int64 tailSamples = 0;
    float peak = 0.0f;
    double rms = 0.0;
    double renderSeconds = 0.0; // wall-clock time of reading, processing and writing
};

// Plays the input and then silence through the plug-in in offline mode, in blocks of the
// host block size, and writes the result as WAV to output (not yet committed). The plug-in's
// bus layout must already match the input's channels.
RenderSummary renderOffline(juce::AudioPluginInstance& plugin, juce::AudioFormatReader& input, OutputFile& output,
                            const RenderSettings& settings);
} // namespace corvane::render

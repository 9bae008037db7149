// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engines/room/RoomReverb.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <thread>
#include <vector>

namespace corvane::testing
{
// A WAV file in memory (32-bit float) of the given channels, for feeding RoomResponses.
inline juce::MemoryBlock makeWavFile(const std::vector<std::vector<float>>& channels, double rate = 48000.0)
{
    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream(block, false);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(stream, rate, static_cast<unsigned int>(channels.size()), 32, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        std::vector<const float*> pointers;
        for (const auto& channel : channels)
            pointers.push_back(channel.data());
        pointers.push_back(nullptr);
        writer->writeFromFloatArrays(pointers.data(), static_cast<int>(channels.size()), static_cast<int>(channels.front().size()));
    }
    return block;
}

// Runs `engine` over stereo `input` in 32-sample calls at full input and wet gain, adding
// into a zeroed output of the same length.
inline std::vector<std::vector<float>> runRoom(RoomReverb& engine, const std::vector<std::vector<float>>& input)
{
    const int numChannels = static_cast<int>(input.size());
    const int length = static_cast<int>(input.front().size());
    std::vector<std::vector<float>> output(input.size(), std::vector<float>(static_cast<size_t>(length), 0.0f));
    for (int start = 0; start < length; start += 32)
    {
        const int n = std::min(32, length - start);
        const float* in[2] = { input[0].data() + start, input[static_cast<size_t>(numChannels - 1)].data() + start };
        float* out[2] = { output[0].data() + start, output[static_cast<size_t>(numChannels - 1)].data() + start };
        engine.process(in, out, numChannels, n, { 1.0f, 1.0f }, { 1.0f, 1.0f });
    }
    return output;
}

// Keeps processing silence until the engine has taken the responses for `decaySeconds`;
// false if that takes longer than `timeoutSeconds`.
inline bool waitForShapedDecay(RoomReverb& engine, float decaySeconds, double timeoutSeconds = 20.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    float silence[32] = {};
    float scratch[2][32] = {};
    const float* in[2] = { silence, silence };
    float* out[2] = { scratch[0], scratch[1] };
    while (engine.getShapedDecay() != decaySeconds)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        engine.process(in, out, 2, 32, { 0.0f, 0.0f }, { 0.0f, 0.0f });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace corvane::testing

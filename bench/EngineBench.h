// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the engine benchmarks share: noise input, the audio-rate counters, the warm-up and
// timing loop, and the whole processor at one reverb type. One item is one stereo sample
// frame; besides ns per item, each row reports CPU seconds per second of audio and the
// real-time factor (audio seconds per CPU second).
#include "core/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "dsp/Random.h"

#include <benchmark/benchmark.h>

namespace corvane::bench
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlockSamples = 512;
constexpr int subBlockSamples = CorvaneEffectsAudioProcessor::subBlockSize;
// Audio run before timing starts; idle rows need more than the one second of silence after
// which an engine goes idle.
constexpr double warmUpSeconds = 2.0;

inline void fillNoise(juce::AudioBuffer<float>& buffer, std::uint64_t seed)
{
    dsp::RandomLcg random(seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, static_cast<float>(0.25 * random.nextSigned()));
}

inline void reportAudioRate(benchmark::State& state, int framesPerIteration)
{
    const auto frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["realtime_factor"] = benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate);
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs `runBlock` (one host block into `buffer`, as long as the buffer) through the warm-up,
// then times it.
template <typename RunBlock>
void warmUpThenTime(benchmark::State& state, const juce::AudioBuffer<float>& buffer, RunBlock&& runBlock)
{
    const int blockSamples = buffer.getNumSamples();
    for (int done = 0; done < static_cast<int>(warmUpSeconds * sampleRate); done += blockSamples)
        runBlock();

    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    reportAudioRate(state, blockSamples);
}

// The processor at one reverb type with the mix at 100 %, on noise; `reverbOn` false lets
// the engine go idle while the dry signal still passes. Hosts call it in blocks of
// `blockSamples`.
inline void processorAtType(benchmark::State& state, float reverbType, bool reverbOn, int blockSamples = hostBlockSamples)
{
    CorvaneEffectsAudioProcessor processor;
    auto set = [&processor](const char* id, float realValue) {
        auto* parameter = processor.getParameterState().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
    };
    set(ids::reverbType, reverbType);
    set(ids::reverbMix, 100.0f);
    set(ids::reverbOn, reverbOn ? 1.0f : 0.0f);
    set(ids::masterBypass, 0.0f);
    processor.prepareToPlay(sampleRate, blockSamples);

    juce::AudioBuffer<float> noise(2, blockSamples), buffer(2, blockSamples);
    fillNoise(noise, 7);
    juce::MidiBuffer midi;
    warmUpThenTime(state, buffer, [&] {
        buffer.makeCopyOf(noise, true);
        processor.processBlock(buffer, midi);
    });
}
} // namespace corvane::bench

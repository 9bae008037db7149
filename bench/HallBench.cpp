// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the hall reverb at 48 kHz, through the whole processor at the Hall type and as the
// bare engine, active and idle.
#include "EngineBench.h"
#include "engines/hall/HallReverb.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace corvane;
using namespace corvane::bench;

BENCHMARK_CAPTURE(processorAtType, hallActive, 2.0f, true)->Name("Hall/processor active");
BENCHMARK_CAPTURE(processorAtType, hallIdle, 2.0f, false)->Name("Hall/processor idle");
BENCHMARK_CAPTURE(processorAtType, hallActive32, 2.0f, true, 32)->Name("Hall/processor active, host block 32");

// The engine alone, called in sub-blocks as the processor calls it, wet only.
void hallEngine(benchmark::State& state, bool active)
{
    juce::ScopedNoDenormals noDenormals;
    HallReverb hall;
    hall.prepare(sampleRate);
    hall.setParameters(0.5f, 4.0f, 0.5f, 0.02, true);
    hall.setCutoffs(100.0f, 8000.0f, true);

    juce::AudioBuffer<float> noise(2, hostBlockSamples), buffer(2, hostBlockSamples);
    fillNoise(noise, 13);
    const dsp::GainRamp inputGain = active ? dsp::GainRamp { 1.0f, 1.0f } : dsp::GainRamp { 0.0f, 0.0f };
    warmUpThenTime(state, buffer, [&] {
        buffer.clear();
        for (int start = 0; start < hostBlockSamples; start += subBlockSamples)
        {
            const float* const in[2] = { noise.getReadPointer(0, start), noise.getReadPointer(1, start) };
            float* const out[2] = { buffer.getWritePointer(0, start), buffer.getWritePointer(1, start) };
            hall.process(in, out, 2, subBlockSamples, inputGain, { 1.0f, 1.0f });
        }
    });
}
BENCHMARK_CAPTURE(hallEngine, active, true)->Name("Hall/engine active");
BENCHMARK_CAPTURE(hallEngine, idle, false)->Name("Hall/engine idle");
} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the plate reverb at 48 kHz, through the whole processor at the Plate type and as
// the bare engine, active and idle.
#include "EngineBench.h"
#include "engines/plate/PlateReverb.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace corvane;
using namespace corvane::bench;

BENCHMARK_CAPTURE(processorAtType, plateActive, 1.0f, true)->Name("Plate/processor active");
BENCHMARK_CAPTURE(processorAtType, plateIdle, 1.0f, false)->Name("Plate/processor idle");
BENCHMARK_CAPTURE(processorAtType, plateActive32, 1.0f, true, 32)->Name("Plate/processor active, host block 32");

// The engine alone, called in sub-blocks as the processor calls it, adding into silence.
void plateEngine(benchmark::State& state, bool active)
{
    juce::ScopedNoDenormals noDenormals;
    PlateReverb plate;
    plate.prepare(sampleRate);
    plate.setParameters(0.5f, 2.0f, 0.5f, 0.02, true);
    plate.setCutoffs(100.0f, 8000.0f, true);
    plate.setModulation(1.0f, 1.0f);
    plate.setDensity(7.0f);

    juce::AudioBuffer<float> noise(2, hostBlockSamples), buffer(2, hostBlockSamples);
    fillNoise(noise, 11);
    const dsp::GainRamp inputGain = active ? dsp::GainRamp { 1.0f, 1.0f } : dsp::GainRamp { 0.0f, 0.0f };
    warmUpThenTime(state, buffer, [&] {
        buffer.clear();
        for (int start = 0; start < hostBlockSamples; start += subBlockSamples)
        {
            const float* const input[2] = { noise.getReadPointer(0, start), noise.getReadPointer(1, start) };
            float* const output[2] = { buffer.getWritePointer(0, start), buffer.getWritePointer(1, start) };
            plate.process(input, output, 2, subBlockSamples, inputGain, { 1.0f, 1.0f });
        }
    });
}
BENCHMARK_CAPTURE(plateEngine, active, true)->Name("Plate/engine active");
BENCHMARK_CAPTURE(plateEngine, idle, false)->Name("Plate/engine idle");
} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the spring reverb at 48 kHz, through the whole processor at the Spring type and as
// the bare engine, active and idle.
#include "EngineBench.h"
#include "dsp/Random.h"
#include "engines/spring/DispersionCascade.h"
#include "engines/spring/SpringReverb.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace corvane;
using namespace corvane::bench;

BENCHMARK_CAPTURE(processorAtType, springActive, 0.0f, true)->Name("Spring/processor active");
BENCHMARK_CAPTURE(processorAtType, springIdle, 0.0f, false)->Name("Spring/processor idle");

// The engine alone, called in sub-blocks as the processor calls it, wet only.
void springEngine(benchmark::State& state, bool active)
{
    juce::ScopedNoDenormals noDenormals;
    SpringReverb spring;
    spring.prepare(sampleRate);
    spring.setParameters(0.5f, 2.0f, 0.5f, 0.6f, true);
    spring.setCutoffs(100.0f, 8000.0f, true);

    juce::AudioBuffer<float> noise(2, hostBlockSamples), buffer(2, hostBlockSamples);
    fillNoise(noise, 11);
    const dsp::GainRamp inputGain = active ? dsp::GainRamp { 1.0f, 1.0f } : dsp::GainRamp { 0.0f, 0.0f };
    warmUpThenTime(state, buffer, [&] {
        buffer.makeCopyOf(noise, true);
        for (int start = 0; start < hostBlockSamples; start += subBlockSamples)
        {
            float* const channels[2] = { buffer.getWritePointer(0, start), buffer.getWritePointer(1, start) };
            spring.process(channels, 2, subBlockSamples, inputGain, { 0.0f, 0.0f }, { 1.0f, 1.0f });
        }
    });
}
BENCHMARK_CAPTURE(springEngine, active, true)->Name("Spring/engine active");
BENCHMARK_CAPTURE(springEngine, idle, false)->Name("Spring/engine idle");

// Both dispersion cascades as the engine runs them at 48 kHz (70 stages of stretch 6 and
// 40 unstretched stages, eight lanes each): the arithmetic floor of the engine.
void springCascades(benchmark::State& state)
{
    DispersionCascade low, high;
    low.configure(70, 6);
    high.configure(40, 1);
    for (int lane = 0; lane < LaneFrame::numLanes; ++lane)
    {
        low.setCoefficient(lane, 0.6f + 0.01f * static_cast<float>(lane));
        high.setCoefficient(lane, -0.55f);
    }
    dsp::RandomLcg random(5);
    std::vector<LaneFrame> input(static_cast<size_t>(subBlockSamples));
    for (auto& frame : input)
        for (float& x : frame.lanes)
            x = static_cast<float>(0.25 * random.nextSigned());
    std::vector<LaneFrame> lowFrames(input.size()), highFrames(input.size());

    for (auto _ : state)
    {
        lowFrames = input;
        highFrames = input;
        low.process(lowFrames.data(), subBlockSamples);
        high.process(highFrames.data(), subBlockSamples);
        benchmark::DoNotOptimize(lowFrames.data());
        benchmark::DoNotOptimize(highFrames.data());
        benchmark::ClobberMemory();
    }
    reportAudioRate(state, subBlockSamples);
}
BENCHMARK(springCascades)->Name("Spring/cascades only");
} // namespace

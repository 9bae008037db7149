// Cost of the spring reverb at 48 kHz, through the whole processor at the Spring type and as
// the bare engine, active and idle. One item is one stereo sample frame. Besides ns per item,
// each row reports CPU seconds per second of audio and the real-time factor (audio seconds
// per CPU second).
#include "core/Parameters.h"
#include "core/PluginProcessor.h"
#include "dsp/Random.h"
#include "engines/spring/DispersionCascade.h"
#include "engines/spring/SpringReverb.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace corvane;

constexpr double sampleRate = 48000.0;
constexpr int hostBlockSamples = 512;
constexpr int subBlockSamples = CorvaneEffectsAudioProcessor::subBlockSize;
// Audio run before timing starts; idle rows need more than the one second of silence after
// which an engine goes idle.
constexpr double warmUpSeconds = 2.0;

void fillNoise(juce::AudioBuffer<float>& buffer, std::uint64_t seed)
{
    dsp::RandomLcg random(seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, static_cast<float>(0.25 * random.nextSigned()));
}

void reportAudioRate(benchmark::State& state, int framesPerIteration)
{
    const auto frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["realtime_factor"] = benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate);
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(frames / sampleRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs `runBlock` (one host block into `buffer`) through the warm-up, then times it.
template <typename RunBlock>
void warmUpThenTime(benchmark::State& state, const juce::AudioBuffer<float>& buffer, RunBlock&& runBlock)
{
    for (int done = 0; done < static_cast<int>(warmUpSeconds * sampleRate); done += hostBlockSamples)
        runBlock();

    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    reportAudioRate(state, hostBlockSamples);
}

// The processor at the Spring type with the mix at 100 %; `reverbOn` false lets the spring
// go idle while the dry signal still passes.
void springProcessor(benchmark::State& state, bool reverbOn)
{
    CorvaneEffectsAudioProcessor processor;
    auto set = [&processor](const char* id, float realValue) {
        auto* parameter = processor.getParameterState().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
    };
    set(ids::reverbType, 0.0f);
    set(ids::reverbMix, 100.0f);
    set(ids::reverbOn, reverbOn ? 1.0f : 0.0f);
    set(ids::masterBypass, 0.0f);
    processor.prepareToPlay(sampleRate, hostBlockSamples);

    juce::AudioBuffer<float> noise(2, hostBlockSamples), buffer(2, hostBlockSamples);
    fillNoise(noise, 7);
    juce::MidiBuffer midi;
    warmUpThenTime(state, buffer, [&] {
        buffer.makeCopyOf(noise, true);
        processor.processBlock(buffer, midi);
    });
}
BENCHMARK_CAPTURE(springProcessor, active, true)->Name("Spring/processor active");
BENCHMARK_CAPTURE(springProcessor, idle, false)->Name("Spring/processor idle");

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

// SPDX-License-Identifier: GPL-3.0-or-later
// Per-sample cost of the building blocks. Each row runs a buffer of noise through one block
// and counts one item per sample frame (a stereo frame for the stereo rows).
#include "dsp/Allpass.h"
#include "dsp/Biquad.h"
#include "dsp/CutFilterPair.h"
#include "dsp/DelayLine.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"
#include "dsp/Saturation.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace corvane::dsp;

constexpr double sampleRate = 48000.0;
constexpr int bufferSamples = 4096;
// The processor's sub-block: per-block work (the cut filter glide) runs this often.
constexpr int subBlockSamples = 32;

std::vector<float> makeNoise(std::uint64_t seed)
{
    RandomLcg random(seed);
    std::vector<float> noise(static_cast<size_t>(bufferSamples));
    for (auto& x : noise)
        x = static_cast<float>(0.5 * random.nextSigned());
    return noise;
}

// Runs `processSample` over the same noise buffer in every iteration, into a second buffer.
template <typename ProcessSample>
void runMono(benchmark::State& state, ProcessSample&& processSample)
{
    const auto input = makeNoise(1);
    std::vector<float> output(input.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < input.size(); ++i)
            output[i] = processSample(input[i]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * bufferSamples);
}

void referenceCopy(benchmark::State& state)
{
    runMono(state, [](float x) { return x; });
}
BENCHMARK(referenceCopy)->Name("Reference/Copy");

void referenceOnePole(benchmark::State& state)
{
    OnePoleLowpass lowpass;
    lowpass.setCorner(1000.0, sampleRate);
    runMono(state, [&](float x) { return lowpass.process(x); });
}
BENCHMARK(referenceOnePole)->Name("Reference/OnePole");

// Both cuts engaged and gliding back and forth, the way an automated knob drives them.
void cutFilterPairStereo(benchmark::State& state)
{
    const auto left = makeNoise(2);
    const auto right = makeNoise(3);
    std::vector<float> outLeft(left.size()), outRight(right.size());
    CutFilterPair cut;
    cut.prepare(sampleRate);
    cut.setCutoffs(150.0f, 6000.0f, true);
    bool raised = false;
    for (auto _ : state)
    {
        raised = ! raised;
        cut.setCutoffs(raised ? 300.0f : 150.0f, raised ? 3000.0f : 6000.0f, false);
        for (size_t start = 0; start < left.size(); start += subBlockSamples)
        {
            cut.advance(subBlockSamples, false);
            for (size_t i = start; i < start + subBlockSamples; ++i)
            {
                outLeft[i] = cut.process(left[i], 0);
                outRight[i] = cut.process(right[i], 1);
            }
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * bufferSamples);
}
BENCHMARK(cutFilterPairStereo)->Name("CutFilterPair/stereo");

void biquadMono(benchmark::State& state)
{
    Biquad lowpass;
    lowpass.designLowPass(2500.0, 0.7071068, sampleRate);
    runMono(state, [&](float x) { return static_cast<float>(lowpass.process(x, 0)); });
}
BENCHMARK(biquadMono)->Name("Biquad/mono");

// Push and a slowly modulated cubic read around 50 ms.
void delayLineCubicRead(benchmark::State& state)
{
    DelayLine line;
    line.resize(static_cast<int>(0.06 * sampleRate));
    const double baseDelaySamples = 0.05 * sampleRate;
    double phase = 0.0;
    runMono(state, [&](float x) {
        line.push(x);
        phase += 0.001;
        if (phase >= 1.0)
            phase -= 1.0;
        return line.readCubic(baseDelaySamples + 20.0 * phase);
    });
}
BENCHMARK(delayLineCubicRead)->Name("DelayLine/push+readCubic");

void allpassMono(benchmark::State& state)
{
    Allpass allpass;
    allpass.setLength(331);
    allpass.setCoefficient(0.7f);
    runMono(state, [&](float x) { return allpass.process(x); });
}
BENCHMARK(allpassMono)->Name("Allpass/mono");

void randomSegmentLfo(benchmark::State& state)
{
    RandomLcg random(18961);
    const SegmentLaw law { 0.5, 0.8, sampleRate };
    RandomSegmentLfo lfo;
    lfo.increment = law.drawIncrement(random);
    runMono(state, [&](float x) { return x * static_cast<float>(lfo.advance(1.0, random, law)); });
}
BENCHMARK(randomSegmentLfo)->Name("RandomSegmentLfo/advance");

void saturation(benchmark::State& state)
{
    runMono(state, [](float x) { return softClip(4.0f * biasedTanh(4.0f * x, 0.12f)); });
}
BENCHMARK(saturation)->Name("Saturation/biasedTanh+softClip");
} // namespace

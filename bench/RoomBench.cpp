// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the room reverb at 48 kHz: through the whole processor at the Room type (at rest on
// the booth, during a size glide, idle), the worst single host block at 32 samples, and the
// time the shaper needs for a full 1 s extension. One item is one stereo sample frame.
#include "EngineBench.h"
#include "engines/room/RoomResponses.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using namespace corvane;
using namespace corvane::bench;

// The processor at the Room type, 100 % wet, on the booth (the default size).
struct RoomProcessor
{
    CorvaneEffectsAudioProcessor processor;

    explicit RoomProcessor(int blockSamples)
    {
        set(ids::reverbType, 3.0f);
        set(ids::reverbMix, 100.0f);
        processor.prepareToPlay(sampleRate, blockSamples);
    }

    void set(const char* id, float realValue)
    {
        auto* parameter = processor.getParameterState().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
    }
};

BENCHMARK_CAPTURE(processorAtType, room, 3.0f, true)->Name("Room/processor active at rest");
BENCHMARK_CAPTURE(processorAtType, roomIdle, 3.0f, false)->Name("Room/processor idle");

// During a glide the size target flips between the closet-booth and booth-room midpoints
// every four blocks, so the size is always on its way and two or three pairs run.
void roomSizeGlide(benchmark::State& state)
{
    RoomProcessor room(hostBlockSamples);
    juce::AudioBuffer<float> noise(2, hostBlockSamples), buffer(2, hostBlockSamples);
    fillNoise(noise, 7);
    juce::MidiBuffer midi;
    int block = 0;
    warmUpThenTime(state, buffer, [&] {
        if (block % 4 == 0)
            room.set(ids::roomSize, (block / 4) % 2 == 0 ? 2.5f : 7.5f);
        ++block;
        buffer.makeCopyOf(noise, true);
        room.processor.processBlock(buffer, midi);
    });
}
BENCHMARK(roomSizeGlide)->Name("Room/processor active during a size glide");

// 32-sample host blocks, each timed on its own: a partitioned convolution has more work on some
// blocks than on others, so the worst block matters more than the mean. Reports the 99th
// percentile and the longest block in ms (the real-time budget of a block is 0.667 ms), and,
// since both pick up every preemption on a shared machine, the steadiest figure for the worst
// block: the convolver's work repeats every 256 blocks (its longest period), so each of the 256
// positions keeps its fastest time over all rounds, and the slowest of those is reported.
void roomBlockTimes(benchmark::State& state)
{
    constexpr int blockSamples = 32;
    RoomProcessor room(blockSamples);
    juce::AudioBuffer<float> noise(2, blockSamples), buffer(2, blockSamples);
    fillNoise(noise, 9);
    juce::MidiBuffer midi;
    for (int done = 0; done < static_cast<int>(warmUpSeconds * sampleRate); done += blockSamples)
    {
        buffer.makeCopyOf(noise, true);
        room.processor.processBlock(buffer, midi);
    }
    constexpr size_t cycleBlocks = 256;
    std::vector<double> blockMs;
    blockMs.reserve(1 << 20);
    std::vector<double> fastestAtPosition(cycleBlocks, 1.0e9);
    size_t position = 0;
    for (auto _ : state)
    {
        buffer.makeCopyOf(noise, true);
        const auto start = std::chrono::steady_clock::now();
        room.processor.processBlock(buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        if (blockMs.size() < blockMs.capacity())
            blockMs.push_back(ms);
        fastestAtPosition[position] = std::min(fastestAtPosition[position], ms);
        position = (position + 1) % cycleBlocks;
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    std::sort(blockMs.begin(), blockMs.end());
    if (! blockMs.empty())
    {
        state.counters["p99_block_ms"] = blockMs[static_cast<size_t>(0.99 * static_cast<double>(blockMs.size() - 1))];
        state.counters["max_block_ms"] = blockMs.back();
        if (blockMs.size() >= 4 * cycleBlocks)
            state.counters["worst_position_ms"] = *std::max_element(fastestAtPosition.begin(), fastestAtPosition.end());
    }
    reportAudioRate(state, blockSamples);
}
BENCHMARK(roomBlockTimes)->Name("Room/processor 32-sample blocks")->MinTime(2.0);

// What the shaper thread does after a decay change to 1 s: six responses extended to four
// times their decay, with a synthetic tail each.
void roomShapeResponses(benchmark::State& state)
{
    const auto& responses = RoomResponses::embedded();
    RoomResponses::ResponseSet shaped;
    for (auto _ : state)
    {
        responses.shapeResponses(1.0f, shaped);
        benchmark::DoNotOptimize(shaped[0].getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(roomShapeResponses)->Name("Room/shapeResponses 1 s")->Unit(benchmark::kMillisecond);
} // namespace

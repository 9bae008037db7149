// SPDX-License-Identifier: GPL-3.0-or-later
// What one plug-in instance holds in memory: the growth of the process's resident set per
// live processor, each prepared at the row's rate (with the default room decay or its
// longest) and played at every type (so every engine
// has touched its buffers and the room its convolutions). The first instance, which also
// builds what all instances share (the room's analysed recordings), comes and goes before
// measuring. Linux only (reads /proc/self/statm).
#include "EngineBench.h"
#include "engines/room/RoomReverb.h"

#if defined(__linux__)
    #include <malloc.h>
    #include <unistd.h>

    #include <fstream>
    #include <memory>
    #include <vector>

namespace
{
using namespace corvane;
using namespace corvane::bench;

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::unique_ptr<CorvaneEffectsAudioProcessor> playedInstance(double rate, bool longestRoom)
{
    auto processor = std::make_unique<CorvaneEffectsAudioProcessor>();
    if (longestRoom)
    {
        auto* decay = processor->getParameterState().getParameter(ids::roomDecay);
        decay->setValueNotifyingHost(1.0f);
    }
    processor->prepareToPlay(rate, hostBlockSamples);
    juce::AudioBuffer<float> buffer(2, hostBlockSamples);
    juce::MidiBuffer midi;
    auto* type = processor->getParameterState().getParameter(ids::reverbType);
    for (int t = 0; t < 4; ++t)
    {
        type->setValueNotifyingHost(type->convertTo0to1(static_cast<float>(t)));
        for (int block = 0; block < static_cast<int>(0.5 * rate / hostBlockSamples); ++block)
        {
            fillNoise(buffer, static_cast<std::uint64_t>(block + 1));
            processor->processBlock(buffer, midi);
        }
    }
    return processor;
}

void instanceMemory(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool longestRoom = state.range(1) != 0;
    constexpr int instances = 8;
    playedInstance(rate, longestRoom).reset();
    for (auto _ : state)
    {
        malloc_trim(0);
        const double before = residentMegabytes();
        std::vector<std::unique_ptr<CorvaneEffectsAudioProcessor>> live;
        for (int k = 0; k < instances; ++k)
            live.push_back(playedInstance(rate, longestRoom));
        // Let the shapers and the convolutions' loaders finish what the type changes started.
        juce::Thread::sleep(500);
        state.counters["MB_per_instance"] = (residentMegabytes() - before) / instances;
    }
}
// Arguments: the rate, and 1 for the room at its longest decay (the longest responses).
BENCHMARK(instanceMemory)->Name("Instance/resident memory per live instance")->ArgNames({ "rate", "longestRoom" })
    ->Args({ 44100, 0 })->Args({ 48000, 0 })->Args({ 48000, 1 })->Args({ 96000, 0 })->Args({ 96000, 1 })
    ->Args({ 192000, 0 })->Args({ 192000, 1 })->Iterations(1)->Unit(benchmark::kMillisecond);

// The room engine's share: the same measure for the engine alone, played on the booth.
std::unique_ptr<RoomReverb> playedRoom(double rate, bool longest)
{
    auto room = std::make_unique<RoomReverb>();
    room->setParameters(0.5f, longest ? 1.0f : 0.25f, 0.5f, 0.0, 0.5f, true);
    room->prepare(rate);
    juce::AudioBuffer<float> input(2, hostBlockSamples), output(2, hostBlockSamples);
    for (int block = 0; block < static_cast<int>(0.5 * rate / hostBlockSamples); ++block)
    {
        fillNoise(input, static_cast<std::uint64_t>(block + 1));
        room->process(input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), 2, hostBlockSamples,
                      { 1.0f, 1.0f }, { 1.0f, 1.0f });
        if (longest && block == 0)
            juce::Thread::sleep(200); // the shaper builds the longest set while audio runs
    }
    return room;
}

void roomEngineMemory(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool longest = state.range(1) != 0;
    constexpr int instances = 8;
    playedRoom(rate, longest).reset();
    for (auto _ : state)
    {
        malloc_trim(0);
        const double before = residentMegabytes();
        std::vector<std::unique_ptr<RoomReverb>> live;
        for (int k = 0; k < instances; ++k)
            live.push_back(playedRoom(rate, longest));
        juce::Thread::sleep(500);
        state.counters["MB_per_instance"] = (residentMegabytes() - before) / instances;
    }
}
BENCHMARK(roomEngineMemory)->Name("Instance/room engine resident memory")->ArgNames({ "rate", "longestRoom" })
    ->Args({ 44100, 0 })->Args({ 48000, 0 })->Args({ 48000, 1 })->Args({ 96000, 0 })->Args({ 96000, 1 })
    ->Args({ 192000, 0 })->Args({ 192000, 1 })->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
#endif

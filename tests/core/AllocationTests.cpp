// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessorHarness.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <new>

// Every heap allocation in this test program goes through the counting replacements, so a
// test can count what happens between two points on its own thread.
#include "common/RealtimeCounters.h"

namespace corvane
{
namespace
{
// Plays noise through a processor once at every block size from 1 to 4096 and fails on the first
// heap allocation made inside processBlock. Parameters move between blocks, so engine changes and
// ramps are caught in progress. Resizing, filling the buffer and setting parameters happen outside
// the counted stretch and may allocate freely. A second test feeds the counter known allocations,
// so that a zero from the first one means something.
struct AllocationCase
{
    int numChannels;
    double sampleRate;
};

class ProcessBlockAllocations : public ::testing::TestWithParam<AllocationCase>
{
};

TEST_P(ProcessBlockAllocations, NoneForAnyBlockSizeOrParameterChange)
{
    const auto [numChannels, sampleRate] = GetParam();
    testing::ProcessorHarness host(numChannels);
    host.set(ids::reverbType, 0.0f);
    host.set(ids::reverbMix, 50.0f);
    // Prepared for the largest block the loop will send, because JUCE treats this figure as the
    // upper limit for later blocks.
    host.prepare(sampleRate, 4096);

    juce::AudioBuffer<float> buffer(numChannels, 4096);
    juce::MidiBuffer midi;
    juce::Random random(1);

    // Automation between blocks walks every engine through its type, switches and ramps. The
    // room's decay changes make its shaper hand over new responses while the room plays.
    const std::pair<const char*, float> changes[] = {
        { ids::reverbType, 1.0f },     { ids::reverbWidth, 180.0f }, { ids::reverbDuck, -30.0f },
        { ids::reverbType, 2.0f },     { ids::reverbDecay, 6.0f },   { ids::springPreDelay, 120.0f },
        { ids::reverbType, 3.0f },     { ids::roomDecay, 5.0f },     { ids::roomSize, 8.0f },
        { ids::roomDecay, 0.0f },      { ids::roomSize, 1.0f },      { ids::roomDecay, 3.0f },
        { ids::reverbOn, 0.0f },       { ids::reverbOn, 1.0f },
        { ids::reverbType, 0.0f },     { ids::masterBypass, 1.0f },  { ids::masterBypass, 0.0f },
        { ids::reverbDrip, 10.0f },    { ids::springLowCut, 400.0f }, { ids::reverbHighCut, 2000.0f },
        { ids::reverbDuck, 0.0f },     { ids::reverbWidth, 100.0f }, { ids::outputGain, 6.0f },
        { ids::reverbType, 1.0f },     { ids::platePreDelay, 150.0f }, { ids::reverbMod, 100.0f },
        { ids::reverbModSpeed, 100.0f }, { ids::reverbDensity, 0.0f }, { ids::plateLowCut, 600.0f },
        { ids::reverbType, 2.0f },     { ids::hallDecay, 6.0f },     { ids::hallLowCut, 300.0f },
        { ids::reverbDensity, 10.0f }, { ids::reverbTone, 0.0f },    { ids::platePreDelay, 0.0f },
    };

    long allocations = 0;
    for (int blockSize = 1; blockSize <= 4096; ++blockSize)
    {
        // The last argument asks JUCE to keep the existing memory, so the 4096-sample buffer made
        // above serves every smaller size.
        buffer.setSize(numChannels, blockSize, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);

        // Every 97th block makes one change, 42 in all. Block 97 takes entry 1, block 3395 (35 *
        // 97) wraps round to entry 0, and the last seven changes repeat entries 1 to 7. Table
        // order matters, since many entries act on the type chosen before them.
        if (blockSize % 97 == 0)
        {
            const auto& [id, value] = changes[(size_t) (blockSize / 97) % std::size(changes)];
            host.set(id, value);
        }

        // countRealtime starts from zero on each call, so the total is kept here.
        allocations += testing::countRealtime([&] { host.processor.processBlock(buffer, midi); }).allocations;
        ASSERT_EQ(allocations, 0) << "block size " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, ProcessBlockAllocations,
                         ::testing::Values(AllocationCase { 1, 48000.0 }, AllocationCase { 2, 48000.0 },
                                           AllocationCase { 2, 44100.0 }),
                         [](const auto& testCase) {
                             // GoogleTest needs a unique name for each case, here Mono48000,
                             // Stereo48000 and Stereo44100.
                             return std::string(testCase.param.numChannels == 1 ? "Mono" : "Stereo")
                                    + std::to_string(static_cast<int>(testCase.param.sampleRate));
                         });

TEST(AllocationCounter, SeesAnAllocationWhenOneHappens)
{
    // The pointer lives outside the lambda so that it can be freed after counting has stopped.
    int* p = nullptr;
    const auto counts = testing::countRealtime([&] { p = new int(3); });
    delete p;
    EXPECT_EQ(counts.allocations, 1);

    // The nothrow form, as the standard library's temporary buffers take memory.
    int* q = nullptr;
    const auto nothrowCounts = testing::countRealtime([&] { q = new (std::nothrow) int(4); });
    delete q;
    EXPECT_EQ(nothrowCounts.allocations, 1);
}
} // namespace
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The room inside the processor: offline renders that do not depend on thread timing, and
// processors that come and go without leaving threads behind.
#include "../core/ProcessorHarness.h"
#include "core/Parameters.h"
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace corvane
{
namespace
{
constexpr double rate = 48000.0;

std::vector<std::vector<float>> noise(int length, std::uint64_t seed)
{
    dsp::RandomLcg random(seed);
    std::vector<std::vector<float>> x(2, std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : x)
        for (auto& sample : channel)
            sample = static_cast<float>(0.3 * random.nextSigned());
    return x;
}

// Offline, a fresh instance waits for the responses it needs, so the same input and settings
// give the same samples every time, also across a decay and a size change.
std::vector<std::vector<float>> renderOffline()
{
    testing::ProcessorHarness host;
    host.processor.setNonRealtime(true);
    host.set(ids::reverbType, 3.0f);
    host.set(ids::reverbMix, 60.0f);
    host.set(ids::roomDecay, 4.0f);
    host.prepare(rate, 256);
    const auto input = noise(24000, 5);
    auto first = host.run(input, 256);
    host.set(ids::roomDecay, 1.0f);
    host.set(ids::roomSize, 8.0f);
    const auto second = host.run(input, 256);
    for (size_t c = 0; c < first.size(); ++c)
        first[c].insert(first[c].end(), second[c].begin(), second[c].end());
    return first;
}

TEST(RoomOffline, RendersAreBitIdenticalAcrossRunsWithDecayAndSizeChanges)
{
    const auto a = renderOffline();
    const auto b = renderOffline();
    ASSERT_EQ(a.size(), b.size());
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            ASSERT_EQ(a[c][i], b[c][i]) << "channel " << c << " sample " << i;
}

int countThreads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A thread told to stop is gone a moment after its owner is: the count once it has held
// still for 50 ms (at most two seconds).
int settledThreadCount()
{
    int count = countThreads();
    for (int k = 0; k < 40; ++k)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int now = countThreads();
        if (now == count)
            break;
        count = now;
    }
    return count;
}

// Each processor's room starts a shaper and a loader thread; destroying the processor stops
// both. Creating and destroying fifty in a row leaves the thread count where it was.
TEST(RoomThreads, FiftyProcessorsComeAndGoWithoutLeavingThreads)
{
    { testing::ProcessorHarness warmUp; } // process-wide set-up (the analysed recordings)
    const int before = settledThreadCount();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i)
        testing::ProcessorHarness host;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(settledThreadCount(), before);
    // Far beyond what it takes; a shaper that missed its stop request would hold its engine up.
    EXPECT_LT(seconds, 50 * 1.0) << "50 processors took " << seconds << " s";
    RecordProperty("fiftyProcessorsSeconds", std::to_string(seconds));
}
} // namespace
} // namespace corvane

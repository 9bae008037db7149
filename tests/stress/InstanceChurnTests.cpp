// SPDX-License-Identifier: GPL-3.0-or-later
// A host session's worth of instances: a hundred processors made and destroyed on the
// message thread, some while others play on an audio thread, each with the room's shaper
// thread and the process-wide update context (whose check stays offline in tests).
// Under the sanitizer build, LeakSanitizer checks at exit that nothing of theirs is left.

#include "core/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "stress/StressSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace corvane
{
namespace
{
// Threads of this process (Linux).
int countThreads()
{
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}

// Threads end a moment after they are told to; waits up to two seconds for the count.
int settledThreadCount(int expected)
{
    int count = countThreads();
    for (int k = 0; k < 200 && count != expected; ++k)
    {
        testing::pumpMessages(10);
        count = countThreads();
    }
    return count;
}

// Records what JUCE logs, such as a thread it had to kill because it did not stop in time.
struct LogRecorder : juce::Logger
{
    LogRecorder() { juce::Logger::setCurrentLogger(this); }
    ~LogRecorder() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        const juce::SpinLock::ScopedLockType lock(guard);
        messages.add(message);
    }
    juce::SpinLock guard;
    juce::StringArray messages;
};

void setParameter(CorvaneEffectsAudioProcessor& processor, const char* id, float realValue)
{
    auto* parameter = processor.getParameterState().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

void playNoise(CorvaneEffectsAudioProcessor& processor, juce::AudioBuffer<float>& buffer, std::mt19937_64& random)
{
    juce::MidiBuffer midi;
    testing::fillStressSignal(buffer, testing::StressSignal::noise, 0.0f, random);
    processor.processBlock(buffer, midi);
}

// A new instance as a host makes one: prepared, then given a type, a room decay that sets
// its shaper working, and on some the update check.
std::unique_ptr<CorvaneEffectsAudioProcessor> makeInstance(std::mt19937_64& random)
{
    auto processor = std::make_unique<CorvaneEffectsAudioProcessor>();
    processor->prepareToPlay(random() % 2 == 0 ? 44100.0 : 48000.0, 256);
    setParameter(*processor, ids::reverbType, static_cast<float>(random() % 4));
    setParameter(*processor, ids::roomDecay, static_cast<float>(random() % 6));
    if (random() % 4 == 0)
        processor->getSharedContext().startUpdateCheck();
    return processor;
}

TEST(InstanceChurn, AHundredInstancesComeAndGoLeavingNoThread)
{
    const auto seed = testing::stressSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    LogRecorder log;

    // JUCE's own process-wide threads (its timer thread) start with the first instance and
    // stay: one instance comes and goes before counting.
    makeInstance(random).reset();
    testing::pumpMessages(50);
    const int threadsBefore = settledThreadCount(countThreads());

    constexpr int batches = 10;
    constexpr int playingPerBatch = 4;
    constexpr int passingPerBatch = 6;
    int made = 0;
    for (int batch = 0; batch < batches; ++batch)
    {
        std::vector<std::unique_ptr<CorvaneEffectsAudioProcessor>> playing;
        for (int k = 0; k < playingPerBatch; ++k, ++made)
            playing.push_back(makeInstance(random));

        std::atomic<bool> stop { false };
        const auto audioSeed = random();
        std::thread audio([&] {
            std::mt19937_64 audioRandom(audioSeed);
            juce::AudioBuffer<float> buffer(2, 256);
            // About real time: a block each, then a rest of a block's length.
            while (!stop)
            {
                for (auto& processor : playing)
                    playNoise(*processor, buffer, audioRandom);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });

        // Meanwhile instances come and go on the message thread; some play a few blocks
        // here first, some change the room's decay and go before its shaper is done.
        for (int k = 0; k < passingPerBatch; ++k, ++made)
        {
            auto passing = makeInstance(random);
            juce::AudioBuffer<float> buffer(2, 256);
            for (int block = static_cast<int>(random() % 6); --block >= 0;)
                playNoise(*passing, buffer, random);
            setParameter(*passing, ids::roomDecay, 5.0f);
            playNoise(*passing, buffer, random);
            testing::pumpMessages(static_cast<int>(random() % 5));
        }

        stop = true;
        audio.join();
        while (!playing.empty())
            playing.pop_back();
    }

    EXPECT_EQ(made, 100);
    EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
    for (const auto& message : log.messages)
        ADD_FAILURE() << "JUCE logged: " << message;
}
} // namespace
} // namespace corvane

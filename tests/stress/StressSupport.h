// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace juce
{
// JUCE's own single step of the platform event loop (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace corvane::testing
{
// Runs the message loop on this (the message) thread for about `ms` milliseconds.
inline void pumpMessages(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// The seed of a stress run: CORVANE_STRESS_SEED when set (a number, or "random" for a fresh
// one), else the fixed seed CI runs with.
inline std::uint64_t stressSeed()
{
    const char* text = std::getenv("CORVANE_STRESS_SEED");
    if (text == nullptr || *text == '\0')
        return 20261214;
    if (std::string(text) == "random")
        return std::random_device {}() * 4294967296ull + std::random_device {}();
    return std::strtoull(text, nullptr, 10);
}

// How many seconds of audio a stress run plays: CORVANE_STRESS_SECONDS when set (a long
// run by hand), else the short run CI makes.
inline double stressAudioSeconds(double ciSeconds)
{
    const char* text = std::getenv("CORVANE_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : ciSeconds;
}

// What the input of a stress block holds.
enum class StressSignal
{
    silence,
    noise,      // full-scale white noise
    dc,         // a constant of either sign up to full scale
    subnormal,  // noise in the subnormal range of floats
    nonFinite,  // noise with bursts of NaN and infinities
    count
};

inline const char* describe(StressSignal signal)
{
    switch (signal)
    {
        case StressSignal::silence: return "silence";
        case StressSignal::noise: return "noise";
        case StressSignal::dc: return "DC";
        case StressSignal::subnormal: return "subnormal";
        case StressSignal::nonFinite: return "NaN/Inf bursts";
        case StressSignal::count: break;
    }
    return "?";
}

// Fills `buffer` with the signal; dcLevel is the constant of the DC signal.
inline void fillStressSignal(juce::AudioBuffer<float>& buffer, StressSignal signal, float dcLevel, std::mt19937_64& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* data = buffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            switch (signal)
            {
                case StressSignal::silence: data[i] = 0.0f; break;
                case StressSignal::noise: data[i] = unit(random); break;
                case StressSignal::dc: data[i] = dcLevel; break;
                case StressSignal::subnormal: data[i] = unit(random) * 1.0e-39f; break;
                case StressSignal::nonFinite:
                {
                    const auto pick = random() % 8;
                    data[i] = pick == 0   ? std::numeric_limits<float>::quiet_NaN()
                              : pick == 1 ? std::numeric_limits<float>::infinity()
                              : pick == 2 ? -std::numeric_limits<float>::infinity()
                                          : unit(random);
                    break;
                }
                case StressSignal::count: break;
            }
        }
    }
}

// Sets the processor's buses to mono or stereo, as a host does before preparing it.
inline void setChannelLayout(juce::AudioProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    processor.setBusesLayout(layout);
}

// Host block sizes: the extremes (1 sample, the prepared maximum) often, odd sizes between.
inline int pickBlockSize(int maximum, std::mt19937_64& random)
{
    const auto kind = random() % 10;
    if (kind < 2)
        return maximum;
    if (kind < 4)
        return 1 + static_cast<int>(random() % static_cast<std::uint64_t>(std::min(maximum, 7)));
    const int size = 1 + static_cast<int>(random() % static_cast<std::uint64_t>(maximum));
    return std::min(size | 1, maximum); // mostly odd sizes
}
} // namespace corvane::testing

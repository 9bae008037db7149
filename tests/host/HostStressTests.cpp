// SPDX-License-Identifier: GPL-3.0-or-later
// The built VST3 bundle under a random host: rates, layouts and block sizes change between
// runs, every parameter is automated through the host's parameter queue (so the plug-in
// receives it in its process call, on the audio thread) and the input is hostile; states
// are restored in between. CORVANE_STRESS_SECONDS and CORVANE_STRESS_SEED as for the
// processor's own stress test.

#include "CorvaneBuildPaths.h"

#include "stress/StressSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <set>

namespace
{
// Scans the bundle with a temporary format object, then creates the first plug-in found through
// `formats`, which must already hold a VST3 format. Returns null when the scan finds nothing; a
// creation error is recorded without ending the test, so callers assert on the pointer.
std::unique_ptr<juce::AudioPluginInstance> loadBundle(juce::AudioPluginFormatManager& formats, double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile(found, CORVANE_VST3_BUNDLE_PATH);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = formats.createPluginInstance(*found[0], rate, block, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

// First parameter whose host-visible name matches exactly, or null.
juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(64) == name)
            return parameter;
    return nullptr;
}

TEST(HostedPluginStress, SurvivesRandomRatesBlocksAutomationAndInput)
{
    const auto seed = corvane::testing::stressSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (CORVANE_STRESS_SEED=" + std::to_string(seed) + " repeats the run)");
    std::mt19937_64 random(seed);
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    auto instance = loadBundle(formats, 48000.0, 512);
    ASSERT_NE(instance, nullptr);

    // The "Program" entry is left out, so random automation never selects a preset through it. The
    // 24 that remain are the range of the random index used below, hence the assertion on the
    // size.
    juce::Array<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : instance->getParameters())
        if (parameter->getName(64) != "Program")
            parameters.add(parameter);
    ASSERT_EQ(parameters.size(), 24);
    auto* type = parameterNamed(*instance, "Reverb Mode");
    ASSERT_NE(type, nullptr);

    // Taken before any automation, so restoring it in a later run returns the plug-in to its
    // initial settings.
    juce::MemoryBlock defaultState;
    instance->getStateInformation(defaultState);

    constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr int maximumBlocks[] = { 1, 17, 64, 441, 512, 4096, 8192 };
    const double totalSeconds = corvane::testing::stressAudioSeconds(2.0);
    const int runs = 6;
    long automated = 0, blocks = 0;
    std::set<int> blockSizes;
    juce::MidiBuffer midi;
    for (int run = 0; run < runs; ++run)
    {
        const double rate = rates[random() % std::size(rates)];
        const int maximumBlock = maximumBlocks[random() % std::size(maximumBlocks)];
        // The first run is always mono, so that layout is covered whatever the seed; later runs
        // draw one or two channels.
        const int channels = run == 0 ? 1 : 1 + static_cast<int>(random() % 2);
        // The channel layout may only change while the plug-in is not prepared, so release comes
        // first and prepareToPlay follows the new layout.
        instance->releaseResources();
        corvane::testing::setChannelLayout(*instance, channels);
        instance->prepareToPlay(rate, maximumBlock);
        if (random() % 2 == 0)
            instance->setStateInformation(defaultState.getData(), static_cast<int>(defaultState.getSize()));

        juce::AudioBuffer<float> buffer(channels, maximumBlock);
        // Each run gets an equal share of the audio: 2 s over 6 runs at 48 kHz is about 16000
        // samples. One-sample blocks need a process call per sample, so that run is cut to a
        // quarter, about 4000.
        const auto samples = static_cast<long>(totalSeconds / runs * rate * (maximumBlock < 8 ? 0.25 : 1.0));
        auto signal = corvane::testing::StressSignal::noise;
        for (long done = 0; done < samples;)
        {
            if (random() % 50 == 0)
                signal = static_cast<corvane::testing::StressSignal>(random() % static_cast<int>(corvane::testing::StressSignal::count));
            if (random() % 8 == 0)
            {
                parameters[static_cast<int>(random() % 24)]->setValueNotifyingHost(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
                ++automated;
            }
            // Gives 0, 1/3, 2/3 or 1, the normalised positions of four modes. These changes come
            // on top of the general automation, which picks the mode only once in 24 draws.
            if (random() % 16 == 0)
                type->setValueNotifyingHost(static_cast<float>(random() % 4) / 3.0f);

            // Clipped to what is left, so the run ends on exactly `samples`.
            const int n = static_cast<int>(std::min<long>(corvane::testing::pickBlockSize(maximumBlock, random), samples - done));
            // The last argument keeps the storage allocated for `maximumBlock` when the block fits
            // in it. Old contents are not preserved, which is fine because the whole block is
            // filled next.
            buffer.setSize(channels, n, false, false, true);
            corvane::testing::fillStressSignal(buffer, signal, 0.5f, random);
            instance->processBlock(buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = buffer.getSample(ch, i);
                    // Catches NaN and infinity as well as runaway feedback: 64 is about 36 dB
                    // above full scale. The assertion stops at the first bad sample, and the
                    // message holds the settings of that block.
                    ASSERT_TRUE(std::isfinite(y) && std::abs(y) < 64.0f)
                        << "output " << y << " in run " << run << " (" << rate << " Hz, " << channels << " channels, block " << n
                        << ", input " << corvane::testing::describe(signal) << ")";
                }
            blockSizes.insert(n);
            ++blocks;
            done += n;
            // Gives work posted to the message thread a chance to run between blocks. The count
            // carries on across runs.
            if (blocks % 64 == 0)
                corvane::testing::pumpMessages(1);
        }
    }
    std::cout << "[ coverage ] seed " << seed << ": " << totalSeconds << " s of audio through the bundle in " << blocks
              << " blocks of " << blockSizes.size() << " sizes, " << automated << " automated changes, " << runs << " prepares"
              << std::endl;
}

// Switching the reverb off by automation (which reaches the plug-in in its process call)
// engages its bypass once the message thread has run, and the host hears of it.
TEST(HostedPluginStress, AutomatedReverbSwitchEngagesTheBypass)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    auto instance = loadBundle(formats, 48000.0, 256);
    ASSERT_NE(instance, nullptr);
    auto* reverbOn = parameterNamed(*instance, "Reverb");
    auto* bypass = parameterNamed(*instance, "Bypass");
    ASSERT_TRUE(reverbOn != nullptr && bypass != nullptr);
    instance->prepareToPlay(48000.0, 256);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    reverbOn->setValueNotifyingHost(0.0f);
    // The switch needs both a process call to arrive and message time to take effect, so each
    // round gives it both. The loop ends as soon as the bypass is on, or after 100 rounds, when
    // the expectation below fails.
    for (int k = 0; k < 100 && bypass->getValue() < 0.5f; ++k)
    {
        buffer.clear();
        instance->processBlock(buffer, midi);
        corvane::testing::pumpMessages(10);
    }
    EXPECT_GE(bypass->getValue(), 0.5f);
}
} // namespace

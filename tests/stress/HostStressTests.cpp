// SPDX-License-Identifier: GPL-3.0-or-later
// The processor driven as a careless host and a busy user drive it at once: random
// automation of every parameter at random moments, random block sizes, sample rates and
// layouts, hostile input, type changes every few milliseconds, and preset loads and state
// restores from the message thread while another thread plays audio.
//
// CI plays a short run with a fixed seed. A long run by hand:
//   CORVANE_STRESS_SECONDS=1800 CORVANE_STRESS_SEED=random build/tests/corvane_stress_tests

#include "common/RealtimeCounters.h"

#include "analysis/DecayAnalysis.h"
#include "core/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "stress/StressSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace corvane
{
namespace
{
constexpr double stressRates[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr int stressMaximumBlocks[] = { 1, 7, 32, 33, 100, 441, 512, 1023, 2048, 4097, 8192 };

// Input is at most full scale and the output gain at most +12 dB: a stable reverb stays far
// below this; only a runaway loop reaches it.
constexpr float outputBound = 64.0f;

struct StressCoverage
{
    long blocks = 0;
    long parameterChanges = 0;
    long typeChanges = 0;
    long messageThreadActions = 0;
    long prepares = 0;
    double audioSeconds = 0.0;
    float loudestOutput = 0.0f;
    std::set<int> blockSizes;
    std::set<double> rates;
    std::set<int> layouts;

    std::string summary() const
    {
        std::ostringstream text;
        text << audioSeconds / 60.0 << " min of audio in " << blocks << " blocks (" << blockSizes.size()
             << " block sizes from " << *blockSizes.begin() << " to " << *blockSizes.rbegin() << "), "
             << rates.size() << " rates, " << layouts.size() << " layouts, " << prepares << " prepares, "
             << parameterChanges << " parameter changes on the audio thread (" << typeChanges << " type changes), "
             << messageThreadActions << " preset loads, state restores and knob turns on the message thread; "
             << "loudest output " << loudestOutput;
        return text.str();
    }
};

// What the audio thread of one segment saw; the first fault ends the segment.
struct AudioThreadReport
{
    std::string fault;
    long blocks = 0, parameterChanges = 0, typeChanges = 0;
    float loudestOutput = 0.0f;
    std::set<int> blockSizes;
};

// Blocking locks a parameter change takes on a thread other than the message thread when
// nothing of the program listens to the parameter: JUCE's own listener lists.
long locksOfJuceParameterListeners(CorvaneEffectsAudioProcessor& processor)
{
    auto* mix = processor.getParameterState().getParameter(ids::reverbMix);
    long locks = 0;
    std::thread([&] {
        locks = testing::countRealtime([&] { mix->setValueNotifyingHost(mix->getValue() > 0.5f ? 0.25f : 0.75f); }).locks;
    }).join();
    return locks;
}

// One segment of audio: blocks of random size with random automation between them and a
// type change every few milliseconds, every output sample checked.
AudioThreadReport playSegment(CorvaneEffectsAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int maximumBlock,
                              double rate, long samples, long allowedLocksPerChange, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    AudioThreadReport report;
    juce::MidiBuffer midi;
    const auto parameters = processor.getParameters();
    auto* type = processor.getParameterState().getParameter(ids::reverbType);
    const auto msToSamples = [rate](double ms) { return static_cast<long>(ms * 0.001 * rate); };

    auto signal = testing::StressSignal::noise;
    float dcLevel = 1.0f;
    long nextSignalChange = 0, nextAutomation = 0, nextTypeChange = 0;

    for (long done = 0; done < samples && report.fault.empty();)
    {
        if (done >= nextSignalChange)
        {
            signal = static_cast<testing::StressSignal>(random() % static_cast<int>(testing::StressSignal::count));
            dcLevel = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
            nextSignalChange = done + msToSamples(std::uniform_real_distribution<double>(5.0, 300.0)(random));
        }

        // Automation as JUCE's VST3 wrapper delivers it: setValueNotifyingHost on this thread.
        testing::RealtimeCounts automation;
        long changes = 0;
        while (done >= nextAutomation)
        {
            auto* parameter = parameters[static_cast<int>(random() % static_cast<std::uint64_t>(parameters.size()))];
            const auto extreme = random() % 5;
            const float value = extreme == 0 ? 0.0f : extreme == 1 ? 1.0f : std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
            const auto counts = testing::countRealtime([&] { parameter->setValueNotifyingHost(value); });
            automation.allocations += counts.allocations;
            automation.locks += counts.locks;
            ++changes;
            nextAutomation = done + msToSamples(std::exponential_distribution<double>(1.0 / 8.0)(random));
        }
        if (done >= nextTypeChange)
        {
            const float value = static_cast<float>(random() % 4) / 3.0f;
            const auto counts = testing::countRealtime([&] { type->setValueNotifyingHost(value); });
            automation.allocations += counts.allocations;
            automation.locks += counts.locks;
            ++changes;
            ++report.typeChanges;
            nextTypeChange = done + msToSamples(std::uniform_real_distribution<double>(2.0, 10.0)(random));
        }
        report.parameterChanges += changes;
        if (automation.allocations != 0 || automation.locks > changes * allowedLocksPerChange)
        {
            report.fault = "automation on the audio thread: " + std::to_string(automation.allocations) + " allocations, "
                           + std::to_string(automation.locks) + " locks for " + std::to_string(changes)
                           + " changes (JUCE's own listeners take " + std::to_string(allowedLocksPerChange) + " each)";
            break;
        }

        const int n = static_cast<int>(std::min<long>(testing::pickBlockSize(maximumBlock, random), samples - done));
        buffer.setSize(buffer.getNumChannels(), n, false, false, true);
        testing::fillStressSignal(buffer, signal, dcLevel, random);

        const auto counts = testing::countRealtime([&] { processor.processBlock(buffer, midi); });
        if (counts.allocations != 0 || counts.locks != 0)
            report.fault = "processBlock of " + std::to_string(n) + " samples: " + std::to_string(counts.allocations)
                           + " allocations, " + std::to_string(counts.locks) + " locks";

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample(ch, i);
                if (!std::isfinite(y) || std::abs(y) > outputBound)
                {
                    report.fault = "output " + std::to_string(y) + " at sample " + std::to_string(done + i) + " of the segment, input "
                                   + testing::describe(signal);
                    break;
                }
                report.loudestOutput = std::max(report.loudestOutput, std::abs(y));
            }

        report.blockSizes.insert(n);
        ++report.blocks;
        done += n;
    }
    return report;
}

// What a user or a host does on the message thread while audio plays.
class MessageThreadUser
{
public:
    MessageThreadUser(CorvaneEffectsAudioProcessor& p, std::uint64_t seed) : processor(p), random(seed)
    {
        auto& library = processor.getPresetLibrary();
        for (int k = 0; k < 3; ++k)
        {
            library.loadFactoryPreset(static_cast<int>(random() % library.getFactoryPresets().size()));
            turnAKnob();
            EXPECT_TRUE(library.savePreset("Stress " + juce::String(k)).wasOk());
            presetFiles.add(library.getCurrentUserPresetFile());
            saveState();
        }
    }

    void act()
    {
        auto& library = processor.getPresetLibrary();
        switch (random() % 7)
        {
            case 0: processor.setCurrentProgram(static_cast<int>(random() % static_cast<std::uint64_t>(processor.getNumPrograms()))); break;
            case 1: library.loadPresetFile(presetFiles[static_cast<int>(random() % static_cast<std::uint64_t>(presetFiles.size()))]); break;
            case 2: restore(states[random() % states.size()], false); break;
            case 3: restore(states[random() % states.size()], true); break;
            case 4: saveState(); break;
            case 5: turnAKnob(); break;
            default: (void) processor.getProgramName(processor.getCurrentProgram()); break;
        }
        ++actions;
    }

    long actions = 0;

private:
    void turnAKnob()
    {
        const auto parameters = processor.getParameters();
        auto* parameter = parameters[static_cast<int>(random() % static_cast<std::uint64_t>(parameters.size()))];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        parameter->endChangeGesture();
    }

    void saveState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        if (states.size() < 16)
            states.push_back(state);
        else
            states[random() % states.size()] = state;
    }

    // A stored state, or one damaged in transit: cut short or with bytes overwritten.
    void restore(const juce::MemoryBlock& state, bool damaged)
    {
        juce::MemoryBlock data(state);
        if (damaged)
        {
            if (random() % 2 == 0)
                data.setSize(random() % data.getSize());
            else
                for (int k = 0; k < 8; ++k)
                    data[random() % data.getSize()] = static_cast<char>(random());
        }
        processor.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
    }

    CorvaneEffectsAudioProcessor& processor;
    std::mt19937_64 random;
    juce::Array<juce::File> presetFiles;
    std::vector<juce::MemoryBlock> states;
};

// The impulse response of one type through a processor left in `state` after everything
// before; the engines first play silence until the last tail has died away.
std::vector<std::vector<float>> impulseResponse(CorvaneEffectsAudioProcessor& processor, const juce::MemoryBlock& state,
                                                double rate, double seconds)
{
    processor.setNonRealtime(true);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const int channels = processor.getTotalNumInputChannels();
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;

    const int quietBlocksNeeded = static_cast<int>(0.5 * rate / blockSize);
    for (int block = 0, quietBlocks = 0; quietBlocks < quietBlocksNeeded; ++block)
    {
        if (block * blockSize > 60.0 * rate)
        {
            ADD_FAILURE() << "the output never falls silent";
            break;
        }
        buffer.clear();
        processor.processBlock(buffer, midi);
        quietBlocks = buffer.getMagnitude(0, blockSize) < 1.0e-7f ? quietBlocks + 1 : 0;
    }

    std::vector<std::vector<float>> output(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(seconds * rate)));
    const int length = static_cast<int>(output[0].size());
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min(blockSize, length - start);
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        if (start == 0)
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample(ch, 0, 0.5f);
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            std::copy(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n, output[(size_t) ch].begin() + start);
    }
    processor.setNonRealtime(false);
    return output;
}

struct TailFigures
{
    double t20 = 0.0;
    double energy = 0.0;
};

TailFigures measureTail(const std::vector<std::vector<float>>& response, double rate)
{
    TailFigures figures;
    std::vector<double> energy(response[0].size(), 0.0);
    for (const auto& channel : response)
        for (size_t i = 0; i < channel.size(); ++i)
            energy[i] += static_cast<double>(channel[i]) * channel[i];
    for (double e : energy)
        figures.energy += e;
    const auto fit = analysis::fitDecay(analysis::schroederDecayDb(energy), rate, -5.0, -25.0);
    figures.t20 = fit.valid ? fit.decaySeconds : 0.0;
    return figures;
}

// Each type's settings as a fresh processor has them, with the mix at 100 %.
std::vector<juce::MemoryBlock> referenceStates()
{
    std::vector<juce::MemoryBlock> states;
    for (int type = 0; type < 4; ++type)
    {
        CorvaneEffectsAudioProcessor fresh;
        auto& parameters = fresh.getParameterState();
        for (const auto& [id, value] : { std::pair { ids::reverbType, static_cast<float>(type) }, std::pair { ids::reverbMix, 100.0f } })
        {
            auto* parameter = parameters.getParameter(id);
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        }
        states.emplace_back();
        fresh.getStateInformation(states.back());
    }
    return states;
}

TEST(HostStress, SurvivesRandomHostsInputsAndUsers)
{
    const auto seed = testing::stressSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (CORVANE_STRESS_SEED=" + std::to_string(seed) + " repeats the run)");
    const double totalSeconds = testing::stressAudioSeconds(6.0);
    const int segments = std::max(8, static_cast<int>(totalSeconds / 2.0));
    std::mt19937_64 random(seed);

    CorvaneEffectsAudioProcessor processor;
    MessageThreadUser user(processor, random());
    if (::testing::Test::HasFatalFailure())
        return;
    const long allowedLocksPerChange = locksOfJuceParameterListeners(processor);

    StressCoverage coverage;
    double rate = 48000.0;
    int channels = 2;
    for (int segment = 0; segment < segments; ++segment)
    {
        // The host stops, may change the layout, and prepares again.
        channels = segment < 2 ? 2 - segment : 1 + static_cast<int>(random() % 2);
        // The last segment plays at a common rate, where the impulse check below is cheap.
        rate = segment == 0 ? 48000.0 : segment == segments - 1 ? 44100.0 : stressRates[random() % std::size(stressRates)];
        const int maximumBlock = stressMaximumBlocks[random() % std::size(stressMaximumBlocks)];
        testing::setChannelLayout(processor, channels);
        processor.prepareToPlay(rate, maximumBlock);
        juce::AudioBuffer<float> buffer(channels, maximumBlock);
        // Blocks of a single sample cost the most per second of audio: their segments are shorter.
        const double seconds = totalSeconds / segments * (maximumBlock < 8 ? 0.25 : 1.0);
        const long samples = static_cast<long>(seconds * rate);

        std::atomic<bool> audioDone { false };
        AudioThreadReport report;
        const auto audioSeed = random();
        std::thread audio([&] {
            report = playSegment(processor, buffer, maximumBlock, rate, samples, allowedLocksPerChange, audioSeed);
            audioDone = true;
        });
        while (!audioDone)
        {
            user.act();
            testing::pumpMessages(1 + static_cast<int>(random() % 4));
        }
        audio.join();

        ASSERT_TRUE(report.fault.empty()) << "segment " << segment << " (" << channels << " channels, " << rate
                                          << " Hz, blocks up to " << maximumBlock << "): " << report.fault;
        coverage.blocks += report.blocks;
        coverage.parameterChanges += report.parameterChanges;
        coverage.typeChanges += report.typeChanges;
        coverage.loudestOutput = std::max(coverage.loudestOutput, report.loudestOutput);
        coverage.blockSizes.insert(report.blockSizes.begin(), report.blockSizes.end());
        coverage.rates.insert(rate);
        coverage.layouts.insert(channels);
        coverage.audioSeconds += static_cast<double>(samples) / rate;
        ++coverage.prepares;
        if (std::getenv("CORVANE_STRESS_SECONDS") != nullptr)
            std::cout << "[ segment  ] " << segment + 1 << " of " << segments << ": " << channels << " channels, " << rate
                      << " Hz, blocks up to " << maximumBlock << ", " << coverage.audioSeconds << " s of audio so far" << std::endl;
    }
    coverage.messageThreadActions = user.actions;
    RecordProperty("coverage", coverage.summary());
    std::cout << "[ coverage ] seed " << seed << ": " << coverage.summary() << std::endl;

    // No engine is left stuck: each type still answers an impulse with the tail a fresh
    // processor gives, at the last segment's rate and layout.
    const auto states = referenceStates();
    const double tailSeconds[] = { 1.5, 1.5, 2.5, 0.6 };
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
        CorvaneEffectsAudioProcessor fresh;
        testing::setChannelLayout(fresh, channels);
        fresh.prepareToPlay(rate, 512);
        const auto expected = measureTail(impulseResponse(fresh, states[(size_t) type], rate, tailSeconds[type]), rate);
        const auto stressed = measureTail(impulseResponse(processor, states[(size_t) type], rate, tailSeconds[type]), rate);
        ASSERT_GT(expected.t20, 0.0);
        EXPECT_NEAR(stressed.t20 / expected.t20, 1.0, 0.2) << "T20 " << stressed.t20 << " s, fresh " << expected.t20 << " s";
        EXPECT_NEAR(10.0 * std::log10(stressed.energy / expected.energy), 0.0, 3.0) << "tail energy against a fresh processor's";
    }
}

// A tail dying away into the subnormal range must not slow the engines down: blocks of
// silence after a loud burst cost about what blocks of noise cost. Timed in the same run,
// interleaved chunk by chunk with a twin processor playing noise, compared by the median of
// the per-chunk ratio, which a busy machine's pre-emptions leave alone (a subnormal stall
// costs ten times more). The upper quartile is printed: the room's blocks vary widely.
TEST(HostStress, SilenceAfterALoudTailCostsNoMoreThanNoise)
{
    constexpr double rate = 22050.0;
    constexpr int blockSize = 256;
    constexpr int blocksPerChunk = 8;
    const int chunks = static_cast<int>(8.0 * rate / (blockSize * blocksPerChunk)); // 8 s of tail
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE("type " + std::to_string(type));
        CorvaneEffectsAudioProcessor noisy, dying;
        for (auto* processor : { &noisy, &dying })
        {
            auto& state = processor->getParameterState();
            // Shortest decays and every setting that adds signal path, the mix at 100 %.
            for (const auto& [id, value] : { std::pair { ids::reverbType, static_cast<float>(type) }, std::pair { ids::reverbMix, 100.0f },
                                             std::pair { ids::reverbDecay, 0.0f }, std::pair { ids::hallDecay, 0.0f },
                                             std::pair { ids::roomDecay, 0.0f }, std::pair { ids::reverbWidth, 150.0f } })
            {
                auto* parameter = state.getParameter(id);
                parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
            }
            processor->prepareToPlay(rate, blockSize);
        }

        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        std::mt19937_64 random(static_cast<std::uint64_t>(type) + 1);
        for (int block = 0; block < static_cast<int>(0.5 * rate / blockSize); ++block)
            for (auto* processor : { &noisy, &dying })
            {
                testing::fillStressSignal(buffer, testing::StressSignal::noise, 0.0f, random);
                processor->processBlock(buffer, midi);
            }

        const auto timeChunk = [&](CorvaneEffectsAudioProcessor& processor, testing::StressSignal signal) {
            double seconds = 0.0;
            for (int block = 0; block < blocksPerChunk; ++block)
            {
                testing::fillStressSignal(buffer, signal, 0.0f, random);
                const auto start = std::chrono::steady_clock::now();
                processor.processBlock(buffer, midi);
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            return seconds;
        };
        std::vector<double> ratios;
        for (int chunk = 0; chunk < chunks; ++chunk)
        {
            const double noise = timeChunk(noisy, testing::StressSignal::noise);
            ratios.push_back(timeChunk(dying, testing::StressSignal::silence) / noise);
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        const double upperQuartile = ratios[ratios.size() * 3 / 4];
        std::cout << "[ timing   ] type " << type << ": silence after a loud tail / noise per chunk: median " << median
                  << ", upper quartile " << upperQuartile << std::endl;
        EXPECT_LT(median, 3.0);
    }
}

// A host automating the linked switches on its audio thread must not make the processor
// post to the message queue from there (a lock, and a write to a pipe): the change takes
// no more locks than JUCE's own listener lists take for a parameter nobody listens to.
TEST(HostStress, AutomationOnTheAudioThreadTakesNoLockOfTheProgram)
{
    CorvaneEffectsAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    if (!testing::canCountLocks())
        GTEST_SKIP() << "blocking locks are not counted in this build";
    const long juceLocks = locksOfJuceParameterListeners(processor);

    for (const char* id : { ids::reverbOn, ids::masterBypass, ids::reverbType, ids::reverbDecay })
    {
        auto* parameter = processor.getParameterState().getParameter(id);
        for (float value : { 0.0f, 1.0f })
        {
            testing::RealtimeCounts counts;
            std::thread([&] { counts = testing::countRealtime([&] { parameter->setValueNotifyingHost(value); }); }).join();
            EXPECT_EQ(counts.allocations, 0) << id << " to " << value;
            EXPECT_LE(counts.locks, juceLocks) << id << " to " << value;
        }
    }
}

// Switching the reverb off from the audio thread still engages the bypass (and back), once
// the message thread has run.
TEST(HostStress, LinkedSwitchesFollowAutomationFromTheAudioThread)
{
    CorvaneEffectsAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    auto* reverbOn = processor.getParameterState().getParameter(ids::reverbOn);
    auto* bypass = processor.getParameterState().getParameter(ids::masterBypass);

    const auto settle = [&](float expectedReverbOn, float expectedBypass) {
        for (int k = 0; k < 100 && (reverbOn->getValue() != expectedReverbOn || bypass->getValue() != expectedBypass); ++k)
            testing::pumpMessages(10);
    };

    std::thread([&] { reverbOn->setValueNotifyingHost(0.0f); }).join();
    settle(0.0f, 1.0f);
    EXPECT_EQ(bypass->getValue(), 1.0f);
    std::thread([&] { bypass->setValueNotifyingHost(0.0f); }).join();
    settle(1.0f, 0.0f);
    EXPECT_EQ(reverbOn->getValue(), 1.0f);
}
} // namespace
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/FuzzSupport.h"

#include "common/OfflineUpdateCheck.h"
#include "common/TemporaryHome.h"
#include "core/Parameters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvane::fuzz
{
namespace
{
// A function-local static exists before its first caller reads it. It names no folder until
// initialiseOnce() assigns one, which is why scratchFile() calls that first.
juce::File& scratchFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

void initialiseOnce()
{
    // The set-up runs as the initialiser of a static, so the language runs it once even when
    // threads arrive together, and the others wait until it is done.
    static const bool initialised = [] {
        // Kept for the life of the process (held here, so no leak checker counts it): JUCE
        // counts its initialisers, so a test program's own one stays in charge.
        static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused(juceInitialiser);
        // Static, so the home folder outlives this lambda. The scratch folder lies inside it and
        // must come after it.
        static const testing::TemporaryHome home;
        scratchFolder() = home.folder.getChildFile("fuzz-scratch");
        scratchFolder().createDirectory();
        test::installOfflineUpdateCheck();
        return true;
    }();
    juce::ignoreUnused(initialised);
}

CorvaneEffectsAudioProcessor& sharedProcessor()
{
    initialiseOnce();
    static auto* processor = [] {
        auto* made = new CorvaneEffectsAudioProcessor();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        // The layout must be set before prepareToPlay(), which takes its engine channel count from
        // the input bus.
        made->setBusesLayout(layout);
        made->prepareToPlay(48000.0, 512);
        return made;
    }();
    return *processor;
}

juce::File scratchFile(const char* name)
{
    initialiseOnce();
    return scratchFolder().getChildFile(name);
}

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void checkParameters(CorvaneEffectsAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float normalised = parameter->getValue();
        check(std::isfinite(normalised) && normalised >= 0.0f && normalised <= 1.0f,
              "a parameter holds a value outside 0 ... 1");
    }
    for (const char* id : reverbParameterIds())
    {
        // getValueSlot() returns null for an unknown id. These ids come from the list that
        // resolveValueSlots() enters, so the pointer can be read.
        const float real = processor.getValueSlot(id)->load();
        check(std::isfinite(real), "a parameter's real-world value is not finite");
    }
}

void checkProcessing(CorvaneEffectsAudioProcessor& processor)
{
    constexpr int blockSize = 64;
    juce::AudioBuffer<float> buffer(2, blockSize);
    // The fixed seed gives the same noise on each call, so it adds no chance of its own to a
    // failure. Samples run from 0.25 * (0 - 0.5) = -0.125 up to 0.125.
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(ch, i, 0.25f * (random.nextFloat() - 0.5f));

    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            check(std::isfinite(buffer.getSample(ch, i)) && std::abs(buffer.getSample(ch, i)) < 100.0f,
                  "the processor's output is not finite or out of bounds");
}
} // namespace corvane::fuzz

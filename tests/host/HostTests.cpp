// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the built VST3 bundle through JUCE's VST3 host and checks what a DAW sees.

#include "CorvaneBuildPaths.h"

#include "common/BusLayoutChecks.h"
#include "common/TemporaryHome.h"
#include "stress/StressSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>

namespace
{
// One row of the table below. `defaultText` is what the plug-in writes for the parameter's default
// value, so it depends on both the default and the text formatting.
struct ExpectedParameter
{
    const char* name;
    const char* label;
    const char* defaultText;
};

// Host order, names, labels and default texts of the 24 parameters.
const ExpectedParameter expectedParameters[] = {
    { "Reverb", "", "On" },
    { "Dwell", "", "5.0" },
    { "Decay", "", "2.00 s" },
    { "Reverb Tone", "", "5.0" },
    { "Reverb Mix", "%", "30" },
    { "Drip", "", "6.0" },
    { "Reverb Mode", "", "Hall" },
    { "Room Decay", "", "0.25 s" },
    { "Room Size", "", "5.0" },
    { "Pre-Delay", "ms", "20" },
    { "Hall Decay", "", "4.00 s" },
    { "Spring Low Cut", "", "100 Hz" },
    { "Plate Low Cut", "", "100 Hz" },
    { "Hall Low Cut", "", "100 Hz" },
    { "Room Low Cut", "", "100 Hz" },
    { "Reverb High Cut", "", "8.00 kHz" },
    { "Density", "", "7.0" },
    { "Spring Pre-Delay", "ms", "0" },
    { "Reverb Duck", "dB", "0.0" },
    { "Reverb Mod Amount", "%", "0" },
    { "Reverb Mod Speed", "%", "50" },
    { "Reverb Width", "%", "100" },
    { "Output", "dB", "0.0" },
    { "Bypass", "", "Off" },
};

// Each test loads its own plug-in instances; only the format manager is shared. A suite derived
// from this fixture runs the same suite set-up and tear-down again for itself.
class HostedPlugin : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        formats = std::make_unique<juce::AudioPluginFormatManager>();
        formats->addFormat(new juce::VST3PluginFormat());
    }

    // Freed here and not with the other static objects, whose destruction comes after main has
    // shut JUCE down.
    static void TearDownTestSuite() { formats.reset(); }

    static juce::OwnedArray<juce::PluginDescription> scan()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile(found, CORVANE_VST3_BUNDLE_PATH);
        return found;
    }

    // A new instance of the first plug-in in the bundle, or null when the scan finds none. A
    // creation error is recorded but does not stop the test, so each caller asserts on the pointer
    // before using it.
    static std::unique_ptr<juce::AudioPluginInstance> load(double sampleRate = 48000.0, int blockSize = 512)
    {
        auto found = scan();
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = formats->createPluginInstance(*found[0], sampleRate, blockSize, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        return instance;
    }

    // The plug-in's own parameters; the program list the wrapper adds for hosts is skipped.
    static juce::Array<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        // Meta parameters are dropped except for the bypass, and "Program" is dropped by name in
        // case it is not marked as meta. The host's order is kept, so an index here matches the
        // row in `expectedParameters` and the same index in another instance.
        for (auto* parameter : instance.getParameters())
            if (!parameter->isMetaParameter() || parameter->getName(64) == "Bypass")
                if (parameter->getName(64) != "Program")
                    result.add(parameter);
        return result;
    }

    // Looks only among the plug-in's own parameters, so "Program" is never found. Returns null for
    // an unknown name.
    static juce::AudioProcessorParameter* byName(juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : ownParameters(instance))
            if (parameter->getName(64) == name)
                return parameter;
        return nullptr;
    }

    static inline std::unique_ptr<juce::AudioPluginFormatManager> formats;
};

TEST_F(HostedPlugin, ScanListsOneEffectWithTheProductIdentity)
{
    const auto found = scan();
    ASSERT_EQ(found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ(d.name, "Corvane Reverb");
    EXPECT_EQ(d.manufacturerName, "Corvane DSP");
    EXPECT_EQ(d.version, "1.2.0");
    EXPECT_EQ(d.category, "Fx");
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);
}

TEST_F(HostedPlugin, ListsTheParametersInOrderWithNamesLabelsAndDefaults)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    const auto parameters = ownParameters(*instance);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(parameters.size(), static_cast<int>(std::size(expectedParameters)));
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = parameters[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(p->getName(64), expected.name);
        EXPECT_EQ(p->getLabel(), expected.label);
        // Formats the default value and not the current one, so this checks the declared default
        // whatever the parameter is set to.
        EXPECT_EQ(p->getText(p->getDefaultValue(), 64), expected.defaultText);
        EXPECT_TRUE(p->isAutomatable());
    }
}

TEST_F(HostedPlugin, ValueTextsReadInTheParametersUnits)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    struct Case
    {
        const char* name;
        float normalised;
        const char* text;
    };
    // Mostly the ends of the ranges, where a wrong scale or limit shows at once. The cuts read
    // "Off" at their open end, which is 0 for the low cut and 1 for the high cut. The low cut also
    // covers the change of unit, with 50 Hz at 0.2 and 1.00 kHz at 1.
    const Case cases[] = {
        { "Decay", 1.0f, "6.00 s" },           { "Decay", 0.0f, "0.50 s" },
        { "Spring Low Cut", 0.0f, "Off" },      { "Spring Low Cut", 1.0f, "1.00 kHz" },
        { "Spring Low Cut", 0.2f, "50 Hz" },    { "Reverb High Cut", 1.0f, "Off" },
        { "Reverb High Cut", 0.0f, "1.50 kHz" }, { "Reverb Mode", 0.0f, "Spring" },
        { "Reverb Mode", 1.0f, "Room" },        { "Output", 0.0f, "-12.0" },
        { "Hall Decay", 1.0f, "10.00 s" },     { "Bypass", 1.0f, "On" },
    };
    for (const auto& c : cases)
    {
        // Several names occur twice, so the trace carries the value too.
        SCOPED_TRACE(juce::String(c.name) + " at " + juce::String(c.normalised));
        auto* p = byName(*instance, c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getText(c.normalised, 64), c.text);
    }
}

TEST_F(HostedPlugin, AcceptsMonoAndStereoOnly)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance->getMainBusNumOutputChannels(), 2);

    corvane::testing::expectOnlyMatchingMonoOrStereoLayouts(*instance);
}

TEST_F(HostedPlugin, ReportsNoLatencyATwelveSecondTailAndItsBypassParameter)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 512);
    EXPECT_EQ(instance->getLatencySamples(), 0);
    EXPECT_NEAR(instance->getTailLengthSeconds(), 12.0, 1e-3);
    EXPECT_FALSE(instance->acceptsMidi());
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getName(64), "Bypass");
    instance->releaseResources();
}

TEST_F(HostedPlugin, StateSavedByOneInstanceRestoresIntoAnother)
{
    // Both exist before anything is changed, so the second still holds its defaults when it
    // receives the state.
    auto first = load();
    auto second = load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // Values away from the defaults, since a parameter left at its default would match even if the
    // state were ignored. "Reverb Mode" at 0 is Spring, where the default is Hall.
    const std::map<juce::String, float> changes = {
        { "Dwell", 0.73f }, { "Reverb Mode", 0.0f }, { "Decay", 0.9f },       { "Reverb Mix", 0.55f },
        { "Spring Low Cut", 0.31f }, { "Reverb High Cut", 0.42f }, { "Reverb Duck", 0.25f }, { "Output", 0.8f },
    };
    for (const auto& [name, value] : changes)
        byName(*first, name)->setValueNotifyingHost(value);

    juce::MemoryBlock chunk;
    first->getStateInformation(chunk);
    // JUCE puts eight bytes, a marker and a length, in front of XML stored as binary, so a chunk
    // of that size or less would hold no state.
    ASSERT_GT(chunk.getSize(), 8u);
    second->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));

    const auto a = ownParameters(*first);
    const auto b = ownParameters(*second);
    ASSERT_EQ(a.size(), b.size());
    // Compares all parameters and not only the changed ones, so a restore that disturbs another
    // value fails as well.
    for (int i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE(a[i]->getName(64));
        EXPECT_NEAR(b[i]->getValue(), a[i]->getValue(), 1e-6f);
    }
    EXPECT_EQ(byName(*second, "Reverb Mode")->getCurrentValueAsText(), "Spring");
}

TEST_F(HostedPlugin, ProcessesAudioInStereoAndMono)
{
    // A new instance for each layout, so nothing carries over from the stereo pass into the mono
    // one.
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE(channels);
        auto instance = load();
        ASSERT_NE(instance, nullptr);
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        // Set before prepareToPlay, which prepares the plug-in for the layout in force.
        ASSERT_TRUE(instance->setBusesLayout(layout));
        instance->prepareToPlay(44100.0, 256);

        juce::AudioBuffer<float> buffer(channels, 256);
        juce::MidiBuffer midi;
        // A single full-scale sample followed by silence: 50 blocks of 256 are 12800 samples,
        // about 0.29 s at 44.1 kHz. The buffer is rewritten for every block because processBlock
        // leaves its output in it, which would otherwise be fed back as input.
        for (int block = 0; block < 50; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, block == 0 && i == 0 ? 1.0f : 0.0f);
            instance->processBlock(buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
        }
        instance->releaseResources();
    }
}
// The plug-in's own state inside the host's chunk (JUCE's VST3 host keeps it in base64
// under "IComponent").
std::unique_ptr<juce::XmlElement> pluginState(juce::AudioPluginInstance& instance)
{
    // Unwraps two layers: the host's chunk is XML in JUCE's binary form, and the text of its
    // "IComponent" child decodes to a second chunk of the same form, the plug-in's own. Returns
    // null when a layer is absent or does not decode.
    juce::MemoryBlock hostChunk;
    instance.getStateInformation(hostChunk);
    const auto host = juce::AudioProcessor::getXmlFromBinary(hostChunk.getData(), static_cast<int>(hostChunk.getSize()));
    auto* component = host != nullptr ? host->getChildByName("IComponent") : nullptr;
    juce::MemoryBlock chunk;
    if (component == nullptr || !chunk.fromBase64Encoding(component->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(chunk.getData(), static_cast<int>(chunk.getSize()));
}

// The reverse of pluginState. The instance's current host chunk serves as the frame and only the
// "IComponent" text is replaced, so whatever else the host stores there goes back unchanged.
// Returns void because GoogleTest's ASSERT macros need that.
void setPluginState(juce::AudioPluginInstance& instance, const juce::XmlElement& state)
{
    juce::MemoryBlock hostChunk;
    instance.getStateInformation(hostChunk);
    auto host = juce::AudioProcessor::getXmlFromBinary(hostChunk.getData(), static_cast<int>(hostChunk.getSize()));
    ASSERT_NE(host, nullptr);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(state, chunk);
    auto* component = host->getChildByName("IComponent");
    ASSERT_NE(component, nullptr);
    // addTextElement appends, so without this the new base64 text would follow the old one.
    component->deleteAllTextElements();
    component->addTextElement(chunk.toBase64Encoding());
    hostChunk.reset();
    juce::AudioProcessor::copyXmlToBinary(*host, hostChunk);
    instance.setStateInformation(hostChunk.getData(), static_cast<int>(hostChunk.getSize()));
}

TEST_F(HostedPlugin, ProgramsAreTheTwelveFactoryPresets)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    const char* names[] = { "Default",    "Surf Spring", "Tight Spring", "Vocal Plate",  "Bright Plate", "Drum Plate",
                            "Big Hall",   "Dark Hall",   "Small Hall",   "Ambient Hall", "Ducked Plate", "Lush Hall" };
    ASSERT_EQ(instance->getNumPrograms(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(instance->getProgramName(i), names[i]);
    EXPECT_EQ(instance->getCurrentProgram(), 0);

    // Counted from 0, so 6 is "Big Hall" in the list above.
    instance->setCurrentProgram(6);
    EXPECT_EQ(instance->getCurrentProgram(), 6);
    // The plug-in's own values, as its state holds them.
    const auto state = pluginState(*instance);
    ASSERT_NE(state, nullptr);
    // These are in the plug-in's own units, such as 4.5 for "hallDecay", and not the 0 to 1 values
    // the host sees. The comparison is exact to within rounding, so a value that had been through
    // a float on the way could fail.
    const std::pair<const char*, double> expected[] = {
        { "reverbType", 2.0 }, { "hallDecay", 4.5 }, { "platePreDelay", 30.0 }, { "reverbMix", 30.0 }, { "reverbDwell", 5.0 },
    };
    for (const auto& [id, value] : expected)
    {
        const auto* param = state->getChildByAttribute("id", id);
        ASSERT_NE(param, nullptr) << id;
        EXPECT_DOUBLE_EQ(param->getDoubleAttribute("value"), value) << id;
    }
    EXPECT_EQ(state->getStringAttribute("preset"), "Big Hall");
}

TEST_F(HostedPlugin, ProjectReopensOnTheSamePresetModifiedWithTheSameLocks)
{
    auto first = load();
    ASSERT_NE(first, nullptr);
    // The editor's mix padlock lives in the state; lock the mix the way a project would.
    auto locked = pluginState(*first);
    ASSERT_NE(locked, nullptr);
    locked->setAttribute("locked", "reverbMix");
    setPluginState(*first, *locked);

    // Selected before Dwell is moved: the change has to come after the preset is chosen for the
    // state to hold "Vocal Plate" as modified.
    first->setCurrentProgram(3);
    byName(*first, "Dwell")->setValueNotifyingHost(0.9f);
    juce::MemoryBlock project;
    first->getStateInformation(project);

    auto reopened = load();
    ASSERT_NE(reopened, nullptr);
    reopened->setStateInformation(project.getData(), static_cast<int>(project.getSize()));
    const auto state = pluginState(*reopened);
    ASSERT_NE(state, nullptr);
    // Program 3 by name, together with the modified mark, the lock and the two parameter values:
    // the project must bring back all of them, not only the sound.
    EXPECT_EQ(state->getStringAttribute("preset"), "Vocal Plate");
    EXPECT_EQ(state->getStringAttribute("presetModified"), "1");
    EXPECT_EQ(state->getStringAttribute("locked"), "reverbMix");
    EXPECT_EQ(byName(*reopened, "Reverb Mode")->getCurrentValueAsText(), "Plate");
    EXPECT_NEAR(byName(*reopened, "Dwell")->getValue(), 0.9f, 1e-6f);
}
// A full parameter set loaded through the host interface after the host had set every
// parameter to a value off its grid: each parameter must report the loaded value, also where
// the host's value rounds onto it (pluginval's state-restoration test fails on exactly that).
enum class FullSetLoad
{
    stateChunk,     // the host restores a project
    hostPresetFile, // the host loads its own preset file (.vstpreset)
    factoryProgram, // the host selects a program
};

// The seed fixes both the program that is loaded and the random values set before it, so a failing
// case repeats exactly.
struct FullSetLoadCase
{
    FullSetLoad load;
    juce::int64 seed;
};

// Becomes part of a test name, where GoogleTest allows no spaces or punctuation. The empty string
// is only for a value outside the enumeration.
std::string nameOf(FullSetLoad load)
{
    switch (load)
    {
        case FullSetLoad::stateChunk: return "StateChunk";
        case FullSetLoad::hostPresetFile: return "HostPresetFile";
        case FullSetLoad::factoryProgram: return "FactoryProgram";
    }
    return {};
}

// Runs `use` with the VST3 side of a hosted instance, through which a DAW reads and loads
// its own preset files (.vstpreset).
void withVst3Client(juce::AudioPluginInstance& instance,
                    const std::function<void(const juce::ExtensionsVisitor::VST3Client&)>& use)
{
    // JUCE calls visitVST3Client only for a VST3 instance and the base class version does nothing,
    // so `use` may never run. Callers therefore check its result afterwards. `useClient` is a
    // reference, which is enough because the visitor lives no longer than this call.
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor(decltype(use) f) : useClient(f) {}
        void visitVST3Client(const VST3Client& client) override { useClient(client); }
        decltype(use) useClient;
    } visitor(use);
    instance.getExtensions(visitor);
}

class HostedFullSetLoad : public HostedPlugin, public ::testing::WithParamInterface<FullSetLoadCase>
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    // A few blocks of playback and message-loop time: a plug-in called from a thread other
    // than its own message thread reports parameter changes through its process call.
    static void settle(juce::AudioPluginInstance& instance)
    {
        // Audio and message time alternate, so a change that a process call passes to the message
        // thread, or the other way round, has further rounds in which to arrive. The input is
        // silence because only parameter values matter here.
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            instance.processBlock(buffer, midi);
            corvane::testing::pumpMessages(30);
        }
    }

    // What the host reads after saving and restoring the instance's state, which makes it
    // re-read every parameter from the plug-in.
    static std::vector<float> valuesAfterReload(juce::AudioPluginInstance& instance)
    {
        // Pending changes have to arrive before the state is saved, or the saved state would lack
        // them; the second settle lets the restored values reach the host. The result follows the
        // order of ownParameters, so it can be compared by index.
        settle(instance);
        juce::MemoryBlock state;
        instance.getStateInformation(state);
        instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        settle(instance);
        std::vector<float> values;
        for (auto* parameter : ownParameters(instance))
            values.push_back(parameter->getValue());
        return values;
    }

    // A random normalised value off the parameter's grid. Where `nearExpected` holds it lies
    // within half a step of `expected` (for a parameter the host sees as continuous, within
    // 0.001, less than half of any of the plug-in's own steps), so it rounds onto it.
    static float offGridValue(const juce::AudioProcessorParameter& parameter, float expected, bool nearExpected,
                              juce::Random& random)
    {
        const int numSteps = parameter.getNumSteps();
        // A count of one or less has no spacing between steps, and JUCE's default count stands for
        // no steps at all. Treating both as continuous also avoids dividing by zero below.
        const bool continuous = numSteps <= 1 || numSteps >= juce::AudioProcessor::getDefaultNumParameterSteps();
        // Steps are 1 / (numSteps - 1) apart: with 4 steps the grid is 0, 1/3, 2/3, 1 and half a
        // step is 1/6.
        const double halfStep = continuous ? 0.001 : 0.5 / (numSteps - 1);
        double centre = expected;
        // Without `nearExpected` the centre is any grid point, which may by chance be the expected
        // one.
        if (!nearExpected)
            centre = continuous ? random.nextDouble() : random.nextInt(numSteps) / static_cast<double>(numSteps - 1);
        // Between 10 and 90 percent of half a step, so the value is neither on the grid nor at the
        // midpoint, where rounding could go either way. With 4 steps that is about 0.017 to 0.15.
        double offset = halfStep * (0.1 + 0.8 * random.nextDouble());
        // Keeps the result within 0 to 1. At centre 1 the offset has to point down, at centre 0 it
        // has to stay up, and in between a coin decides. With 4 steps and an offset of 0.1, centre
        // 1 gives 0.9 and centre 0 gives 0.1.
        if (centre + offset > 1.0 || (centre - offset >= 0.0 && random.nextBool()))
            offset = -offset;
        return static_cast<float>(centre + offset);
    }
};

TEST_P(HostedFullSetLoad, EveryParameterReportsTheLoadedValue)
{
    const auto [kind, seed] = GetParam();
    juce::Random random(seed);
    // Gives 1 to 11, so the default program 0 is never the one loaded. Seed 17 leaves 6 and picks
    // program 7; seed 2026 leaves 2 and picks program 3.
    const int program = 1 + static_cast<int>(seed % 11);

    auto instance = load();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(sampleRate, blockSize);
    const auto parameters = ownParameters(*instance);

    // The set to load and the values the host must read afterwards: those the host reads
    // once it has re-read every parameter (as after restoring a state) with the program
    // selected, in a fresh instance for the program's case.
    std::vector<float> expected;
    juce::MemoryBlock chunk, presetFile;
    if (kind == FullSetLoad::factoryProgram)
    {
        // The values come from a second instance, so the one under test has not selected this
        // program before the step being tested.
        auto fresh = load();
        ASSERT_NE(fresh, nullptr);
        fresh->prepareToPlay(sampleRate, blockSize);
        fresh->setCurrentProgram(program);
        expected = valuesAfterReload(*fresh);
        fresh->releaseResources();
    }
    else
    {
        instance->setCurrentProgram(program);
        expected = valuesAfterReload(*instance);
        // Saved after the values were read, so the chunk and the preset file hold the very set
        // that `expected` describes.
        instance->getStateInformation(chunk);
        withVst3Client(*instance, [&](const auto& client) { presetFile = client.getPreset(); });
        ASSERT_GT(presetFile.getSize(), 0u);
    }

    // About half of the values round onto the expected ones and the rest are centred on a random
    // point. In the first group a host that compares only rounded values could miss the change
    // when the set is loaded.
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost(
            offGridValue(*parameters[i], expected[static_cast<size_t>(i)], random.nextBool(), random));
    // The off-grid values must have reached the plug-in before the load, or they could arrive
    // after it and overwrite the loaded set.
    settle(*instance);

    switch (kind)
    {
        case FullSetLoad::stateChunk:
            instance->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
            break;
        case FullSetLoad::hostPresetFile:
        {
            bool loaded = false;
            withVst3Client(*instance, [&](const auto& client) { loaded = client.setPreset(presetFile); });
            // Also fails when the visitor never ran, since `loaded` starts false.
            ASSERT_TRUE(loaded);
            break;
        }
        case FullSetLoad::factoryProgram:
            instance->setCurrentProgram(program);
            break;
    }
    settle(*instance);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto name = parameters[i]->getName(64);
        // A program leaves the host's bypass as it is.
        if (kind == FullSetLoad::factoryProgram && name == "Bypass")
            continue;
        // The tolerance is far below the smallest offset used above, 0.0001, so a value that kept
        // its off-grid setting fails.
        EXPECT_NEAR(parameters[i]->getValue(), expected[static_cast<size_t>(i)], 1e-6f)
            << name << " after loading program " << program;
    }
    instance->releaseResources();
}

// 0x6ef29f1 is the seed pluginval 1.0.3 failed with every time.
const FullSetLoadCase fullSetLoadCases[] = {
    { FullSetLoad::stateChunk, 0x6ef29f1 },     { FullSetLoad::stateChunk, 17 },     { FullSetLoad::stateChunk, 2026 },
    { FullSetLoad::hostPresetFile, 0x6ef29f1 }, { FullSetLoad::hostPresetFile, 17 }, { FullSetLoad::hostPresetFile, 2026 },
    { FullSetLoad::factoryProgram, 0x6ef29f1 }, { FullSetLoad::factoryProgram, 17 }, { FullSetLoad::factoryProgram, 2026 },
};

// Gives names such as "StateChunkSeed17". GoogleTest needs them to be unique, so a load and seed
// pair may appear only once in the table.
std::string caseName(const ::testing::TestParamInfo<FullSetLoadCase>& param)
{
    return nameOf(param.param.load) + "Seed" + std::to_string(param.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Loads, HostedFullSetLoad, ::testing::ValuesIn(fullSetLoadCases), caseName);
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Hosting plug-ins needs JUCE's message manager, which this sets up on the main thread. It is
    // declared before `home`, so it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    // Created before the first test runs and kept until the last has finished, so every instance
    // the tests load lives within its lifetime.
    const corvane::testing::TemporaryHome home;
    return RUN_ALL_TESTS();
}

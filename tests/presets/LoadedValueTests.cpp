// SPDX-License-Identifier: GPL-3.0-or-later
// What the host holds of every parameter after a full parameter set was loaded over values
// the host had set off the parameters' grids, and the modified mark such values leave.

#include "PresetTestSupport.h"

#include <string>
#include <vector>

namespace corvane
{
namespace
{
using testing::PresetFixture;

// The host's copy of every parameter value, as a VST3 host keeps it: what it set itself,
// then whatever the plug-in reports. Values the host sets are not echoed back to it.
class HostCopy : public juce::AudioProcessorListener
{
public:
    explicit HostCopy(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            values.push_back(parameter->getValue());
        processor.addListener(this);
    }
    ~HostCopy() override { processor.removeListener(this); }

    void hostSets(int index, float normalised)
    {
        values[static_cast<size_t>(index)] = normalised;
        settingFromHost = true;
        processor.getParameters()[index]->setValueNotifyingHost(normalised);
        settingFromHost = false;
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised) override
    {
        if (!settingFromHost)
            values[static_cast<size_t>(index)] = normalised;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<float> values;

private:
    juce::AudioProcessor& processor;
    bool settingFromHost = false;
};

enum class Load
{
    stateChunk,
    ownPresetFile,
    factoryPreset,
};

struct LoadCase
{
    Load load;
    juce::int64 seed;
};

class LoadedValues : public PresetFixture, public ::testing::WithParamInterface<LoadCase>
{
protected:
    juce::AudioProcessor& processor() { return harness->processor; }

    std::vector<float> reportedValues()
    {
        std::vector<float> values;
        for (auto* parameter : processor().getParameters())
            values.push_back(parameter->getValue());
        return values;
    }

    // A value off the parameter's grid that rounds onto `expected` (half the time) or onto a
    // random step.
    static float offGridValue(const juce::RangedAudioParameter& parameter, float expected, juce::Random& random)
    {
        const auto& range = parameter.getNormalisableRange();
        const bool nearExpected = random.nextBool();
        if (range.interval <= 0.0f)
            return nearExpected ? expected : random.nextFloat();
        const float real = nearExpected ? parameter.convertFrom0to1(expected)
                                        : parameter.convertFrom0to1(random.nextFloat());
        const float step = range.interval * (random.nextBool() ? 0.3f : -0.3f);
        const float offGrid = juce::jlimit(range.start, range.end, real + step) == real + step ? real + step : real - step;
        return range.convertTo0to1(offGrid);
    }
};

TEST_P(LoadedValues, HostAndParameterHoldTheLoadedSetAndThePresetIsUnmodified)
{
    const auto [load, seed] = GetParam();
    juce::Random random(seed);
    const int preset = 1 + static_cast<int>(seed % 11);

    library().loadFactoryPreset(preset);
    const auto expected = reportedValues();
    juce::MemoryBlock chunk;
    processor().getStateInformation(chunk);
    ASSERT_TRUE(library().savePreset("Saved").wasOk());
    const auto file = presetFolder("Reverb").getChildFile("Saved.corvane-preset");

    HostCopy host(processor());
    const auto parameters = processor().getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        host.hostSets(i, offGridValue(*dynamic_cast<juce::RangedAudioParameter*>(parameters[i]),
                                      expected[static_cast<size_t>(i)], random));

    switch (load)
    {
        case Load::stateChunk: processor().setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize())); break;
        case Load::ownPresetFile: ASSERT_TRUE(library().loadPresetFile(file)); break;
        case Load::factoryPreset: library().loadFactoryPreset(preset); break;
    }

    const auto reported = reportedValues();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameters[i])->getParameterID();
        // Preset files and factory presets leave the bypass as it is.
        if (load != Load::stateChunk && id == ids::masterBypass)
            continue;
        EXPECT_NEAR(reported[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-6f) << id;
        EXPECT_NEAR(host.values[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-6f) << id << " (host)";
    }
    EXPECT_FALSE(library().isPresetModified());
}

const LoadCase loadCases[] = {
    { Load::stateChunk, 0x6ef29f1 },    { Load::stateChunk, 5 },    { Load::ownPresetFile, 0x6ef29f1 },
    { Load::ownPresetFile, 5 },         { Load::factoryPreset, 0x6ef29f1 }, { Load::factoryPreset, 5 },
};

std::string caseName(const ::testing::TestParamInfo<LoadCase>& param)
{
    const char* names[] = { "StateChunk", "OwnPresetFile", "FactoryPreset" };
    return names[static_cast<int>(param.param.load)] + std::string("Seed") + std::to_string(param.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Loads, LoadedValues, ::testing::ValuesIn(loadCases), caseName);

// A switch, the mode or a stepped control set by the host between two of its steps stands
// at the step it rounds to: a preset whose values it keeps stays unmodified.
TEST_F(PresetFixture, HostValuesThatRoundOntoThePresetKeepItUnmodified)
{
    library().loadFactoryPreset(3);
    for (const char* id : { ids::reverbOn, ids::reverbType, ids::reverbDwell })
    {
        auto* parameter = harness->processor.getParameterState().getParameter(id);
        const float onGrid = parameter->getValue();
        const float halfStep = 0.4f * parameter->getNormalisableRange().interval
                               / (parameter->getNormalisableRange().end - parameter->getNormalisableRange().start);
        parameter->setValueNotifyingHost(onGrid > 0.5f ? onGrid - halfStep : onGrid + halfStep);
        EXPECT_FALSE(library().isPresetModified()) << id;
    }
}
} // namespace
} // namespace corvane

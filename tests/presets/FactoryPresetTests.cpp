// SPDX-License-Identifier: GPL-3.0-or-later
// The factory list, the host's program list built on it, and the preset identity in the
// host state.

#include "PresetTestSupport.h"
#include "presets/FactoryPresets.h"

#include <future>

namespace corvane
{
namespace
{
using testing::PresetFixture;

// One row of the reference list. A row names just the parameters its preset sets, in the order the
// preset holds them; a parameter left out is expected at its default, which is why "Default" has
// an empty list.
struct ExpectedPreset
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

const std::vector<ExpectedPreset>& expectedFactoryList()
{
    // Built on the first call and kept for the whole run, so tests can hold references to its
    // rows.
    static const std::vector<ExpectedPreset> list = {
        { "Default", {} },
        { "Surf Spring", { { "reverbOn", 1 }, { "reverbType", 0 }, { "reverbDwell", 7 }, { "reverbDecay", 4 },
                           { "reverbDrip", 8 }, { "reverbMix", 40 }, { "reverbTone", 6 } } },
        { "Tight Spring", { { "reverbOn", 1 }, { "reverbType", 0 }, { "reverbDwell", 4 }, { "reverbDecay", 1 },
                            { "reverbDrip", 4 }, { "reverbMix", 25 } } },
        { "Vocal Plate", { { "reverbOn", 1 }, { "reverbType", 1 }, { "reverbDecay", 3.5f }, { "platePreDelay", 40 },
                           { "reverbMix", 25 }, { "reverbTone", 6 }, { "plateLowCut", 220 } } },
        { "Bright Plate", { { "reverbOn", 1 }, { "reverbType", 1 }, { "reverbDecay", 4 }, { "platePreDelay", 20 },
                            { "reverbMix", 25 }, { "reverbTone", 8.5f } } },
        { "Drum Plate", { { "reverbOn", 1 }, { "reverbType", 1 }, { "reverbDecay", 2 }, { "platePreDelay", 10 },
                          { "reverbMix", 22 }, { "plateLowCut", 300 }, { "reverbTone", 7 } } },
        { "Big Hall", { { "reverbOn", 1 }, { "reverbType", 2 }, { "hallDecay", 4.5f }, { "platePreDelay", 30 },
                        { "reverbMix", 30 } } },
        { "Dark Hall", { { "reverbOn", 1 }, { "reverbType", 2 }, { "hallDecay", 4 }, { "platePreDelay", 20 },
                         { "reverbMix", 28 }, { "reverbTone", 2 } } },
        { "Small Hall", { { "reverbOn", 1 }, { "reverbType", 2 }, { "hallDecay", 1 }, { "platePreDelay", 10 },
                          { "reverbMix", 22 } } },
        { "Ambient Hall", { { "reverbOn", 1 }, { "reverbType", 2 }, { "hallDecay", 6 }, { "platePreDelay", 60 },
                            { "reverbMix", 35 }, { "hallLowCut", 200 }, { "reverbHighCut", 8000 } } },
        { "Ducked Plate", { { "reverbOn", 1 }, { "reverbType", 1 }, { "reverbDecay", 4 }, { "platePreDelay", 30 },
                            { "reverbMix", 35 }, { "reverbDuck", -28 } } },
        { "Lush Hall", { { "reverbOn", 1 }, { "reverbType", 2 }, { "hallDecay", 5 }, { "platePreDelay", 40 },
                         { "reverbMix", 30 }, { "reverbMod", 70 }, { "reverbWidth", 140 } } },
    };
    return list;
}

TEST(FactoryPresets, AreTheTwelveOfTheListInOrderWithTheirValuesInOrder)
{
    const auto list = presets::createFactoryPresets();
    const auto& expected = expectedFactoryList();
    // Asserted rather than expected, because the loop uses one index for both lists and a longer
    // list would read past the end of the reference. The size check on the values below guards the
    // inner loop in the same way.
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list[i].name, expected[i].name);
        EXPECT_TRUE(list[i].description.isEmpty());
        EXPECT_TRUE(list[i].alias.isEmpty());
        ASSERT_EQ(list[i].values.size(), expected[i].values.size());
        for (size_t v = 0; v < list[i].values.size(); ++v)
        {
            EXPECT_EQ(list[i].values[v].first, expected[i].values[v].first);
            // Exact comparison works here because fractions such as 3.5 and 8.5 have exact float
            // values and no parameter range has converted them yet.
            EXPECT_EQ(list[i].values[v].second, expected[i].values[v].second) << expected[i].values[v].first;
        }
    }
}

TEST(FactoryPresets, HostSeesTwelveProgramsWithTheFactoryNames)
{
    testing::ProcessorHarness h;
    auto& processor = h.processor;
    ASSERT_EQ(processor.getNumPrograms(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(processor.getProgramName(i), expectedFactoryList()[(size_t) i].name);
    // The indices just outside 0 to 11 give an empty name.
    EXPECT_EQ(processor.getProgramName(-1), "");
    EXPECT_EQ(processor.getProgramName(12), "");
    // A new instance starts on "Default", unmodified.
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getPresetLibrary().getCurrentName(), "Default");
    EXPECT_FALSE(processor.getPresetLibrary().isPresetModified());
}

// Adds nothing to the fixture; it gives the loading tests a suite name of their own.
class FactoryLoading : public PresetFixture
{
};

// Whatever was set before, a factory preset leaves exactly its values and the defaults,
// never touches the bypass, and becomes the host's current program.
TEST_F(FactoryLoading, EveryPresetSetsItsValuesExactlyAndDefaultsForTheRest)
{
    // The fixed seed repeats the same random values on each run, so a failure can be reproduced.
    juce::Random random(11);
    const auto& expected = expectedFactoryList();
    for (int index = 0; index < 12; ++index)
    {
        const auto& preset = expected[(size_t) index];
        SCOPED_TRACE(preset.name);
        // Starts from the preceding preset, wrapping round: index 0 starts from 11 and index 5
        // from 4. The preset under test is therefore never the one already loaded, and values left
        // over from its neighbour would show up below.
        library().loadFactoryPreset((index + 11) % 12);
        scramble(random);
        set(ids::masterBypass, 1.0f);

        library().loadFactoryPreset(index);

        for (const char* id : reverbParameterIds())
        {
            // The expected value starts as the default and is replaced when the preset names the
            // parameter. For "Dark Hall" reverbTone becomes 2, while reverbDwell, which it does
            // not name, stays at its default.
            float wanted = defaultOf(id);
            for (const auto& [presetId, value] : preset.values)
                if (juce::String(presetId) == id)
                    wanted = value;
            // Checked last so that it overrides the default: the bypass was set to 1 just before
            // the load and has to stay there.
            if (juce::String(id) == ids::masterBypass)
                wanted = 1.0f;
            EXPECT_FLOAT_EQ(get(id), wanted) << id;
        }
        EXPECT_EQ(harness->processor.getCurrentProgram(), index);
        EXPECT_EQ(library().getCurrentName(), preset.name);
        EXPECT_FALSE(library().isPresetModified());
    }
}

TEST_F(FactoryLoading, SpecificCasesUsersMeet)
{
    // Lush Hall sets reverbMod to 70 and reverbWidth to 140, and Surf Spring names neither. They
    // read 0 and 100 afterwards only if the second load also resets what it does not list.
    harness->processor.setCurrentProgram(11); // Lush Hall
    harness->processor.setCurrentProgram(1);  // Surf Spring
    EXPECT_FLOAT_EQ(get(ids::reverbMod), 0.0f);
    EXPECT_FLOAT_EQ(get(ids::reverbWidth), 100.0f);

    set(ids::reverbType, 0.0f);
    // The type was moved to 0 first, so the 2 read below has to come from the load.
    library().loadFactoryPreset(0);
    EXPECT_FLOAT_EQ(get(ids::reverbType), 2.0f); // "Default" is the hall

    library().loadFactoryPreset(4);
    // The tone of preset 4 and the decay of preset 3 lie between whole numbers, so an exact match
    // shows that loading does not round them.
    EXPECT_EQ(get(ids::reverbTone), 8.5f);
    library().loadFactoryPreset(3);
    EXPECT_EQ(get(ids::reverbDecay), 3.5f);

    // Indices outside the list change nothing.
    set(ids::reverbMix, 77.0f);
    // The mix was moved to 77 first, so a load of some other preset would show in the value as
    // well as in the name.
    for (int index : { -1, 12, 1000 })
        harness->processor.setCurrentProgram(index);
    EXPECT_FLOAT_EQ(get(ids::reverbMix), 77.0f);
    EXPECT_EQ(library().getCurrentName(), "Vocal Plate");
}

TEST_F(FactoryLoading, LockedMixSurvivesAndIsIgnoredByModifiedTracking)
{
    set(ids::reverbMix, 63.0f);
    library().setParameterLocked(ids::reverbMix, true);
    // Presets 6 and 11 both ask for a mix of 30 and preset 0 for the default, yet the locked 63
    // has to survive all three loads.
    for (int index : { 0, 6, 11 })
    {
        library().loadFactoryPreset(index);
        EXPECT_FLOAT_EQ(get(ids::reverbMix), 63.0f) << index;
    }
    set(ids::reverbMix, 12.0f);
    // The mix now stands at 12 while Lush Hall asks for 30. The lock keeps that difference out of
    // the comparison, so the host still sees program 11.
    EXPECT_FALSE(library().isPresetModified());
    EXPECT_EQ(harness->processor.getCurrentProgram(), 11);

    library().setParameterLocked(ids::reverbMix, false);
    // Unlocking brings the mix back into the comparison. No value moves here, but 12 against 30
    // now counts as a change and the host's program drops to 0.
    EXPECT_TRUE(library().isPresetModified());
    EXPECT_EQ(harness->processor.getCurrentProgram(), 0);
}

TEST_F(FactoryLoading, ProgramCallsFollowTheCurrentPresetAndItsModifiedState)
{
    harness->processor.setCurrentProgram(6);
    EXPECT_EQ(library().getCurrentName(), "Big Hall");
    EXPECT_EQ(harness->processor.getCurrentProgram(), 6);

    set(ids::masterBypass, 1.0f); // never counts as a change
    EXPECT_FALSE(library().isPresetModified());

    // A change below the tolerance is not a modification; a real one is.
    auto* mix = harness->processor.getParameterState().getParameter(ids::reverbMix);
    // The steps are in normalised units: 0.00005 has to pass as unchanged and 0.01 has to count,
    // so the tolerance lies between the two.
    const float start = mix->getValue();
    mix->setValueNotifyingHost(start + 0.5e-4f);
    EXPECT_FALSE(library().isPresetModified());
    mix->setValueNotifyingHost(start + 0.01f);
    EXPECT_TRUE(library().isPresetModified());
    // A modified preset reports program 0 to the host, although the library still names "Big Hall"
    // as current.
    EXPECT_EQ(harness->processor.getCurrentProgram(), 0);

    // Selecting program 0 while it already reads as current changes nothing.
    harness->processor.setCurrentProgram(0);
    // If this call loaded program 0, a host that writes back the program it has just read would
    // replace the edited preset with "Default".
    EXPECT_EQ(library().getCurrentName(), "Big Hall");
    // Program 6 differs from the reported 0, so this call does load the preset again and drops the
    // edit.
    harness->processor.setCurrentProgram(6);
    EXPECT_FALSE(library().isPresetModified());
}

//==============================================================================
class PresetState : public PresetFixture
{
protected:
    juce::MemoryBlock save()
    {
        juce::MemoryBlock chunk;
        harness->processor.getStateInformation(chunk);
        return chunk;
    }

    // Takes the harness as an argument so that a chunk can go into a fresh instance as well as
    // into the fixture's own.
    static void load(testing::ProcessorHarness& h, const juce::MemoryBlock& chunk)
    {
        h.processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    }

    // Wraps hand-written XML in the binary form JUCE uses for host state, so it enters by the same
    // route as a saved chunk. The text has to be well-formed, because the parse result is
    // dereferenced.
    static juce::MemoryBlock chunkFromXml(const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(text), block);
        return block;
    }
};

TEST_F(PresetState, NameModifiedFlagAndLockSetRoundTrip)
{
    // expectedProgram is what the restored instance reports: 3 for the untouched Vocal Plate, 0
    // once a knob has moved.
    struct Case
    {
        const char* name;
        bool moveAKnob;
        bool lockMix;
        int expectedProgram;
    };
    const Case cases[] = {
        { "unmodified", false, false, 3 },
        { "modified and locked", true, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        harness->processor.setCurrentProgram(3); // Vocal Plate
        library().setParameterLocked(ids::reverbMix, c.lockMix);
        if (c.moveAKnob)
            set(ids::reverbDwell, 9.0f);

        const auto chunk = save();
        const auto xml = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), (int) chunk.getSize());
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getStringAttribute("preset"), "Vocal Plate");
        EXPECT_EQ(xml->getStringAttribute("presetModified"), c.moveAKnob ? "1" : "0");
        EXPECT_EQ(xml->getStringAttribute("locked"), c.lockMix ? "reverbMix" : "");

        // A new instance has no history, so the name, flag and locks checked below can come only
        // from the chunk.
        testing::ProcessorHarness fresh;
        load(fresh, chunk);
        auto& restored = fresh.processor.getPresetLibrary();
        EXPECT_EQ(restored.getCurrentName(), "Vocal Plate");
        EXPECT_EQ(restored.getCurrentIndex(), 3);
        EXPECT_EQ(restored.isPresetModified(), c.moveAKnob);
        EXPECT_EQ(restored.getLockedParameters().joinIntoString(","), c.lockMix ? "reverbMix" : "");
        EXPECT_EQ(fresh.processor.getCurrentProgram(), c.expectedProgram);
        EXPECT_FLOAT_EQ(fresh.get(ids::reverbDwell), get(ids::reverbDwell));
    }
}

TEST_F(PresetState, RestoredUnmodifiedPresetTurnsModifiedWhenAKnobMoves)
{
    // The lock list holds a repeated id and an empty entry, and both have to be dropped. The state
    // carries no parameter values, so program 3 follows from the stored name and the 0 flag.
    load(*harness, chunkFromXml("<Parameters stateVersion=\"13\" preset=\"Vocal Plate\" presetModified=\"0\" "
                                "locked=\"reverbMix,reverbMix,,reverbWidth\"/>"));
    EXPECT_EQ(harness->processor.getCurrentProgram(), 3);
    EXPECT_EQ(library().getLockedParameters().joinIntoString(","), "reverbMix,reverbWidth");
    set(ids::reverbTone, get(ids::reverbTone) + 1.0f);
    EXPECT_EQ(harness->processor.getCurrentProgram(), 0);

    // A modified one stays modified, whatever the values.
    load(*harness, chunkFromXml("<Parameters stateVersion=\"13\" preset=\"Vocal Plate\" presetModified=\"1\"/>"));
    EXPECT_TRUE(library().isPresetModified());
    EXPECT_EQ(harness->processor.getCurrentProgram(), 0);
    // This state has no "locked" attribute, which clears the two locks left by the previous load
    // instead of keeping them.
    EXPECT_TRUE(library().getLockedParameters().isEmpty());
}

TEST_F(PresetState, StoredNamesFindUserFilesOrStayNamesOnly)
{
    const auto mine = write(presetFolder("Reverb").getChildFile("Mine.corvane-preset"),
                            presetXml("Corvane Reverb", "Mine", { { "reverbMix", "50" } }));
    load(*harness, chunkFromXml("<Parameters preset=\"Mine\" presetModified=\"0\"/>"));
    EXPECT_EQ(library().getCurrentName(), "Mine");
    EXPECT_EQ(library().getCurrentFile(), mine.getFullPathName());
    EXPECT_EQ(library().getCurrentUserPresetFile(), mine);
    // A user preset has no place in the factory list, so the host reads program 0 even though the
    // preset is unmodified.
    EXPECT_EQ(harness->processor.getCurrentProgram(), 0);

    // No preset has this name. The name itself is kept, but the index becomes -1 and the file of
    // "Mine" must not linger.
    load(*harness, chunkFromXml("<Parameters preset=\"Gone Missing\" presetModified=\"0\"/>"));
    EXPECT_EQ(library().getCurrentName(), "Gone Missing");
    EXPECT_EQ(library().getCurrentIndex(), -1);
    EXPECT_EQ(library().getCurrentFile(), "");
    EXPECT_EQ(library().getCurrentUserPresetFile(), juce::File());
}

TEST_F(PresetState, AStateWithAnotherRootStillSetsTheIdentityButNoParameter)
{
    // The lock and the value of 44 are set first so that both outcomes are visible: the lock has
    // to go, while the 90 in the foreign state must not arrive.
    library().setParameterLocked(ids::reverbMix, true);
    set(ids::reverbMix, 44.0f);
    load(*harness, chunkFromXml("<Other><PARAM id=\"reverbMix\" value=\"90\"/></Other>"));
    EXPECT_FLOAT_EQ(get(ids::reverbMix), 44.0f);
    EXPECT_TRUE(library().getLockedParameters().isEmpty());
    EXPECT_EQ(library().getCurrentName(), "");
    EXPECT_FALSE(library().isPresetModified());
}

// The host may ask for programs and state on any thread while audio runs: the audio thread
// must never wait for the library.
TEST_F(PresetState, AudioThreadNeverWaitsForTheLibraryLock)
{
    harness->prepare(48000.0, 256);
    // Declared outside the locked scope on purpose. A future from std::async waits for its task
    // when it is destroyed, so if it died while the lock was held and the audio run needed that
    // lock, the test would hang instead of failing.
    std::future<void> audio;
    std::future_status status;
    {
        const juce::ScopedLock held(library().getLock());
        // A separate thread is essential: JUCE's CriticalSection is re-entrant, so audio run on
        // this thread would pass through the held lock unnoticed.
        audio = std::async(std::launch::async, [this] { harness->run(harness->constant(48000, 0.25f), 256); });
        status = audio.wait_for(std::chrono::seconds(20));
    }
    // Called after the lock is released, so that even a blocked run can finish. It also passes on
    // an exception thrown by the audio task.
    audio.get();
    EXPECT_EQ(status, std::future_status::ready) << "processBlock waited for the preset library's lock";
}
} // namespace
} // namespace corvane

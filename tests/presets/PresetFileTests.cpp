// SPDX-License-Identifier: GPL-3.0-or-later
// Preset files: listing, loading this product's and the sibling products' files, saving
// with its messages and file-name rules, and stepping through the list.

#include "PresetTestSupport.h"
#include "presets/PresetFile.h"


namespace corvane
{
namespace
{
using testing::PresetFixture;

// Drives the processor's preset library against XML files in a temporary home folder and checks
// parameter values, current-preset state, returned errors and what is left on disk. Files come
// either from presetXml, whose values are raw text and can therefore be malformed, or from
// savePreset itself. SetUp gives each test a new processor and folder, so a test starts on the
// "Default" preset with no files. Tests put parameters, and locks where used, in a known state
// before the load or save, since rejected, locked or absent values are recognised by their staying
// as they were.
class PresetFiles : public PresetFixture
{
protected:
    juce::File ownFolder() const { return presetFolder("Reverb"); }

    // With an empty name, presetXml leaves out the name attribute, so the library has to show the
    // file name instead. The state version is presetXml's default, 13.
    juce::File writeOwn(const juce::String& fileName, std::initializer_list<std::pair<const char*, const char*>> params,
                        const juce::String& name = {})
    {
        return write(ownFolder().getChildFile(fileName), presetXml("Corvane Reverb", name, params));
    }

    // Every preset file anywhere under the temporary home, as paths relative to it.
    juce::StringArray allPresetFiles() const
    {
        juce::StringArray paths;
        // The pattern takes any file, not just the preset extension, so a leftover temporary file
        // or a wrongly named preset also shows up in the checks that use this list.
        for (const auto& file : home.findChildFiles(juce::File::findFiles, true, "*"))
            paths.add(file.getRelativePathFrom(home));
        paths.sort(false);
        return paths;
    }
};

TEST_F(PresetFiles, ListingIsFactoryThenOwnThenSiblingsSortedIgnoringCaseWithoutSubfolders)
{
    // Written in the reverse of the expected order, so that creation order cannot pass for
    // sorting.
    writeOwn("b.corvane-preset", {});
    writeOwn("A.corvane-preset", {});
    // The preset extension is present but not last, so this file must stay out of the list.
    writeOwn("c.corvane-preset.bak", {});
    write(ownFolder().getChildFile("deeper/Hidden.corvane-preset"), presetXml("Corvane Reverb", "", {}));
    write(presetFolder("Modulation").getChildFile("Wobble.corvane-preset"), presetXml("Corvane Modulation", "", {}));
    write(presetFolder("Effects").getChildFile("Chain.corvane-preset"), presetXml("Corvane Effects", "", {}));
    write(presetFolder("Tape Delay").getChildFile("Echo.corvane-preset"), presetXml("Corvane Tape Delay", "", {}));

    const auto list = library().getPresets();
    // 12 factory presets, 2 own files and 3 sibling files; the .bak file and the one in the
    // subfolder do not count. This must be an ASSERT, because the loops below index up to entry
    // 16.
    ASSERT_EQ(list.size(), 17u);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(list[(size_t) i].factoryIndex, i);
        EXPECT_EQ(list[(size_t) i].category, "Factory");
        EXPECT_EQ(list[(size_t) i].file, "");
    }
    const std::pair<const char*, const char*> files[] = {
        { "A", "User" }, { "b", "User" }, { "Chain", "Corvane Effects" }, { "Echo", "Corvane Tape Delay" },
        { "Wobble", "Corvane Modulation" },
    };
    for (size_t i = 0; i < std::size(files); ++i)
    {
        // File entries follow the factory block, so files[0] is compared with list[12] and
        // files[4] with list[16].
        const auto& entry = list[12 + i];
        EXPECT_EQ(entry.name, files[i].first);
        EXPECT_EQ(entry.category, files[i].second);
        EXPECT_EQ(entry.factoryIndex, -1);
        EXPECT_TRUE(juce::File(entry.file).existsAsFile());
    }
    // The siblings exclude the product itself and keep an order that is not alphabetical. Harmonic
    // Tremolo appears although no folder was made for it, so the list does not depend on what is
    // on disk.
    EXPECT_EQ(library().getSiblingProducts().joinIntoString("|"),
              "Corvane Effects|Corvane Tape Delay|Corvane Harmonic Tremolo|Corvane Modulation");
    // The folder name is the product name without its leading "Corvane ", and it can be asked for
    // before the folder exists.
    EXPECT_EQ(library().getPresetFolder("Corvane Harmonic Tremolo"), presetFolder("Harmonic Tremolo"));
}

TEST_F(PresetFiles, NamesComeFromTheFileNameByThePlatformsRules)
{
    // Only the text from the last dot is dropped, so "v1.2 mix" keeps its inner dot. A name whose
    // only dot comes first has no extension and is kept whole.
    const std::pair<const char*, const char*> cases[] = {
        { "/x/Warm Room.corvane-preset", "Warm Room" },
        { "/x/v1.2 mix.corvane-preset", "v1.2 mix" },
        { "/x/.corvane-preset", ".corvane-preset" },
        { "/x/No Extension", "No Extension" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(presets::presetNameFromPath(juce::File(path)), name) << path;
}

TEST_F(PresetFiles, OwnFileKeepsBypassAndLockedValuesAndLeavesMissingParametersAlone)
{
    set(ids::masterBypass, 0.0f);
    set(ids::reverbMix, 61.0f);
    set(ids::reverbWidth, 150.0f);
    // Locked after the value is set: the file says 5, and the 61 already in place has to survive
    // the load.
    library().setParameterLocked(ids::reverbMix, true);
    // The file asks for bypass on while it is off, and leaves reverbWidth out, so both a wrongly
    // applied value and a reset to default would be noticed.
    const auto file = writeOwn("Own.corvane-preset", { { "masterBypass", "1" }, { "reverbMix", "5" },
                                                       { "reverbType", "1" }, { "reverbTone", "8.5" } },
                               "Shown Name");

    ASSERT_TRUE(library().loadPresetFile(file));
    EXPECT_FLOAT_EQ(get(ids::masterBypass), 0.0f);
    EXPECT_FLOAT_EQ(get(ids::reverbMix), 61.0f);
    EXPECT_FLOAT_EQ(get(ids::reverbType), 1.0f);
    EXPECT_FLOAT_EQ(get(ids::reverbTone), 8.5f);
    EXPECT_FLOAT_EQ(get(ids::reverbWidth), 150.0f); // not in the file
    // The name attribute takes precedence over the file name, which would have given "Own".
    EXPECT_EQ(library().getCurrentName(), "Shown Name");
    EXPECT_EQ(library().getCurrentIndex(), -1);
    EXPECT_EQ(library().getCurrentUserPresetFile(), file);
    // Kept values do not count as edits: the mix is 61 against the file's 5, yet the preset is
    // unmodified right after loading.
    EXPECT_FALSE(library().isPresetModified());
    // The program number shown to the host stays at 0 when the current preset comes from a file.
    EXPECT_EQ(harness->processor.getCurrentProgram(), 0);

    // The duck amount of an old file is migrated like a host state.
    const auto old = write(ownFolder().getChildFile("Old.corvane-preset"),
                           presetXml("Corvane Reverb", "", { { "reverbDuck", "50" } }, ""));
    ASSERT_TRUE(library().loadPresetFile(old));
    // The file has no stateVersion at all, since presetXml was given empty state attributes. An
    // amount of 50 becomes -20, and the sibling test below turns 25 into -10, both a factor of
    // -0.4.
    EXPECT_FLOAT_EQ(get(ids::reverbDuck), -20.0f);
    EXPECT_EQ(library().getCurrentName(), "Old");
}

TEST_F(PresetFiles, SiblingFileAppliesOnlyKnownFiniteInRangeValuesOneByOne)
{
    set(ids::masterBypass, 1.0f);
    set(ids::reverbMix, 61.0f);
    set(ids::reverbTone, 3.0f);
    set(ids::reverbWidth, 120.0f);
    set(ids::outputGain, 2.0f);
    // The lock also holds against sibling files: 2 stays although the file asks for -6.
    library().setParameterLocked(ids::outputGain, true);
    const auto file = write(presetFolder("Modulation").getChildFile("Shared.corvane-preset"),
                            presetXml("Corvane Modulation", "Shimmer Pad",
                                      { { "modRate", "3" },            // not a parameter here
                                        { "reverbMix", "55" },         // applies
                                        { "reverbTone", "nan" },       // skipped
                                        { "reverbWidth", "200.0005" }, // within the tolerance
                                        { "reverbDwell", "10.01" },    // out of range: skipped
                                        { "reverbDecay", "-0.5" },     // out of range: skipped
                                        { "outputGain", "-6" },        // locked
                                        { "masterBypass", "0" } }));   // never

    // Skipped values do not make the load fail; the valid ones are still applied and the file
    // becomes the current preset.
    ASSERT_TRUE(library().loadPresetFile(file));
    EXPECT_FLOAT_EQ(get(ids::reverbMix), 55.0f);
    EXPECT_FLOAT_EQ(get(ids::reverbTone), 3.0f);
    // 200.0005 is accepted but lands on exactly 200, whereas reverbDwell's 10.01 is too far out to
    // be pulled back and is skipped.
    EXPECT_FLOAT_EQ(get(ids::reverbWidth), 200.0f);
    // Neither reverbDwell nor reverbDecay was set beforehand, so an untouched value is still the
    // default here.
    EXPECT_FLOAT_EQ(get(ids::reverbDwell), defaultOf(ids::reverbDwell));
    EXPECT_FLOAT_EQ(get(ids::reverbDecay), defaultOf(ids::reverbDecay));
    EXPECT_FLOAT_EQ(get(ids::outputGain), 2.0f);
    EXPECT_FLOAT_EQ(get(ids::masterBypass), 1.0f);
    EXPECT_EQ(library().getCurrentName(), "Shimmer Pad");
    EXPECT_EQ(library().getCurrentFile(), file.getFullPathName());
    // A sibling's file is never one this product may overwrite.
    EXPECT_EQ(library().getCurrentUserPresetFile(), juce::File());

    // Sibling states are migrated too: an old duck amount becomes a threshold.
    const auto old = write(presetFolder("Effects").getChildFile("Old.corvane-preset"),
                           presetXml("Corvane Effects", "", { { "reverbDuck", "25" } }, "stateVersion=\"5\""));
    ASSERT_TRUE(library().loadPresetFile(old));
    EXPECT_FLOAT_EQ(get(ids::reverbDuck), -10.0f);
}

TEST_F(PresetFiles, DamagedOrForeignFilesAreRejectedAndChangeNothing)
{
    // The base for the cases that damage one thing at a time. Its mix of 90 differs from the 12
    // set below, so a partly applied file would show in the comparison.
    const auto valid = presetXml("Corvane Reverb", "X", { { "reverbMix", "90" } });
    // Replacing "Parameters" changes the opening and closing tags together, so that case is still
    // well-formed XML and fails only for want of the element. The product name must match exactly,
    // including case.
    const std::pair<const char*, juce::String> cases[] = {
        { "not xml", "this is not a preset" },
        { "empty", "" },
        { "truncated", valid.substring(0, valid.length() / 2) },
        { "wrong root", valid.replace("CorvanePreset", "SomePreset") },
        { "no parameters", valid.replace("Parameters", "Settings") },
        { "no product", presetXml("", "X", { { "reverbMix", "90" } }) },
        { "unknown product", presetXml("Other Vendor Verb", "X", { { "reverbMix", "90" } }) },
        { "product differs in case", presetXml("corvane reverb", "X", { { "reverbMix", "90" } }) },
        // JUCE's XML reader would never return on this one.
        { "instruction before text", valid.replace("<Parameters", "<?note?>x<Parameters") },
    };
    // A named factory preset with one edit gives a name and a modified flag that a rejected load
    // could disturb; starting from an unmodified "Default" would hide a reset.
    library().loadFactoryPreset(6);
    set(ids::reverbMix, 12.0f);
    const auto before = allValues();
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE(name);
        const auto file = write(ownFolder().getChildFile("Damaged.corvane-preset"), text);
        EXPECT_FALSE(library().loadPresetFile(file));
        EXPECT_EQ(allValues(), before);
        EXPECT_EQ(library().getCurrentName(), "Big Hall");
        EXPECT_TRUE(library().isPresetModified());
    }
    EXPECT_FALSE(library().loadPresetFile(ownFolder().getChildFile("Missing.corvane-preset")));
    // A folder is refused just like a path where nothing exists.
    EXPECT_FALSE(library().loadPresetFile(ownFolder()));
}

//==============================================================================
TEST_F(PresetFiles, SavedNamesAreCleanedAndNeverLeaveThePresetFolder)
{
    const juce::String longName = juce::String::repeatedString("x", 300);
    // Separators and colons are removed first, then dots and spaces at the front: "../../escaped"
    // becomes "....escaped" and then "escaped". Inner dots stay, so "x/../../y" gives "x....y".
    // The 128-character limit applies before the extension is added, making the longest file name
    // here 143 characters.
    const std::pair<juce::String, juce::String> cases[] = {
        { "  .My Preset ", "My Preset" },
        { "a/b:c", "abc" },
        { "../../escaped", "escaped" },
        { "..\\..\\escaped too", "escaped too" },
        { "/etc/passwd", "etcpasswd" },
        { "C:\\Windows\\win.ini", "CWindowswin.ini" },
        { ". . .hidden", "hidden" },
        { "x/../../y", "x....y" },
        { longName, longName.substring(0, 128) },
    };
    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE(name.toStdString());
        // The cleaned name is checked on its own first, then in the four places savePreset must
        // use it: the file name, the name attribute, the current name and the current user file.
        EXPECT_EQ(presets::PresetLibrary::makePresetFileName(name), expected);
        ASSERT_TRUE(library().savePreset(name).wasOk());
        const auto file = ownFolder().getChildFile(expected + ".corvane-preset");
        ASSERT_TRUE(file.existsAsFile());
        const auto xml = juce::parseXML(file);
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getStringAttribute("name"), expected);
        EXPECT_EQ(library().getCurrentName(), expected);
        EXPECT_EQ(library().getCurrentUserPresetFile(), file);
    }
    // Nothing was written anywhere but the product's own folder.
    for (const auto& path : allPresetFiles())
        EXPECT_TRUE(path.startsWith(".config/Corvane DSP/Presets/Reverb/")) << path;
    // The expected names are all different, so an equal count means that no save replaced
    // another's file and none left an extra one behind.
    EXPECT_EQ(allPresetFiles().size(), (int) std::size(cases));
}

TEST_F(PresetFiles, BlankNamesFailWithTheMessageAndWriteNothing)
{
    // Each of these has nothing left after cleaning, including those made only of separators or
    // reserved characters.
    for (const juce::String name : { "", "   ", "...", " . . ", "/", "\\\\", ":*?" })
    {
        SCOPED_TRACE(name.toStdString());
        const auto result = library().savePreset(name);
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), "Please give the preset a name.");
    }
    EXPECT_TRUE(allPresetFiles().isEmpty());
    // A refused save leaves the current preset as it was.
    EXPECT_EQ(library().getCurrentName(), "Default");
}

TEST_F(PresetFiles, SavedFileHoldsTheStateWithoutBypassAndLoadsBackTheSame)
{
    int changes = 0;
    library().onChanged = [&changes] { ++changes; };
    library().loadFactoryPreset(9);
    set(ids::reverbDwell, 6.3f);
    set(ids::masterBypass, 1.0f);
    ASSERT_TRUE(library().savePreset("Roomy").wasOk());
    // The one notice belongs to the save: loading a factory preset directly and setting parameters
    // do not raise onChanged.
    EXPECT_EQ(changes, 1);
    // Saving makes the edited values the new reference, so the dwell change no longer counts as a
    // modification.
    EXPECT_FALSE(library().isPresetModified());

    const auto file = ownFolder().getChildFile("Roomy.corvane-preset");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "CorvanePreset");
    // Attribute order is part of the written format: product comes first.
    EXPECT_EQ(xml->getAttributeName(0), "product");
    EXPECT_EQ(xml->getStringAttribute("product"), "Corvane Reverb");
    auto* state = xml->getChildByName("Parameters");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getIntAttribute("stateVersion"), 13);
    EXPECT_FALSE(state->hasAttribute("preset"));
    // Bypass was on when saving, so its absence shows that it is removed from the state, not just
    // left out when off.
    EXPECT_EQ(state->getChildByAttribute("id", "masterBypass"), nullptr);
    EXPECT_EQ(state->getNumChildElements(), 23);

    const auto saved = allValues();
    // Moves the values away from the saved ones, so the load below has to bring them back.
    library().loadFactoryPreset(0);
    set(ids::masterBypass, 0.0f);
    ASSERT_TRUE(library().loadPresetFile(file));
    auto expected = saved;
    // The file carries no bypass, so the 0 set just before loading is what remains, not the 1 in
    // the snapshot.
    expected[ids::masterBypass] = 0.0f;
    EXPECT_EQ(allValues(), expected);

    // Saving again under the same name replaces the file.
    set(ids::reverbDwell, 2.0f);
    // The leading space is cleaned away, so this targets the same file as "Roomy".
    ASSERT_TRUE(library().savePreset(" Roomy").wasOk());
    const auto replaced = juce::parseXML(file);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->getChildByName("Parameters")->getChildByAttribute("id", "reverbDwell")->getDoubleAttribute("value"), 2.0);
    // Counts folders as well as files, so a temporary item left by the replacement would make it
    // 2.
    EXPECT_EQ(ownFolder().findChildFiles(juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST_F(PresetFiles, FolderThatCannotBeCreatedGivesTheCreateMessage)
{
    ASSERT_TRUE(appData().createDirectory().wasOk());
    // A plain file in the middle of the path stops the folder from being created even for root,
    // which permissions would not.
    ASSERT_TRUE(appData().getChildFile("Corvane DSP").replaceWithText("a file where the folder should be"));
    const auto result = library().savePreset("Anything");
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "Couldn't create " + ownFolder().getFullPathName());
    EXPECT_EQ(library().getCurrentName(), "Default");
}

TEST_F(PresetFiles, FailedWriteGivesTheSaveMessageAndKeepsTheOldFileWhole)
{
    ASSERT_TRUE(library().savePreset("Keep Me").wasOk());
    const auto file = ownFolder().getChildFile("Keep Me.corvane-preset");
    const auto original = file.loadFileAsString();
    // Makes "Vocal Plate" current, so a failed save that still switched the name to "Keep Me"
    // would be caught.
    library().loadFactoryPreset(3);

    // A write that stops part-way (a full disk, a file-size limit) must not cost the old file.
    const auto result = testing::saveWithWriteCutShort(library(), "Keep Me");

    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(),
              "Couldn't save " + file.getFullPathName() + ". The folder may be read-only.");
    EXPECT_EQ(file.loadFileAsString(), original);
    // The partly written data must be gone too: a leftover temporary file would be a second entry.
    EXPECT_EQ(ownFolder().findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);
    EXPECT_EQ(library().getCurrentName(), "Vocal Plate");
}

TEST_F(PresetFiles, ReadOnlyFolderGivesTheSaveMessage)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    ASSERT_TRUE(library().savePreset("Keep Me").wasOk());
    const auto file = ownFolder().getChildFile("Keep Me.corvane-preset");
    const auto original = file.loadFileAsString();
    // Only the folder loses write permission, not the file in it. The save is still expected to
    // fail, because replacing the file needs a new entry in the folder.
    ASSERT_TRUE(ownFolder().setReadOnly(true));
    const auto result = library().savePreset("Keep Me");
    // Restored before the checks, so TearDown can delete the folder whatever they find.
    ownFolder().setReadOnly(false);
    EXPECT_EQ(result.getErrorMessage(), "Couldn't save " + file.getFullPathName() + ". The folder may be read-only.");
    EXPECT_EQ(file.loadFileAsString(), original);
}

TEST_F(PresetFiles, WithoutAnApplicationDataFolderNothingIsWrittenAnywhere)
{
    // Where an empty base path would lead: the host's working folder.
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    // Placed inside the temporary home so that allPresetFiles would also find a preset written
    // relative to the working folder.
    const auto workingFolder = home.getChildFile("cwd");
    ASSERT_TRUE(workingFolder.createDirectory().wasOk());
    workingFolder.setAsCurrentWorkingDirectory();

    // A second library on the same parameters whose base folder is an empty path. The list of
    // products includes its own name, as the sibling list is expected to leave it out.
    presets::PresetLibrary homeless(harness->processor.getParameterState(), migrateState, "Corvane Reverb",
                                    { "Corvane Effects", "Corvane Reverb" }, presets::createFactoryPresets(),
                                    juce::File());
    const auto result = homeless.savePreset("Nowhere");
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().startsWith("Couldn't create "));
    // Listing still works without a folder and returns just the factory presets.
    EXPECT_EQ(homeless.getPresets().size(), 12u);
    EXPECT_TRUE(allPresetFiles().isEmpty());
    // The working folder belongs to the whole process, and TearDown deletes this one, so later
    // tests must not be left in it.
    previousWorkingFolder.setAsCurrentWorkingDirectory();
}

//==============================================================================
TEST_F(PresetFiles, SteppingWrapsBothWaysAndMovesPastDamagedFiles)
{
    // The letters a to d fix the order in the list, placing the two unusable files between the two
    // good ones. "b Broken" is never closed, and "c Foreign" names an unknown product although it
    // sits in a sibling's folder.
    writeOwn("a Good.corvane-preset", { { "reverbMix", "11" } });
    write(ownFolder().getChildFile("b Broken.corvane-preset"), "<CorvanePreset product=\"Corvane Reverb\">");
    write(presetFolder("Modulation").getChildFile("c Foreign.corvane-preset"),
          presetXml("Somebody Else", "", { { "reverbMix", "13" } }));
    write(presetFolder("Modulation").getChildFile("d Sibling.corvane-preset"),
          presetXml("Corvane Modulation", "", { { "reverbMix", "14" } }));
    int changes = 0;
    library().onChanged = [&changes] { ++changes; };

    const char* forwards[] = { "Surf Spring", "Tight Spring" };
    for (const char* name : forwards)
    {
        library().stepPreset(+1);
        EXPECT_EQ(library().getCurrentName(), name);
    }
    library().loadFactoryPreset(11);
    // From the last factory preset, +1 reaches "a Good"; the next step fails on b and c and lands
    // on d; the third wraps round to the first factory entry.
    const char* onwards[] = { "a Good", "d Sibling", "Default" };
    for (const char* name : onwards)
    {
        library().stepPreset(+1);
        EXPECT_EQ(library().getCurrentName(), name);
    }
    // The same path in reverse: -1 from the first entry wraps to the last, passes c and b, then
    // returns to factory preset 11.
    const char* backwards[] = { "d Sibling", "a Good", "Lush Hall" };
    for (const char* name : backwards)
    {
        library().stepPreset(-1);
        EXPECT_EQ(library().getCurrentName(), name);
    }
    // The steps add up as 2 + 3 + 3 = 8: one notice per step, even when it passes over files, and
    // none for the direct loadFactoryPreset(11).
    EXPECT_EQ(changes, 8);

    // With no current entry, +1 starts at the top and -1 at the bottom.
    library().clearCurrentPreset();
    library().stepPreset(-1);
    EXPECT_EQ(library().getCurrentName(), "d Sibling");
    library().clearCurrentPreset();
    library().stepPreset(+1);
    EXPECT_EQ(library().getCurrentName(), "Default");
}

TEST_F(PresetFiles, CurrentEntryMatchesByIndexOrByFileIgnoringCase)
{
    const auto file = writeOwn("Mine.corvane-preset", {});
    ASSERT_TRUE(library().loadPresetFile(file));
    // Upper-casing the whole path makes it differ from the stored one in case only.
    const presets::PresetEntry own { "Mine", -1, file.getFullPathName().toUpperCase(), "User" };
    const presets::PresetEntry factory { "Default", 0, {}, "Factory" };
    EXPECT_TRUE(library().isCurrentPreset(own));
    EXPECT_FALSE(library().isCurrentPreset(factory));
    library().loadFactoryPreset(0);
    // Loading a factory preset must also drop the file, or two entries would be marked as current.
    EXPECT_FALSE(library().isCurrentPreset(own));
    EXPECT_TRUE(library().isCurrentPreset(factory));
    library().clearCurrentPreset();
    EXPECT_FALSE(library().isCurrentPreset(factory));
    // Without a current preset there is nothing to differ from, so the modified flag is false.
    EXPECT_FALSE(library().isPresetModified());
}
} // namespace
} // namespace corvane

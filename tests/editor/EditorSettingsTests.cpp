// SPDX-License-Identifier: GPL-3.0-or-later
// The editor settings file: where it lives, what a missing or odd value reads as, saving at
// once, sharing between editors, and saving what was set when the last editor lets go.

#include "common/TemporaryHome.h"
#include "editor/EditorSettings.h"

#include <gtest/gtest.h>


namespace corvane
{
namespace
{
// What the file on disk holds, read apart from the settings object.
juce::String storedValue(const juce::File& file, const char* key)
{
    // A second PropertiesFile loads from disk, so a value held just in the settings object's
    // memory can't pass for a saved one. It needs the same options to read the same format.
    juce::PropertiesFile reader(file, EditorSettings::fileOptions());
    return reader.getValue(key);
}

// The tests call this while no SharedEditorSettings is held, so the next holder loads the file as
// written here. A failed ASSERT leaves this helper, not the calling test.
void writeFileByHand(const juce::File& file, const juce::String& key, const juce::String& value)
{
    juce::PropertiesFile writer(file, EditorSettings::fileOptions());
    writer.setValue(key, value);
    ASSERT_TRUE(writer.save());
}
} // namespace

// GoogleTest builds a new fixture for each test, so each starts with its own home. The test body's
// settings are destroyed before this member, so their last save still finds the folder in place.
class EditorSettingsFile : public ::testing::Test
{
protected:
    testing::TemporaryHome home;
};

TEST_F(EditorSettingsFile, LivesInTheApplicationDataFolderUnderItsOwnName)
{
    const auto file = EditorSettings::defaultFile();
    EXPECT_EQ(file.getFileName(), "Settings.xml");
    EXPECT_EQ(file.getParentDirectory().getFileName(), "Corvane DSP");
    EXPECT_EQ(file.getParentDirectory().getParentDirectory(), juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory));
    // The checks above would also hold for the user's real folder; this one shows that the path
    // was redirected.
    EXPECT_TRUE(file.isAChildOf(home.folder)) << file.getFullPathName();
}

TEST_F(EditorSettingsFile, MissingOrUnreadableValuesReadAsZero)
{
    {
        // Each block lets its holder go at the brace, so the next block opens the file afresh
        // rather than reusing loaded values.
        SharedEditorSettings settings;
        EXPECT_EQ(settings->readWindowSize(), 0) << "no file at all";
    }
    EXPECT_FALSE(EditorSettings::defaultFile().exists()) << "reading writes nothing";

    writeFileByHand(EditorSettings::defaultFile(), EditorSettings::windowSizeKey, "large");
    {
        SharedEditorSettings settings;
        EXPECT_EQ(settings->readWindowSize(), 0) << "not a number";
    }

    // The text stops inside an attribute, so it can't be parsed as XML.
    EditorSettings::defaultFile().replaceWithText("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"windowSize\" val=");
    {
        SharedEditorSettings settings;
        EXPECT_EQ(settings->readWindowSize(), 0) << "a damaged file reads as empty";
        settings->writeWindowSize(125);
    }
    EXPECT_EQ(storedValue(EditorSettings::defaultFile(), EditorSettings::windowSizeKey), "125") << "and is usable again";
}

TEST_F(EditorSettingsFile, AValueTheMenuDoesNotOfferIsIgnoredButKept)
{
    writeFileByHand(EditorSettings::defaultFile(), EditorSettings::windowSizeKey, "110");
    {
        SharedEditorSettings settings;
        const int stored = settings->readWindowSize();
        EXPECT_EQ(stored, 110);
        EXPECT_FALSE(EditorSettings::isOfferedWindowSize(stored));
        // With 110 not on offer the second argument decides, and the step lies between 1619 and
        // 1620. Without a display the result is 100.
        EXPECT_EQ(EditorSettings::chooseWindowPercent(stored, 1619, 1600.0f), 100);
        EXPECT_EQ(EditorSettings::chooseWindowPercent(stored, 1620, 1600.0f), 125);
        EXPECT_EQ(EditorSettings::chooseWindowPercent(stored, std::nullopt, 1600.0f), 100);
    }
    EXPECT_EQ(storedValue(EditorSettings::defaultFile(), EditorSettings::windowSizeKey), "110") << "kept until the Size menu is used";

    struct Case { int stored; std::optional<int> display; int expected; };
    // The first three rows hold offered sizes, which win whatever the display: 125 stays 125 at
    // 800. In the last three 0, -125 and 175 are not offered, so 1920 gives 125, 1280 gives 100
    // and 1620 gives 125.
    const Case cases[] = {
        { 100, 3000, 100 }, { 125, 800, 125 }, { 150, std::nullopt, 150 }, { 0, 1920, 125 }, { -125, 1280, 100 }, { 175, 1620, 125 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorSettings::chooseWindowPercent(c.stored, c.display, 1600.0f), c.expected) << c.stored;
}

TEST_F(EditorSettingsFile, WritingSavesAtOnceAndEditorsShareOneFile)
{
    SharedEditorSettings first;
    SharedEditorSettings second;
    EXPECT_EQ(&first.get(), &second.get()) << "one settings object per process";

    first->writeWindowSize(150);
    EXPECT_EQ(storedValue(EditorSettings::defaultFile(), EditorSettings::windowSizeKey), "150") << "on disk before any timer ran";
    // Nothing is left pending, so the value on disk did not depend on a later save.
    EXPECT_FALSE(first->getFile().needsToBeSaved());
    EXPECT_EQ(second->readWindowSize(), 150) << "the other editor sees the choice";

    second->writeWindowSize(100);
    EXPECT_EQ(first->readWindowSize(), 100);
}

TEST_F(EditorSettingsFile, LivesOnlyWhileHeldAndSavesWhatWasSetWhenReleased)
{
    {
        SharedEditorSettings settings;
        // Setting the value on the file directly goes round writeWindowSize, which would save at
        // once and leave nothing for the release to do.
        settings->getFile().setValue(EditorSettings::windowSizeKey, 125); // a change waiting for the save timer
        EXPECT_TRUE(settings->getFile().needsToBeSaved());
    }
    // No timer has run, so only closing the file can have saved it.
    EXPECT_EQ(storedValue(EditorSettings::defaultFile(), EditorSettings::windowSizeKey), "125") << "saved when the last holder let go";

    SharedEditorSettings reopened;
    // A count of one shows that the earlier holder is gone, so the value below was loaded from
    // disk.
    EXPECT_EQ(reopened.getReferenceCount(), 1);
    EXPECT_EQ(reopened->readWindowSize(), 125) << "the next editor opens at the stored size";
}

// A plain TEST, because the real folder must be looked up before a TemporaryHome redirects the
// location; the fixture would have done so already.
TEST(EditorSettingsHome, NothingIsWrittenOutsideTheTemporaryFolder)
{
    const auto realFolder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Corvane DSP");
    const bool existedBefore = realFolder.exists();
    const auto modifiedBefore = realFolder.getChildFile("Settings.xml").getLastModificationTime();
    {
        // Declared before the settings so that it is destroyed after them, and their closing save
        // still goes to the temporary folder.
        testing::TemporaryHome home;
        SharedEditorSettings settings;
        settings->writeWindowSize(150);
        EXPECT_TRUE(EditorSettings::defaultFile().existsAsFile());
        EXPECT_TRUE(EditorSettings::defaultFile().isAChildOf(home.folder));
    }
    // Checked after the block, so that writes made while closing count too.
    EXPECT_EQ(realFolder.exists(), existedBefore);
    EXPECT_EQ(realFolder.getChildFile("Settings.xml").getLastModificationTime(), modifiedBefore);
}
} // namespace corvane

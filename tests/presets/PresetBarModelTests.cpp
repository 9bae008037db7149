// SPDX-License-Identifier: GPL-3.0-or-later
// The preset bar's decisions without a window: zones, the shown name, what SAVE and the save
// dialog do, loading and deleting from the menus, the menus' contents and the help layout.

#include "PresetTestSupport.h"
#include "presets/PresetBarModel.h"


namespace corvane
{
namespace
{
using testing::PresetFixture;
namespace bar = presets::bar;

// Given as UTF-8 through CharPointer_UTF8, because a juce::String built from a plain char pointer
// expects ASCII.
const juce::String dash(juce::CharPointer_UTF8("\xe2\x80\x94"));

TEST(PresetBarGeometry, ZonesWithRightAndBottomEdgesExcluded)
{
    // The y of 9.3 follows from the rule at the bottom: 54 - 1.4 leaves 52.6, and a name box 34
    // high centred in that starts at (52.6 - 34) / 2 = 9.3.
    const bar::Geometry geometry(1600.0f, 54.0f);
    EXPECT_FLOAT_EQ(geometry.nameBox.getX(), 587.0f);
    EXPECT_FLOAT_EQ(geometry.nameBox.getY(), 9.3f); // centred above the 1.4 rule
    EXPECT_FLOAT_EQ(geometry.nameBox.getWidth(), 400.0f);
    EXPECT_EQ(geometry.saveButton.getX(), 1009.0f);
    EXPECT_EQ(geometry.optionsButton.getX(), 1067.0f);
    EXPECT_EQ(geometry.nameText.getX(), 625.0f);

    // The points sit just inside and just outside the edges. A left or top edge belongs to its
    // zone and a right or bottom edge does not, so neighbours never share a point: 620.9 is still
    // the previous arrow, and 621 is already the name.
    const struct
    {
        float x, y;
        bar::Zone zone;
    } cases[] = {
        { 586.9f, 27.0f, bar::none },     { 587.0f, 27.0f, bar::previous }, { 620.9f, 27.0f, bar::previous },
        { 621.0f, 27.0f, bar::name },     { 952.9f, 27.0f, bar::name },     { 953.0f, 27.0f, bar::next },
        { 986.9f, 27.0f, bar::next },     { 987.0f, 27.0f, bar::none },     { 700.0f, 9.25f, bar::none },
        { 700.0f, 9.35f, bar::name },      { 700.0f, 43.25f, bar::name },     { 700.0f, 43.35f, bar::none },
        { 1009.0f, 0.0f, bar::save },     { 1066.9f, 52.5f, bar::save },    { 1067.0f, 5.0f, bar::options },
        { 1104.9f, 5.0f, bar::options },  { 1105.0f, 5.0f, bar::none },     { 1030.0f, 52.6f, bar::none },
        { 1548.0f, 27.0f, bar::help },    { 1587.9f, 27.0f, bar::help },    { 1588.0f, 27.0f, bar::none },
        { 1547.9f, 27.0f, bar::none },    { 1560.0f, 52.6f, bar::none },    { 10.0f, 27.0f, bar::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar::hitZone(geometry, { c.x, c.y }), c.zone) << "at " << c.x << ", " << c.y;
}

TEST(PresetBarGeometry, ShownNameIsUpperCasedWithTheModifiedMarkOrADash)
{
    // Without a name there is nothing to mark, so the modified flag makes no difference to the
    // dash.
    EXPECT_EQ(bar::displayName("", false), dash);
    EXPECT_EQ(bar::displayName("", true), dash);
    EXPECT_EQ(bar::displayName("Vocal Plate", false), "VOCAL PLATE");
    EXPECT_EQ(bar::displayName("Vocal Plate", true), "VOCAL PLATE *");
}

// Runs the bar's decision functions against a real library and real files. The helpers create user
// presets with a known mix and read that mix back from disk, so a test can tell which file a save
// has changed.
class PresetBarDecisions : public PresetFixture
{
protected:
    juce::File ownFolder() const { return presetFolder("Reverb"); }

    // Builds the path only; the file need not exist, as with "Fresh" in the dialog test.
    juce::File own(const juce::String& stem) const { return ownFolder().getChildFile(stem + ".corvane-preset"); }

    // A user preset saved with a distinct mix, then made current by loading it.
    juce::File saveWithMix(const juce::String& name, float mix)
    {
        set("reverbMix", mix);
        // EXPECT is needed here because gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns a file.
        EXPECT_TRUE(library().savePreset(name).wasOk());
        return own(name);
    }

    // Reads the file itself rather than asking the library. It returns -1 when the file cannot be
    // parsed or holds no mix, which can never match the positive mixes the tests store.
    float storedMix(const juce::File& file)
    {
        const auto xml = juce::parseXML(file);
        if (xml == nullptr)
            return -1.0f;
        if (auto* parameters = xml->getChildByName("Parameters"))
            if (auto* mix = parameters->getChildByAttribute("id", "reverbMix"))
                return static_cast<float>(mix->getDoubleAttribute("value"));
        return -1.0f;
    }
};

TEST_F(PresetBarDecisions, SaveOverwritesOnlyTheCurrentUserFileAndAsksOtherwise)
{
    // No preset: the dialog, empty.
    library().clearCurrentPreset();
    // decideSave only reports what SAVE should do. The tests carry out the save themselves, using
    // the name it returns.
    auto action = bar::decideSave(library());
    EXPECT_FALSE(action.overwrite);
    EXPECT_EQ(action.dialogField, "");

    // A factory preset is never overwritten, changed or not.
    library().loadFactoryPreset(3);
    // The second pass moves the decay to 7, away from Vocal Plate's 3.5, so the same answer is
    // checked for an unmodified and a modified preset.
    for (const bool change : { false, true })
    {
        if (change)
            set("reverbDecay", 7.0f);
        ASSERT_EQ(library().isPresetModified(), change);
        action = bar::decideSave(library());
        EXPECT_FALSE(action.overwrite);
        EXPECT_EQ(action.dialogField, "");
    }

    // The current user file: overwritten in place without a dialog.
    const auto file = saveWithMix("Mine", 20.0f);
    set("reverbMix", 60.0f);
    action = bar::decideSave(library());
    ASSERT_TRUE(action.overwrite);
    EXPECT_EQ(action.name, "Mine");
    EXPECT_EQ(action.dialogField, "Mine");
    ASSERT_TRUE(library().savePreset(action.name).wasOk());
    EXPECT_FLOAT_EQ(storedMix(file), 60.0f);
    // Still one file in the folder: the save replaced "Mine" and left no second preset or
    // temporary file behind.
    EXPECT_EQ(ownFolder().getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(PresetBarDecisions, SaveWritesACopiedFileBackToItselfNotToTheNameStoredInside)
{
    const auto original = saveWithMix("Original", 20.0f);
    // A copy of the file under another file name still says "Original" inside.
    const auto copy = own("Copy");
    ASSERT_TRUE(original.copyFileTo(copy));
    // From here on the shown name is "Original" while the current file is Copy. A save that
    // followed the shown name would put the new mix of 75 over the 20 in the other file.
    ASSERT_TRUE(library().loadPresetFile(copy));
    ASSERT_EQ(library().getCurrentName(), "Original");

    set("reverbMix", 75.0f);
    const auto action = bar::decideSave(library());
    ASSERT_TRUE(action.overwrite);
    ASSERT_TRUE(library().savePreset(action.name).wasOk());
    EXPECT_FLOAT_EQ(storedMix(copy), 75.0f);
    EXPECT_FLOAT_EQ(storedMix(original), 20.0f) << "another preset's file was overwritten";
    EXPECT_EQ(library().getCurrentUserPresetFile(), copy);
}

// Saving by name writes to the top of the preset folder. An overwrite without a dialog would
// therefore create a second "Deep" there and leave the nested file as it was, so the dialog opens
// with the name filled in.
TEST_F(PresetBarDecisions, CurrentFileInASubfolderIsSavedThroughTheDialog)
{
    const auto nested = write(ownFolder().getChildFile("Kept/Deep.corvane-preset"),
                              presetXml("Corvane Reverb", "Deep", { { "reverbMix", "30" } }));
    ASSERT_TRUE(library().loadPresetFile(nested));
    ASSERT_EQ(library().getCurrentUserPresetFile(), nested);
    const auto action = bar::decideSave(library());
    EXPECT_FALSE(action.overwrite);
    EXPECT_EQ(action.dialogField, "Deep");
}

TEST_F(PresetBarDecisions, DialogAsksBeforeReplacingAnotherPresetOnly)
{
    // The order matters: the preset saved last is the current one, so "Mine" can be typed without
    // a question while "Other" has to ask.
    saveWithMix("Other", 10.0f);
    saveWithMix("Mine", 20.0f);
    const struct
    {
        const char* typed;
        bool asks;
        const char* target;
    } cases[] = {
        { "Other", true, "Other" },        // another preset of the same name
        { "  Other ", true, "Other" },     // the same file once the name is cleaned
        { "Mine", false, "Mine" },         // the current preset itself
        { "Fresh", false, "Fresh" },       // a new file
        { "   ", false, "" },              // refused by the library
    };
    for (const auto& c : cases)
    {
        const auto action = bar::decideDialogSave(library(), c.typed);
        EXPECT_EQ(action.askReplace, c.asks) << c.typed;
        // An empty target in the table stands for no file at all. Passing it to own() would give a
        // path made of the extension alone.
        EXPECT_EQ(action.target, juce::String(c.target).isEmpty() ? juce::File() : own(c.target)) << c.typed;
        EXPECT_EQ(action.replaceMessage, c.asks ? "\"Other\" already exists. Replace it?" : "") << c.typed;
    }
    // The dialog asks nothing for a blank name; the library's save refuses it and supplies the
    // message.
    EXPECT_EQ(library().savePreset("   ").getErrorMessage(), "Please give the preset a name.");
}

TEST_F(PresetBarDecisions, FailedOverwriteReportsTheLibraryMessageAndLosesNothing)
{
    const auto file = saveWithMix("Keep", 20.0f);
    // The whole text is kept, so that a partly written file would be noticed as well as a changed
    // mix.
    const auto before = file.loadFileAsString();
    set("reverbMix", 80.0f);
    const auto action = bar::decideSave(library());
    ASSERT_TRUE(action.overwrite);

    // A write that cannot finish, as on a full or read-only volume.
    const auto result = testing::saveWithWriteCutShort(library(), action.name);

    EXPECT_EQ(result.getErrorMessage(), "Couldn't save " + file.getFullPathName() + ". The folder may be read-only.");
    // After the failure the old file is intact, it is still the current one, and the preset still
    // counts as modified, so the unsaved mix of 80 stays marked as such.
    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_EQ(library().getCurrentUserPresetFile(), file);
    EXPECT_TRUE(library().isPresetModified());
}

TEST_F(PresetBarDecisions, DeleteRemovesOnlyFilesInsideThePresetFolder)
{
    // "Other" is saved last and is therefore current, which makes "Mine" the preset that can go
    // without affecting the current one.
    const auto mine = saveWithMix("Mine", 20.0f);
    const auto other = saveWithMix("Other", 30.0f);
    const auto sibling = write(presetFolder("Effects").getChildFile("Chain.corvane-preset"),
                               presetXml("Corvane Effects", "", {}));

    // A file that is not current goes; the current preset stays.
    ASSERT_TRUE(bar::deleteEntry(library(), { "Mine", -1, mine.getFullPathName(), "User" }).wasOk());
    EXPECT_FALSE(mine.exists());
    EXPECT_EQ(library().getCurrentName(), "Other");

    // A sibling's file lies outside this product's folder: refused, kept.
    const auto refused = bar::deleteEntry(library(), { "Chain", -1, sibling.getFullPathName(), "Corvane Effects" });
    // The refusal uses the same message as a failed deletion, with the full path of the file that
    // was kept.
    EXPECT_EQ(refused.getErrorMessage(),
              "Couldn't delete " + sibling.getFullPathName() + ". The folder may be read-only.");
    EXPECT_TRUE(sibling.existsAsFile());

    // A factory preset has no file to delete.
    EXPECT_TRUE(bar::deleteEntry(library(), { "Default", 0, {}, "Factory" }).failed());

    // Deleting the current preset forgets it.
    int changes = 0;
    // The counter is attached only now, so the earlier deletion and the two refusals are not
    // counted and the expected 1 belongs to this deletion alone.
    library().onChanged = [&] { ++changes; };
    ASSERT_TRUE(bar::deleteEntry(library(), { "Other", -1, other.getFullPathName(), "User" }).wasOk());
    EXPECT_FALSE(other.exists());
    EXPECT_EQ(library().getCurrentName(), "");
    EXPECT_EQ(library().getCurrentIndex(), -1);
    EXPECT_EQ(library().getCurrentFile(), "");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bar::deleteQuestion({ "Other", -1, {}, "User" }), "Delete \"Other\"? This can't be undone.");
}

TEST_F(PresetBarDecisions, DamagedFileIsNotLoadedAndChangesNothing)
{
    // Starts from an edited preset, so the failed load would be noticed if it changed a value, the
    // name, the modified mark or the change count.
    library().loadFactoryPreset(3);
    set("reverbDecay", 7.0f);
    const auto values = allValues();
    // The text breaks off inside a tag, so it cannot be parsed as XML.
    const auto damaged = write(own("Broken"), "<CorvanePreset product=\"Corvane Reverb\"><Param");
    int changes = 0;
    library().onChanged = [&] { ++changes; };

    const auto result = bar::loadEntry(library(), { "Broken", -1, damaged.getFullPathName(), "User" });
    EXPECT_EQ(result.getErrorMessage(),
              "\"Broken\" couldn't be read. The file may be damaged or from a newer version.");
    EXPECT_EQ(allValues(), values);
    EXPECT_EQ(library().getCurrentName(), "Vocal Plate");
    EXPECT_TRUE(library().isPresetModified());
    EXPECT_EQ(changes, 0);

    // A factory entry is found by its index and carries no file path. This load does notify, which
    // brings the count from 0 to 1.
    ASSERT_TRUE(bar::loadEntry(library(), { "Default", 0, {}, "Factory" }).wasOk());
    EXPECT_EQ(library().getCurrentName(), "Default");
    EXPECT_EQ(changes, 1);
}

//==============================================================================
juce::String describe(const bar::MenuModel& menu)
{
    // Flattens a menu into one string so that a test can compare its order, ids and marks at once.
    // Headers start with "# ", commands show their id, "(off)" means disabled and "[x]" means
    // ticked.
    juce::StringArray lines;
    for (const auto& item : menu)
    {
        switch (item.kind)
        {
        case bar::MenuItem::Kind::header:
            lines.add("# " + item.text);
            break;
        case bar::MenuItem::Kind::separator:
            lines.add("---");
            break;
        case bar::MenuItem::Kind::subMenu:
            // A submenu's entries are described by the same function inside braces, as in "> Size
            // {200 100%; 225 125% [x]; 250 150%}".
            lines.add("> " + item.text + (item.ticked ? " [x]" : "") + " {" + describe(item.children) + "}");
            break;
        case bar::MenuItem::Kind::item:
            lines.add(juce::String(item.id) + " " + item.text + (item.enabled ? "" : " (off)") + (item.ticked ? " [x]" : ""));
            break;
        }
    }
    return lines.joinIntoString("; ");
}

TEST_F(PresetBarDecisions, PresetMenuHasFactoryUserAndSiblingSectionsWithTheCurrentTicked)
{
    saveWithMix("Mine", 20.0f);
    write(presetFolder("Tape Delay").getChildFile("Echo.corvane-preset"), presetXml("Corvane Tape Delay", "", {}));
    // Loaded after saving "Mine", so that the tick has to move from the user file to the factory
    // preset.
    library().loadFactoryPreset(3);

    const auto entries = library().getPresets();
    auto menu = bar::presetMenu(library(), entries);
    // One header and twelve factory rows, then a header and one file each for the user's and the
    // sibling's section: 17 rows.
    ASSERT_EQ(menu.size(), 12u + 1 + 2 + 2);
    EXPECT_EQ(menu[0].kind, bar::MenuItem::Kind::header);
    EXPECT_EQ(menu[0].text, "Factory presets");
    for (int i = 0; i < 12; ++i)
    {
        const auto& item = menu[(size_t) i + 1];
        // Ids start at 1 because a JUCE popup menu reports 0 when it is closed without a choice.
        // The entry for an id is therefore found at id - 1.
        EXPECT_EQ(item.id, i + 1);
        EXPECT_EQ(item.text, entries[(size_t) i].name);
        EXPECT_EQ(item.ticked, i == 3) << i;
    }
    // Headers take up rows but no ids, so the count runs on across the sections: "Mine" is entry
    // 12 with id 13, and "Echo" is entry 13 with id 14.
    EXPECT_EQ(describe({ menu.begin() + 13, menu.end() }), "# User; 13 Mine; # From Corvane Tape Delay; 14 Echo");

    // The file becomes the ticked entry once it is current; a change does not untick it.
    ASSERT_TRUE(library().loadPresetFile(own("Mine")));
    set("reverbDecay", 7.0f);
    menu = bar::presetMenu(library(), library().getPresets());
    // Row 4 is factory index 3 after the header. Row 14 is "Mine", after two headers and twelve
    // factory rows.
    EXPECT_FALSE(menu[4].ticked);
    EXPECT_TRUE(menu[14].ticked);
}

TEST_F(PresetBarDecisions, OptionsMenuOffersDeleteOnlyForTheCurrentUserFile)
{
    library().loadFactoryPreset(0);
    // These arguments give just the three commands. The call further down, with a text, true and
    // 125, adds that text as a disabled first row and a Size submenu.
    EXPECT_EQ(describe(bar::optionsMenu(library(), "", false, 100)),
              "1 Save as...; 2 Delete (off); 3 Show presets folder");
    EXPECT_FALSE(bar::currentUserEntry(library()).has_value());

    saveWithMix("Mine", 20.0f);
    // The size ids are 100 plus the percentage, so 125% becomes 225 and stays clear of the command
    // ids 1 to 4.
    EXPECT_EQ(describe(bar::optionsMenu(library(), "Corvane Reverb 1.2.0", true, 125)),
              "4 Corvane Reverb 1.2.0 (off); ---; 1 Save as...; 2 Delete \"Mine\"; 3 Show presets folder; ---; "
              "> Size {200 100%; 225 125% [x]; 250 150%}");
    const auto kept = bar::currentUserEntry(library());
    // Asserted before the optional is dereferenced below.
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->file, own("Mine").getFullPathName());
    EXPECT_EQ(kept->category, "User");

    // A sibling's file is never this product's to delete.
    const auto sibling = write(presetFolder("Effects").getChildFile("Chain.corvane-preset"),
                               presetXml("Corvane Effects", "", {}));
    // The sibling's file can be loaded and become current, but Delete stays off for it, in line
    // with deleteEntry refusing files outside the product's folder.
    ASSERT_TRUE(library().loadPresetFile(sibling));
    EXPECT_EQ(describe(bar::optionsMenu(library(), "", false, 100)),
              "1 Save as...; 2 Delete (off); 3 Show presets folder");
}

TEST(PresetBarMenus, ModelBecomesThePopupMenuItHolds)
{
    const bar::MenuModel model = {
        { bar::MenuItem::Kind::header, 0, "User", true, false, {} },
        { bar::MenuItem::Kind::item, 7, "Mine", true, true, {} },
        { bar::MenuItem::Kind::separator, 0, {}, true, false, {} },
        { bar::MenuItem::Kind::subMenu, 0, "Size", true, false, { { bar::MenuItem::Kind::item, 225, "125%", true, true, {} } } },
    };
    const auto menu = bar::toPopupMenu(model);
    // The iterator does not go into submenus by default, so the walk ends after "Size" and the
    // nested 125% entry is reached only through subMenu.
    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    EXPECT_TRUE(it.getItem().isSectionHeader);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getItem().itemID, 7);
    EXPECT_TRUE(it.getItem().isTicked);
    ASSERT_TRUE(it.next());
    EXPECT_TRUE(it.getItem().isSeparator);
    ASSERT_TRUE(it.next());
    ASSERT_NE(it.getItem().subMenu, nullptr);
    EXPECT_EQ(it.getItem().text, "Size");
    EXPECT_FALSE(it.next());
}

//==============================================================================
TEST(PresetBarHelp, ShortcutsFillBothColumnsThenSectionsGoToTheShorterLeftOnATie)
{
    // Shortcut paragraphs are 20 high; the sections' paragraphs 30, 100, 10, 10.
    const std::vector<float> heights = { 20, 20, 20, 20, 20, 20, 20, 20, 30, 100, 10, 10 };
    // The callback supplies the height of each paragraph for a given column width. Paragraphs are
    // numbered straight through: 0 to 7 are the shortcuts, 8 and 9 belong to Reverb and Filters,
    // 10 and 11 to Output. The column width is (1000 - 36) / 2 = 482, so the right column starts
    // at 518.
    const auto layout = bar::layoutHelp(1000.0f, 8, { "Reverb", "Filters", "Output" }, { 1, 1, 2 },
                                        [&](int index, float columnWidth)
                                        {
                                            EXPECT_FLOAT_EQ(columnWidth, 482.0f);
                                            return heights[(size_t) index];
                                        });
    EXPECT_FLOAT_EQ(layout.columnWidth, 482.0f);
    ASSERT_EQ(layout.items.size(), 1u + 8 + 3 + 4);
    EXPECT_EQ(layout.items[0].headingText, "SHORTCUTS");
    EXPECT_EQ(layout.items[0].area, juce::Rectangle<float>(0, 0, 482, 26));
    for (int i = 0; i < 8; ++i)
    {
        const auto& item = layout.items[(size_t) i + 1];
        EXPECT_EQ(item.paragraph, i);
        // Shortcuts fill row by row, even indices on the left. A row is 20 high plus a gap of 9,
        // and the first starts at 31, below the heading of 26 and a gap of 5. Index 5 is thus on
        // the right at 31 + 2 * 29 = 89.
        EXPECT_EQ(item.area, juce::Rectangle<float>(i % 2 == 0 ? 0.0f : 518.0f, 31.0f + 29.0f * (float) (i / 2), 482, 20)) << i;
    }
    // Four rows each: both columns end at 31 + 4 * 29 = 147, then 18 more. A tie: left.
    EXPECT_EQ(layout.items[9].headingText, "REVERB");
    EXPECT_EQ(layout.items[9].area, juce::Rectangle<float>(0, 165, 482, 26));
    EXPECT_EQ(layout.items[10].area, juce::Rectangle<float>(0, 196, 482, 30));
    // Left is now at 196 + 39 + 14 = 249: the right column is shorter.
    EXPECT_EQ(layout.items[11].headingText, "FILTERS");
    EXPECT_EQ(layout.items[11].area.getPosition(), juce::Point<float>(518, 165));
    EXPECT_EQ(layout.items[12].area, juce::Rectangle<float>(518, 196, 482, 100));
    // Right ends at 196 + 109 + 14 = 319; left (249) is shorter.
    EXPECT_EQ(layout.items[13].headingText, "OUTPUT");
    EXPECT_EQ(layout.items[13].area.getPosition(), juce::Point<float>(0, 249));
    EXPECT_EQ(layout.items[14].area, juce::Rectangle<float>(0, 280, 482, 10));
    // The section's second paragraph stays in the same column, below the first: 280 + 10 + 9 =
    // 299.
    EXPECT_EQ(layout.items[15].area, juce::Rectangle<float>(0, 299, 482, 10));
    // The height follows the longer column, including its closing gaps: the left one ends at 299 +
    // 10 + 9 + 14 = 332, the right one at 319.
    EXPECT_EQ(layout.height, 332);
}

TEST(PresetBarHelp, NarrowWidthsKeepTheColumnsAtZeroRatherThanNegative)
{
    // The gap between the columns is 36. At a width of 36 nothing is left for them, and at 10 the
    // plain formula would give (10 - 36) / 2 = -13.
    for (const float width : { 151.0f, 36.0f, 10.0f, 0.0f })
    {
        const auto layout = bar::layoutHelp(width, 2, { "Reverb" }, { 1 },
                                            [](int, float columnWidth)
                                            {
                                                // The measuring callback is checked too, since text
                                                // must not be laid out in a negative width.
                                                EXPECT_GE(columnWidth, 0.0f);
                                                return 12.0f;
                                            });
        EXPECT_GE(layout.columnWidth, 0.0f) << width;
        for (const auto& item : layout.items)
            EXPECT_GE(item.area.getWidth(), 0.0f) << width;
    }
    // Above the limit the plain formula holds: (152 - 36) / 2 = 58.
    EXPECT_FLOAT_EQ(bar::helpColumnWidth(152.0f), 58.0f);
}

TEST(PresetBarHelp, PanelPartsClampToZeroOnSmallPanels)
{
    // The card is inset by 40 at the sides and 30 at top and bottom, giving 1600 - 80 = 1520 by
    // 774 - 60 = 714. The cross keeps 8 clear of the close box's edges, running from 1510 + 8 to
    // 1510 + 20.
    const bar::TipsGeometry full(1600.0f, 774.0f);
    EXPECT_EQ(full.card, juce::Rectangle<float>(40, 30, 1520, 714));
    EXPECT_EQ(full.closeBox, juce::Rectangle<float>(1510, 46, 28, 28));
    EXPECT_EQ(full.viewport, juce::Rectangle<float>(70, 86, 1460, 636));
    EXPECT_EQ(full.crossA, juce::Line<float>(1518, 54, 1530, 66));

    // The card is just 20 by 40 here. The viewport is 60 narrower and 78 lower than its card,
    // which would give -40 by -38 without the clamp.
    const bar::TipsGeometry small(100.0f, 100.0f);
    EXPECT_EQ(small.viewport.getWidth(), 0.0f);
    EXPECT_EQ(small.viewport.getHeight(), 0.0f);
    EXPECT_EQ(small.title.getWidth(), 0.0f);
    EXPECT_EQ(small.card, juce::Rectangle<float>(40, 30, 20, 40));
}

TEST(PresetBarHelp, OnlyAPlainEscapeCloses)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    // Escape held with shift, ctrl or alt has to leave the help open, so the test for closing has
    // to look at the modifiers and not just the key code.
    const struct
    {
        KeyPress key;
        bool closes;
    } cases[] = {
        { KeyPress(KeyPress::escapeKey), true },
        { KeyPress(KeyPress::escapeKey, ModifierKeys::shiftModifier, 0), false },
        { KeyPress(KeyPress::escapeKey, ModifierKeys::ctrlModifier, 0), false },
        { KeyPress(KeyPress::escapeKey, ModifierKeys::altModifier, 0), false },
        { KeyPress(KeyPress::returnKey), false },
        { KeyPress('q'), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar::closesHelp(c.key), c.closes) << c.key.getTextDescription();
}
} // namespace
} // namespace corvane

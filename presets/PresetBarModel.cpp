// SPDX-License-Identifier: GPL-3.0-or-later
#include "presets/PresetBarModel.h"

#include <algorithm>

namespace corvane::presets::bar
{
namespace
{
// Appended to a cleaned name to build a path, and compared against in decideSave, so save targets
// and the in-place check agree on one extension.
const juce::String presetExtension(".corvane-preset");

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

//==============================================================================
Geometry::Geometry(float w, float h)
{
    // The label, name box, save and options zones form a group 610 wide, centred in the bar. At w
    // = 900 the group starts at 145 and ends at 755, the right edge of the options button (145 +
    // 572 + 38). Below 610 left turns negative and the group runs off both sides equally.
    const float left = (w - 610.0f) / 2.0f;
    const float barHeight = h - ruleHeight;
    rule = { 0.0f, barHeight, w, ruleHeight };
    label = { left, 0.0f, 76.0f, barHeight };
    nameBox = { left + 92.0f, (barHeight - nameBoxHeight) / 2.0f, nameBoxWidth, nameBoxHeight };
    previousArrow = nameBox.withWidth(arrowWidth);
    nextArrow = nameBox.withTrimmedLeft(nameBoxWidth - arrowWidth);
    nameText = { nameBox.getX() + 38.0f, nameBox.getY(), nameTextWidth, nameBoxHeight };
    saveButton = { left + 514.0f, 0.0f, 58.0f, barHeight };
    optionsButton = { left + 572.0f, 0.0f, 38.0f, barHeight };
    // The circle sits in a 22-unit square inset by 0.7 on each side, hence 20.6. Its centre and
    // that of the wider hit area both lie at w - 32, so keep the two in step when moving either.
    helpCircle = { w - 43.0f + 0.7f, (barHeight - 22.0f) / 2.0f + 0.7f, 20.6f, 20.6f };
    helpHitArea = { w - 52.0f, 0.0f, 40.0f, barHeight };
}

Zone hitZone(const Geometry& geometry, juce::Point<float> point)
{
    // juce::Rectangle::contains excludes the right and bottom edges.
    if (geometry.nameBox.contains(point))
    {
        // Measured from the box's left edge. The point is already known to be inside the box, so
        // the arrows need only a horizontal test. Both limits follow the half-open rule: exactly
        // arrowWidth is the name, and exactly nameBoxWidth - arrowWidth is the next arrow.
        const float x = point.x - geometry.nameBox.getX();
        if (x < arrowWidth)
            return previous;
        if (x >= nameBoxWidth - arrowWidth)
            return next;
        return name;
    }
    if (geometry.saveButton.contains(point))
        return save;
    if (geometry.optionsButton.contains(point))
        return options;
    if (geometry.helpHitArea.contains(point))
        return help;
    return none;
}

juce::Rectangle<float> partArea(const Geometry& geometry, Zone zone)
{
    // The save and options click areas span the bar's full height; this cuts them to the name
    // box's row while keeping their horizontal extent.
    const auto boxRow = [&geometry](juce::Rectangle<float> r) {
        return r.withY(geometry.nameBox.getY()).withHeight(geometry.nameBox.getHeight());
    };
    switch (zone)
    {
    case previous: return geometry.previousArrow;
    // Taking an arrow's width off both ends leaves the part hitZone reports as the name, so the
    // three areas in the box do not overlap.
    case name: return geometry.nameBox.reduced(arrowWidth, 0.0f);
    case next: return geometry.nextArrow;
    case save: return boxRow(geometry.saveButton);
    case options: return boxRow(geometry.optionsButton);
    case help: return geometry.helpCircle.expanded(3.0f);
    case none: break;
    }
    return {};
}

juce::String partTitle(Zone zone)
{
    switch (zone)
    {
    case previous: return "Previous preset";
    case name: return "Preset";
    case next: return "Next preset";
    case save: return "Save";
    case options: return "Options";
    case help: return "Help";
    case none: break;
    }
    return {};
}

juce::String spokenName(const juce::String& currentName, bool modified)
{
    // Tested first, so the modified flag has no effect while there is no current name.
    if (currentName.isEmpty())
        return "No preset";
    return modified ? currentName + ", modified" : currentName;
}

juce::String displayName(const juce::String& currentName, bool modified)
{
    // The text has bytes outside ASCII, which juce::String's plain char constructor does not
    // accept, so it is passed explicitly as UTF-8.
    if (currentName.isEmpty())
        return juce::String(juce::CharPointer_UTF8("\xe2\x80\x94"));
    return currentName.toUpperCase() + (modified ? " *" : "");
}

//==============================================================================
SaveAction decideSave(const PresetLibrary& library)
{
    // Held across the reads below so that the file and the name come from one state of the
    // library.
    const juce::ScopedLock scope(library.getLock());
    const auto file = library.getCurrentUserPresetFile();
    if (file == juce::File())
        return { false, {}, {} };

    // The current preset's own file, which need not carry the name stored inside it (the
    // file may have been renamed or copied): saving under the stored name would write
    // another preset's file and leave this one as it was.
    const auto stem = file.getFileNameWithoutExtension();
    const auto folder = library.getPresetFolder(library.getProductName());
    // Saving in place needs both tests: cleaning must leave the stem unchanged, and the rebuilt
    // path must be this very file. The second test also turns away a file in a subfolder or with
    // another extension. The stem becomes the name to write, while the stored name is passed along
    // separately.
    if (PresetLibrary::makePresetFileName(stem) == stem && file == folder.getChildFile(stem + presetExtension))
        return { true, stem, library.getCurrentName() };

    // A file the library cannot write back under its own name (in a subfolder, or a name the
    // cleaning would change): ask, suggesting the name the user knows it by.
    return { false, {}, library.getCurrentName() };
}

DialogSaveAction decideDialogSave(const PresetLibrary& library, const juce::String& typedName)
{
    // Two different typed names can clean to the same file name, so the existence check and the
    // question below work on the cleaned name, not on what was typed.
    const auto fileName = PresetLibrary::makePresetFileName(typedName);
    DialogSaveAction action;
    if (fileName.isEmpty())
        return action; // the library refuses the name with its own message

    action.target = library.getPresetFolder(library.getProductName()).getChildFile(fileName + presetExtension);
    // Saving over the current preset's own file goes ahead without a question; only replacing a
    // different existing file asks.
    if (action.target.existsAsFile() && action.target != library.getCurrentUserPresetFile())
    {
        action.askReplace = true;
        action.replaceMessage = quoted(action.target.getFileNameWithoutExtension()) + " already exists. Replace it?";
    }
    return action;
}

juce::Result loadEntry(PresetLibrary& library, const PresetEntry& entry)
{
    // A factory index of zero or more selects the factory path, and entry.file is then not looked
    // at. A failed file load returns before onChanged, so listeners are told only about loads that
    // went through.
    if (entry.factoryIndex >= 0)
        library.loadFactoryPreset(entry.factoryIndex);
    else if (!library.loadPresetFile(juce::File(entry.file)))
        return juce::Result::fail(quoted(entry.name)
                                  + " couldn't be read. The file may be damaged or from a newer version.");
    // The hook is optional, and calling an empty std::function would throw.
    if (library.onChanged)
        library.onChanged();
    return juce::Result::ok();
}

juce::Result deleteEntry(PresetLibrary& library, const PresetEntry& entry)
{
    const auto folder = library.getPresetFolder(library.getProductName());
    // Factory entries and relative paths stop here, because juce::File expects an absolute path.
    const bool isFile = entry.factoryIndex < 0 && juce::File::isAbsolutePath(entry.file);
    const juce::File file = isFile ? juce::File(entry.file) : juce::File();
    // The order matters: deleteFile runs only once the path is known to be an existing file inside
    // the preset folder, at any depth. The existence test is needed because JUCE's deleteFile also
    // reports success when nothing was there, and because it rules out folders.
    const bool deleted = isFile && folder != juce::File() && file.isAChildOf(folder) && file.existsAsFile()
                         && file.deleteFile();
    if (!deleted)
        return juce::Result::fail("Couldn't delete " + file.getFullPathName() + ". The folder may be read-only.");

    // Done after the deletion but before onChanged, so listeners no longer find the deleted preset
    // as the current one.
    if (library.isCurrentPreset(entry))
        library.clearCurrentPreset();
    if (library.onChanged)
        library.onChanged();
    return juce::Result::ok();
}

juce::String deleteQuestion(const PresetEntry& entry)
{
    return "Delete " + quoted(entry.name) + "? This can't be undone.";
}

//==============================================================================
namespace
{
// The helpers here fill MenuItem by position: kind, id, text, enabled, ticked, children. Headers
// and separators carry id 0, the value JUCE's popup menus return when nothing was chosen.
MenuItem item(int id, const juce::String& text, bool enabled, bool ticked)
{
    return { MenuItem::Kind::item, id, text, enabled, ticked, {} };
}

MenuItem header(const juce::String& text)
{
    return { MenuItem::Kind::header, 0, text, true, false, {} };
}

MenuItem separator()
{
    return { MenuItem::Kind::separator, 0, {}, true, false, {} };
}

juce::String sectionTitle(const juce::String& category)
{
    if (category == "Factory")
        return "Factory presets";
    if (category == "User")
        return "User";
    return "From " + category;
}
} // namespace

// Builds the menu in one pass over entries. Factory presets with a description are gathered into a
// sub-menu per description, placed after the plain factory presets. For example, Init (no
// description), A (Bass), B (Lead), C (Bass) and the user's Mine give the header "Factory
// presets", Init, Bass with A and C, Lead with B, the header "User", then Mine.
MenuModel presetMenu(const PresetLibrary& library, const std::vector<PresetEntry>& entries)
{
    const auto& factory = library.getFactoryPresets();
    const auto currentDescription = library.getCurrentPresetDescription();
    const bool modified = library.isPresetModified();

    MenuModel menu;
    std::vector<MenuItem> pending; // description sub-menus, in order of first use
    auto flushPending = [&]
    {
        for (auto& subMenu : pending)
        {
            // The tick is set here, when the group is complete. Editing the current preset removes
            // the tick from its group.
            subMenu.ticked = subMenu.text == currentDescription && !modified;
            menu.push_back(std::move(subMenu));
        }
        pending.clear();
    };

    // Empty until the first header is written, so even a first entry with an empty category gets
    // one.
    std::optional<juce::String> previousCategory;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        // The id is the position in entries plus one, which keeps 0 free for a dismissed menu.
        // Grouped items keep it too: C in the example has id 4. A result must be looked up in the
        // same list, in the same order.
        const auto entryItem = item(static_cast<int>(i) + 1, entry.name, true, library.isCurrentPreset(entry));
        const bool validFactory = entry.factoryIndex >= 0 && static_cast<size_t>(entry.factoryIndex) < factory.size();
        const auto description = validFactory ? factory[static_cast<size_t>(entry.factoryIndex)].description : juce::String();
        if (description.isNotEmpty())
        {
            auto found = std::find_if(pending.begin(), pending.end(),
                                      [&](const MenuItem& subMenu) { return subMenu.text == description; });
            // insert may move the vector's storage, so found takes the iterator it returns. A
            // group keeps the place of its first preset.
            if (found == pending.end())
                found = pending.insert(pending.end(), { MenuItem::Kind::subMenu, 0, description, true, false, {} });
            found->children.push_back(entryItem);
            // Skips the header code, so when every factory preset has a description no "Factory
            // presets" header appears.
            continue;
        }
        if (previousCategory != entry.category)
        {
            // The groups must go in before the first header of another category, or they would
            // land below it. Later calls find pending empty and add nothing.
            if (entry.category != "Factory")
                flushPending();
            menu.push_back(header(sectionTitle(entry.category)));
            previousCategory = entry.category;
        }
        menu.push_back(entryItem);
    }
    // Covers a list that ends with factory presets, where no later category triggered the flush.
    flushPending();
    return menu;
}

std::optional<PresetEntry> currentUserEntry(const PresetLibrary& library)
{
    const juce::ScopedLock scope(library.getLock());
    const auto file = library.getCurrentUserPresetFile();
    if (file == juce::File())
        return std::nullopt;
    // The index of -1 and the full path mark this as a file entry, the form deleteEntry accepts.
    return PresetEntry { library.getCurrentName(), -1, file.getFullPathName(), "User" };
}

MenuModel optionsMenu(const PresetLibrary& library, const juce::String& versionText, bool offersSizes,
                      int sizePercent)
{
    MenuModel menu;
    if (versionText.isNotEmpty())
    {
        // Disabled, so the version shows as text that can't be chosen.
        menu.push_back(item(versionId, versionText, false, false));
        menu.push_back(separator());
    }
    menu.push_back(item(saveAsId, "Save as...", true, false));
    if (const auto entry = currentUserEntry(library))
        menu.push_back(item(deleteId, "Delete " + quoted(entry->name), true, false));
    else
        menu.push_back(item(deleteId, "Delete", false, false));
    menu.push_back(item(showFolderId, "Show presets folder", true, false));
    if (offersSizes)
    {
        MenuItem size { MenuItem::Kind::subMenu, 0, "Size", true, false, {} };
        // Each id is the percentage plus sizeIdOffset, so the chosen size can be recovered from
        // the id alone. If sizePercent is not among sizePercents, no size is ticked.
        for (const int percent : sizePercents)
            size.children.push_back(item(percent + sizeIdOffset, juce::String(percent) + "%", true, percent == sizePercent));
        menu.push_back(separator());
        menu.push_back(std::move(size));
    }
    return menu;
}

juce::PopupMenu toPopupMenu(const MenuModel& model)
{
    juce::PopupMenu menu;
    for (const auto& entry : model)
    {
        switch (entry.kind)
        {
        case MenuItem::Kind::item:
            menu.addItem(entry.id, entry.text, entry.enabled, entry.ticked);
            break;
        case MenuItem::Kind::header:
            menu.addSectionHeader(entry.text);
            break;
        case MenuItem::Kind::separator:
            menu.addSeparator();
            break;
        case MenuItem::Kind::subMenu:
            // Recurses into the children, whose ids pass through unchanged. The null argument is
            // the icon.
            menu.addSubMenu(entry.text, toPopupMenu(entry.children), entry.enabled, nullptr, entry.ticked);
            break;
        }
    }
    return menu;
}

//==============================================================================
float helpColumnWidth(float width)
{
    // Narrow panels would otherwise get negative columns.
    return std::max(0.0f, (width - helpColumnGap) / 2.0f);
}

// Places headings and paragraphs in two columns, asking paragraphHeight for each paragraph's
// height at the column width. With three shortcuts 20 high, the left column reaches 31 + 29 + 29 =
// 89 and the right 60, so sections start at 107. A section with one such pair goes left and ends
// at 107 + 31 + 29 + 14 = 181; the next starts on the right at 107.
HelpLayout layoutHelp(float width, int shortcutCount, const std::vector<juce::String>& sectionTitles,
                      const std::vector<int>& sectionPairCounts,
                      const std::function<float(int, float)>& paragraphHeight)
{
    constexpr float headingHeight = 26.0f;
    constexpr float afterHeading = 31.0f;
    constexpr float afterParagraph = 9.0f;
    constexpr float afterShortcuts = 18.0f;
    constexpr float afterSection = 14.0f;

    HelpLayout layout;
    const float c = helpColumnWidth(width);
    layout.columnWidth = c;
    const float columnX[2] = { 0.0f, c + helpColumnGap };
    float y[2] = { afterHeading, afterHeading };
    // Runs on from the shortcuts through the sections, so the caller's paragraphs must be stored
    // in that same order. Headings carry -1 instead.
    int paragraph = 0;

    auto addParagraph = [&](int column)
    {
        const float h = paragraphHeight(paragraph, c);
        layout.items.push_back({ { columnX[column], y[column], c, h }, false, {}, paragraph });
        y[column] += h + afterParagraph;
        ++paragraph;
    };

    layout.items.push_back({ { 0.0f, 0.0f, c, headingHeight }, true, "SHORTCUTS", -1 });
    // Shortcuts alternate left and right, reading across in rows, though each column advances by
    // its own heights.
    for (int i = 0; i < shortcutCount; ++i)
        addParagraph(i % 2);
    // Levels both columns so that sections start below the longer one.
    y[0] = y[1] = std::max(y[0], y[1]) + afterShortcuts;

    for (size_t s = 0; s < sectionTitles.size(); ++s)
    {
        // A whole section goes into the shorter column, left on a tie, and is never split.
        const int column = y[0] <= y[1] ? 0 : 1;
        layout.items.push_back({ { columnX[column], y[column], c, headingHeight }, true, sectionTitles[s].toUpperCase(), -1 });
        y[column] += afterHeading;
        // A title without a matching count still gets its heading, with no paragraphs under it.
        const int pairs = s < sectionPairCounts.size() ? sectionPairCounts[s] : 0;
        for (int p = 0; p < pairs; ++p)
            addParagraph(column);
        y[column] += afterSection;
    }
    // Includes the gap after the last section, which leaves some space at the bottom of the
    // scrolled text.
    layout.height = juce::roundToInt(std::max(y[0], y[1]));
    return layout;
}

// Coordinates are relative to the whole panel, not the card. At 900 by 600 the card is 820 by 540
// at (40, 30), and the viewport is 760 by 462 at (70, 86), ending 22 above the card's bottom edge.
// Sizes are clamped at zero so a small window can't produce negative ones.
TipsGeometry::TipsGeometry(float w, float h)
{
    const float cardWidth = std::max(0.0f, w - 80.0f);
    const float cardHeight = std::max(0.0f, h - 60.0f);
    card = { 40.0f, 30.0f, cardWidth, cardHeight };
    outline = { 40.7f, 30.7f, std::max(0.0f, w - 80.0f - 1.4f), std::max(0.0f, h - 60.0f - 1.4f) };
    title = { 70.0f, 46.0f, std::max(0.0f, cardWidth - 60.0f), 28.0f };
    // The cross's two strokes span 12 by 12 and share their centre, (cardWidth + 4, 60), with the
    // 28-unit close box, so move them together.
    const float x0 = cardWidth - 2.0f;
    crossA = { x0, 54.0f, x0 + 12.0f, 66.0f };
    crossB = { x0 + 12.0f, 54.0f, x0, 66.0f };
    closeBox = { 40.0f + cardWidth - 50.0f, 46.0f, 28.0f, 28.0f };
    viewport = { 70.0f, 86.0f, std::max(0.0f, w - 140.0f), std::max(0.0f, h - 138.0f) };
}

bool closesHelp(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Compares the key code and checks the modifiers separately, so Escape with Shift, Ctrl or Alt
    // held does not close the panel.
    return key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown()
           && !mods.isAltDown();
}
} // namespace corvane::presets::bar

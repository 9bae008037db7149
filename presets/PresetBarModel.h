// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "presets/PresetLibrary.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <vector>

// The preset bar's decisions, kept apart from its window so they can be checked without one:
// where its zones lie, what it shows, what SAVE and the dialogs do, what its menus hold and how
// the help text is laid out.
namespace corvane::presets::bar
{
inline constexpr float ruleHeight = 1.4f;      // bottom rule of the bar
inline constexpr float nameBoxWidth = 400.0f;
inline constexpr float nameBoxHeight = 34.0f;
inline constexpr float arrowWidth = 34.0f;     // each end of the name box
inline constexpr float nameTextWidth = 324.0f; // between the arrows, 4 units clear of each

// Clickable parts of the bar.
enum Zone
{
    none = 0,
    previous = 1,
    name = 2,
    next = 3,
    save = 4,
    options = 5,
    help = 6
};

// The bar's rectangles for a bar of width w and height h (54 in the editor).
struct Geometry
{
    Geometry(float w, float h);

    juce::Rectangle<float> rule, label, nameBox, previousArrow, nextArrow, nameText, saveButton,
        optionsButton, helpCircle, helpHitArea;
};

// The zone under a point, right and bottom edges excluded.
Zone hitZone(const Geometry& geometry, juce::Point<float> point);

// Where a zone's keyboard part sits, and its focus mark with it: the arrows, the name between
// them, SAVE and the options at the height of the name box, the help button's circle.
juce::Rectangle<float> partArea(const Geometry& geometry, Zone zone);

// A zone's name for screen readers ("Save" as printed; the symbols by what they do).
juce::String partTitle(Zone zone);

// The current preset as a screen reader says it: its name and ", modified" once changed;
// "No preset" without a name.
juce::String spokenName(const juce::String& currentName, bool modified);

// The text of the name box: the upper-cased name, " *" once modified, "—" without a name.
juce::String displayName(const juce::String& currentName, bool modified);

// What SAVE does: overwrite the current user preset's own file, or ask for a name.
struct SaveAction
{
    bool overwrite = false;
    juce::String name;        // the name to save under when overwriting
    juce::String dialogField; // the save dialog's first text: the current user preset's name
};

SaveAction decideSave(const PresetLibrary& library);

// What "Save" in the save dialog does with a typed name.
struct DialogSaveAction
{
    bool askReplace = false;
    juce::File target;          // the file the name leads to
    juce::String replaceMessage; // the question when asking
};

DialogSaveAction decideDialogSave(const PresetLibrary& library, const juce::String& typedName);

// Loads a menu entry; a failed file gives the message for "Preset not loaded".
juce::Result loadEntry(PresetLibrary& library, const PresetEntry& entry);

// Deletes a user preset's file when it lies inside this product's folder, forgetting it as
// the current preset; the message for "Preset" otherwise.
juce::Result deleteEntry(PresetLibrary& library, const PresetEntry& entry);

// The text asking before a delete.
juce::String deleteQuestion(const PresetEntry& entry);

// One line of a menu, enough to build a JUCE PopupMenu and to check what it holds.
struct MenuItem
{
    enum class Kind
    {
        item,
        header,
        separator,
        subMenu
    };

    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuItem> children; // of a sub-menu
};

using MenuModel = std::vector<MenuItem>;

// Options menu ids.
enum OptionsId
{
    saveAsId = 1,
    deleteId = 2,
    showFolderId = 3,
    versionId = 4,
    sizeIdOffset = 100 // size ids are the percentage plus this
};

inline constexpr int sizePercents[] = { 100, 125, 150 };

// The preset menu for `entries` (ids are positions + 1).
MenuModel presetMenu(const PresetLibrary& library, const std::vector<PresetEntry>& entries);

// The options menu; the size sub-menu only when the editor offers sizes.
MenuModel optionsMenu(const PresetLibrary& library, const juce::String& versionText,
                      bool offersSizes, int sizePercent);

// The current user preset as a menu entry, when there is one.
std::optional<PresetEntry> currentUserEntry(const PresetLibrary& library);

juce::PopupMenu toPopupMenu(const MenuModel& model);

// Help text layout: the heights of paragraphs come from the caller (the text layout engine in
// the window, any numbers in tests).
struct HelpItem
{
    juce::Rectangle<float> area;
    bool heading = false;
    juce::String headingText;
    int paragraph = -1; // index into the paragraphs in the order they were measured
};

struct HelpLayout
{
    std::vector<HelpItem> items;
    float columnWidth = 0.0f;
    int height = 0;
};

inline constexpr float helpColumnGap = 36.0f;

float helpColumnWidth(float width);

// Lays out the shortcut paragraphs, then the sections; `paragraphHeight(index, columnWidth)`
// measures paragraph `index` (shortcuts first, then every section's pairs in order).
HelpLayout layoutHelp(float width, int shortcutCount, const std::vector<juce::String>& sectionTitles,
                      const std::vector<int>& sectionPairCounts,
                      const std::function<float(int, float)>& paragraphHeight);

// The help panel's parts for a panel of width w and height h.
struct TipsGeometry
{
    TipsGeometry(float w, float h);

    juce::Rectangle<float> card, outline, title, closeBox, viewport;
    juce::Line<float> crossA, crossB;
};

// Whether a key closes the help panel: Escape with no Shift, Ctrl or Alt.
bool closesHelp(const juce::KeyPress& key);
} // namespace corvane::presets::bar

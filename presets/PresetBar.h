// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/KeyboardFocus.h"
#include "presets/PresetBarModel.h"
#include "presets/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvane::presets
{
// The strip across the top of the editor: the current preset's name between previous and
// next arrows (click it for every preset), SAVE, the options menu and the help button. Every
// action goes through the preset library. Menus and dialogs are asynchronous and hold only
// weak references to the bar, so they are harmless once the editor has closed. For the
// keyboard and screen readers each zone is a part of its own (buttons, and the name as a
// combo box that reads the current preset); Space or Enter acts as a click.
class PresetBar : public juce::Component, private juce::Timer, private juce::ComponentListener
{
public:
    using TextPair = std::pair<juce::String, juce::String>;

    struct HelpSection
    {
        juce::String title;
        std::vector<TextPair> pairs; // control, explanation
    };

    PresetBar(PresetLibrary& library, juce::Typeface::Ptr typeface);
    ~PresetBar() override;

    // Hooks the editor fills.
    std::function<void(int)> onSizeChosen; // window size in percent
    int sizePercent = 100;
    std::vector<TextPair> shortcuts; // gesture, effect; the built-in ones first
    std::vector<HelpSection> helpSections;
    juce::String versionText;

    class HelpText;
    class TipsPanel;
    class Part;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void parentSizeChanged() override;
    void resized() override;

    // What a click on a zone does.
    void activate(bar::Zone zone);

    // The actions behind the zones, callable directly (tests, keyboard shortcuts).
    void openPresetMenu();
    void openOptionsMenu();
    void saveClicked();
    void openSaveDialog();
    void openHelp();

    TipsPanel* getHelpPanel() const noexcept { return helpPanel.get(); }
    // The zones' parts, left to right: previous, name, next, SAVE, options, help.
    std::vector<juce::Component*> getParts() const;
    // The name as a screen reader says it: the preset, then whether it was changed.
    juce::String getSpokenName() const;
    bar::Geometry getGeometry() const;

private:
    void timerCallback() override;
    void componentMovedOrResized(juce::Component&, bool, bool) override;

    void applyOptionsResult(int result, const std::optional<PresetEntry>& kept);
    void saveTyped(const juce::String& typedName);
    void confirmDelete(const PresetEntry& entry);
    void reportFailure(const juce::Result& result);
    void placeHelpPanel();
    juce::Rectangle<int> screenArea(juce::Rectangle<float> local) const;

    PresetLibrary& library;
    juce::Typeface::Ptr typeface;
    std::unique_ptr<TipsPanel> helpPanel;
    std::vector<std::unique_ptr<Part>> parts;
    bool shownModified = false;
    juce::String shownName;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetBar)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBar)
};

// The scrolled content of the help panel: the shortcuts, then the editor's sections, in two
// columns.
class PresetBar::HelpText : public juce::Component
{
public:
    HelpText(std::vector<TextPair> shortcuts, std::vector<HelpSection> sections, juce::Typeface::Ptr typeface);

    // Lays the text out for `width`; returns the content height in whole units.
    int layout(float width);

    const bar::HelpLayout& getLayout() const noexcept { return laidOut; }

    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Everything the panel says, as plain text for screen readers.
    juce::String getPlainText() const;

private:
    juce::AttributedString paragraphText(const TextPair& pair) const;

    std::vector<TextPair> shortcuts;
    std::vector<HelpSection> sections;
    juce::Typeface::Ptr typeface;
    std::vector<TextPair> paragraphs; // shortcuts, then every section's pairs
    std::vector<juce::TextLayout> paragraphLayouts;
    bar::HelpLayout laidOut;
};

// The help overlay over the whole editor: a dark card with a title, a close cross and the
// scrolling help text. Escape, a click outside the card or on the cross closes it. For the
// keyboard and screen readers it is a dialog: the focus stays on its close button until it
// closes, and the arrows and page keys scroll the text.
class PresetBar::TipsPanel : public juce::Component
{
public:
    class CloseButton;

    TipsPanel(std::vector<TextPair> shortcuts, std::vector<HelpSection> sections, juce::Typeface::Ptr typeface);
    ~TipsPanel() override;

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Hides the panel now and takes it off its parent on the next message.
    void close();
    // Called once the panel has been hidden (the bar hands the focus back to its help part).
    std::function<void()> onClose;

    HelpText& getText() noexcept { return text; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getCloseButton() noexcept;

private:
    HelpText text;
    juce::Viewport viewport;
    juce::Typeface::Ptr typeface;
    std::unique_ptr<CloseButton> closeButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TipsPanel)
};
} // namespace corvane::presets

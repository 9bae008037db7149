// SPDX-License-Identifier: GPL-3.0-or-later
#include "presets/PresetBar.h"

#include "core/JuceCompat.h"

namespace corvane::presets
{
namespace
{
namespace colours
{
const juce::Colour background(0xff0e0a0c);
const juce::Colour rule(0xff3c2d1c);
const juce::Colour label(0xff8c642d);
const juce::Colour nameBoxFill(0xff100b0d);
const juce::Colour nameBoxOutline(0xff46341e);
const juce::Colour amber(0xffeba73a);
const juce::Colour name(0xffecd6aa);
const juce::Colour prefix(0xff8c642d);
const juce::Colour prefixHovered(0xffa98c63);
// Alpha 0x99 is 153 of 255, so this is black at 60 % and the editor stays visible, dimmed, around
// the help card.
const juce::Colour wash(0x99000000);
const juce::Colour cardOutline(0xff8c642d);
} // namespace colours

// Passed to Colour::brighter, which divides a channel's distance from 255 by 1 + this value:
// amber's blue of 58 is 197 away, 197 / 1.35 is about 146, and the hovered blue becomes about 109.
constexpr float hoverBrightening = 0.35f;
// Five looks a second: a preset change made outside the bar shows after at most about this long.
constexpr int timerIntervalMs = 200;

// Kerning is a fraction of the font height, not a distance: 0.32 at height 11 adds about 3.5 units
// after a character.
juce::Font faceFont(const juce::Typeface::Ptr& typeface, float height, float kerning)
{
    return compat::FontOptions(typeface).withHeight(height).withKerningFactor(kerning);
}

// juce::String's plain char constructor expects ASCII, so literals holding multi-byte characters
// have to come through here.
juce::String fromUtf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

// A message box of our own, so it can be centred on the editor without keeping a pointer to
// it: the editor may close while the box is open. The first button gives 1, the second 0.
void showBox(juce::Component* centreOn, juce::MessageBoxIconType icon, const juce::String& title,
             const juce::String& message, const juce::StringArray& buttons, std::function<void(int)> onResult)
{
    // A raw pointer on purpose: the final true passed to enterModalState makes JUCE delete the
    // window once it is dismissed, so nobody here may delete it or keep it.
    auto* window = new juce::AlertWindow(title, message, icon);
    // Buttons after the first share the result 0 and the Escape key, so a box built here can tell
    // just two answers apart.
    for (int i = 0; i < buttons.size(); ++i)
        window->addButton(buttons[i], i == 0 ? 1 : 0,
                          i == 0 ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress(juce::KeyPress::escapeKey));
    // A component that is not on screen has no useful position to centre on, so the window then
    // keeps its own placement.
    if (centreOn != nullptr && centreOn->isShowing())
        window->centreAroundComponent(centreOn->getTopLevelComponent(), window->getWidth(), window->getHeight());
    // The call returns at once and the answer arrives later on the message thread. The callback is
    // moved into the modal callback because showBox's own parameter is gone by then; it may be
    // null, as for the plain warnings.
    window->enterModalState(true, juce::ModalCallbackFunction::create([onResult = std::move(onResult)](int result) {
                                if (onResult)
                                    onResult(result);
                            }),
                            true);
}
} // namespace

//==============================================================================
// One zone of the bar for the keyboard and screen readers. Clicks go through to the bar,
// which handles the pointer itself; the part only takes the focus, draws the focus mark and
// answers Space, Enter and the screen reader's press.
class PresetBar::Part : public juce::Component
{
public:
    Part(PresetBar& presetBar, bar::Zone zoneOfBar) : owner(presetBar), zone(zoneOfBar)
    {
        setTitle(bar::partTitle(zone));
        setWantsKeyboardFocus(true);
        // Besides letting clicks through, this keeps the bar itself under the pointer. paint asks
        // isMouseOver() without children, so a part that caught the mouse would switch off the
        // hover colour over its zone.
        setInterceptsMouseClicks(false, false);
    }

    bar::Zone getZone() const noexcept { return zone; }
    bool isFocusMarkShown() const { return focusMark.isShown(*this); }

    void paint(juce::Graphics& g) override
    {
        if (! focusMark.isShown(*this))
            return;
        // A stroke is centred on its path, so the outline is drawn half a thickness inside the
        // bounds; otherwise its outer half would be clipped.
        const auto area = getLocalBounds().toFloat().reduced(keyboard::markThicknessUnits / 2.0f);
        g.setColour(keyboard::focusMarkColour);
        if (zone == bar::help)
            g.drawEllipse(area, keyboard::markThicknessUnits);
        else
            g.drawRoundedRectangle(area, 5.0f, keyboard::markThicknessUnits);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        // Returning false passes the key on to the parent components, so Tab, arrows and shortcuts
        // keep working while a part has the focus.
        if (keyboard::actionFor(key) != keyboard::Action::press)
            return false;
        // A scope object: it has to exist before activate and last until the return, so that it
        // spans the focus changes activate causes.
        const keyboard::KeyboardMove move;
        owner.activate(zone);
        return true;
    }

    void focusGained(FocusChangeType cause) override { focusMark.gained(*this, cause); }
    void focusLost(FocusChangeType) override { focusMark.lost(*this); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        // The action is stored in the handler and called by the system later, so it checks that
        // the part still exists before it reaches the bar through it.
        auto press = [safe = juce::Component::SafePointer<Part>(this)] {
            if (safe != nullptr)
                safe->owner.activate(safe->zone);
        };
        auto actions = juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, press);
        // These two zones open a popup, so they also offer the reader's show-menu action, which
        // runs the same callback as a press.
        if (zone == bar::name || zone == bar::options)
            actions.addAction(juce::AccessibilityActionType::showMenu, press);
        // The name box differs from the rest: it is announced as a combo box and carries a text
        // value, so the reader can speak the current preset. The others are plain buttons.
        if (zone != bar::name)
            return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::button, std::move(actions));
        return std::make_unique<juce::AccessibilityHandler>(
            *this, juce::AccessibilityRole::comboBox, std::move(actions),
            juce::AccessibilityHandler::Interfaces { std::make_unique<SpokenName>(owner) });
    }

private:
    // The name box's value: the current preset and whether it was changed, read-only.
    class SpokenName : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit SpokenName(PresetBar& presetBar) : owner(presetBar) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return owner.getSpokenName(); }
        void setValueAsString(const juce::String&) override {}

    private:
        PresetBar& owner;
    };

    // A plain reference is enough because the bar owns its parts and so outlives them.
    PresetBar& owner;
    const bar::Zone zone;
    keyboard::FocusMark focusMark;
};

//==============================================================================
PresetBar::PresetBar(PresetLibrary& presetLibrary, juce::Typeface::Ptr face)
    : library(presetLibrary), typeface(std::move(face))
{
    // These pairs come first in the help text, ahead of the sections in helpSections; openHelp
    // copies both into the panel when it opens.
    shortcuts = {
        { "Drag up or right", "Turns a knob" },
        { "Shift-drag", "Fine adjustment" },
        { "Double-click a knob", "Back to its default" },
        { "Click a printed value", "Jumps the knob straight to it" },
        { "Rest the pointer on a knob", "Shows its value" },
        { "Click the preset name", "Lists every preset; the arrows step through them" },
    };
    setName("Presets");
    setRepaintsOnMouseActivity(true);
    // The order matters in two other places: timerCallback finds the name box by index, and
    // openHelp returns the focus to parts.back(), which has to be the help button. A new zone must
    // keep both true.
    for (const auto zone : { bar::previous, bar::name, bar::next, bar::save, bar::options, bar::help })
    {
        parts.push_back(std::make_unique<Part>(*this, zone));
        addAndMakeVisible(*parts.back());
    }
    // The bar listens to itself because a new transform is reported through
    // componentMovedOrResized, and the help panel must follow it.
    addComponentListener(this);
    startTimer(timerIntervalMs);
}

PresetBar::~PresetBar()
{
    // The timer and the listener go first, so neither can call into a bar that is being taken
    // apart.
    stopTimer();
    removeComponentListener(this);
    // The panel is a child of the bar's parent but is owned here; destroying it also takes it out
    // of that parent.
    helpPanel.reset();
}

void PresetBar::resized()
{
    const auto geometry = getGeometry();
    // Zones have fractional edges, so the bounds are rounded outwards: an area from 10.4 to 30.6
    // becomes 10 to 31 and the focus mark is not cut.
    for (auto& part : parts)
        part->setBounds(bar::partArea(geometry, part->getZone()).getSmallestIntegerContainer());
}

// The pointers stay owned by the bar and are valid no longer than it is.
std::vector<juce::Component*> PresetBar::getParts() const
{
    std::vector<juce::Component*> result;
    for (const auto& part : parts)
        result.push_back(part.get());
    return result;
}

juce::String PresetBar::getSpokenName() const
{
    // Read straight from the library rather than from the shown copies, so a reader hears the
    // present state even between two timer ticks.
    return bar::spokenName(library.getCurrentName(), library.isPresetModified());
}

bar::Geometry PresetBar::getGeometry() const
{
    // resized, paint, mouseUp and the menus all build their geometry here, which keeps the drawn,
    // clicked and focused areas in agreement.
    return { static_cast<float>(getWidth()), static_cast<float>(getHeight()) };
}

//==============================================================================
void PresetBar::paint(juce::Graphics& g)
{
    const auto geometry = getGeometry();
    // getMouseXYRelative gives a position even when the pointer is elsewhere, so isMouseOver has
    // to be asked first or a zone could stay lit.
    const auto hovered = isMouseOver() ? bar::hitZone(geometry, getMouseXYRelative().toFloat()) : bar::none;
    auto zoneColour = [hovered](bar::Zone zone, juce::Colour colour)
    { return hovered == zone ? colour.brighter(hoverBrightening) : colour; };

    g.fillAll(colours::background);
    g.setColour(colours::rule);
    g.fillRect(geometry.rule);

    g.setColour(colours::label);
    g.setFont(faceFont(typeface, 11.0f, 0.32f));
    g.drawText("PRESET", geometry.label, juce::Justification::centredRight, false);

    g.setColour(colours::nameBoxFill);
    g.fillRoundedRectangle(geometry.nameBox, 5.0f);
    g.setColour(colours::nameBoxOutline);
    // The inset of 0.7 is half the 1.4 stroke, which keeps the outline inside the name box.
    g.drawRoundedRectangle(geometry.nameBox.reduced(0.7f), 5.0f, 1.4f);

    g.setFont(faceFont(typeface, 19.0f, 0.0f));
    g.setColour(zoneColour(bar::previous, colours::amber));
    g.drawText(fromUtf8("\xe2\x80\xb9"), geometry.previousArrow, juce::Justification::centred, false);
    g.setColour(zoneColour(bar::next, colours::amber));
    g.drawText(fromUtf8("\xe2\x80\xba"), geometry.nextArrow, juce::Justification::centred, false);

    const auto nameFont = faceFont(typeface, 14.0f, 0.12f);
    const auto shown = bar::displayName(library.getCurrentName(), shownModified);
    const auto description = library.getCurrentPresetDescription();
    g.setFont(nameFont);
    // Without a description the prefix stays empty, and the separator goes with it.
    const auto prefix = description.isNotEmpty() ? description.toUpperCase() + fromUtf8(" \xc2\xb7 ") : juce::String();
    // Both widths are measured before drawing, because the two differently coloured texts are
    // centred together as one line.
    const float a = nameFont.getStringWidthFloat(prefix);
    const float b = nameFont.getStringWidthFloat(shown);
    // The description is a bonus: if it does not fit beside the name in full, it is dropped and
    // the name gets the whole width.
    if (prefix.isNotEmpty() && a + b <= bar::nameTextWidth)
    {
        // Half of the leftover width goes in front. If nameTextWidth were 200, a prefix of 60 and
        // a name of 80 would leave 60, so the line would start 30 units in and the name at 90.
        const float x = geometry.nameText.getX() + (bar::nameTextWidth - (a + b)) / 2.0f;
        g.setColour(hovered == bar::name ? colours::prefixHovered : colours::prefix);
        g.drawText(prefix, juce::Rectangle<float>(x, geometry.nameBox.getY(), a, bar::nameBoxHeight),
                   juce::Justification::centredLeft, false);
        g.setColour(zoneColour(bar::name, colours::name));
        g.drawText(shown, juce::Rectangle<float>(x + a, geometry.nameBox.getY(), b, bar::nameBoxHeight),
                   juce::Justification::centredLeft, false);
    }
    else
    {
        g.setColour(zoneColour(bar::name, colours::name));
        // The name may be squeezed to 75 % of its width to stay on one line; beyond that JUCE
        // shortens it with an ellipsis.
        g.drawFittedText(shown,
                         { juce::roundToInt(geometry.nameText.getX()), juce::roundToInt(geometry.nameBox.getY()),
                           static_cast<int>(bar::nameTextWidth), static_cast<int>(bar::nameBoxHeight) },
                         juce::Justification::centred, 1, 0.75f);
    }

    g.setColour(zoneColour(bar::save, colours::amber));
    g.setFont(faceFont(typeface, 12.0f, 0.22f));
    g.drawText("SAVE", geometry.saveButton, juce::Justification::centred, false);
    g.setColour(zoneColour(bar::options, colours::amber));
    g.setFont(faceFont(typeface, 18.0f, 0.0f));
    g.drawText(fromUtf8("\xc2\xb7\xc2\xb7\xc2\xb7"), geometry.optionsButton, juce::Justification::centred, false);

    g.setColour(zoneColour(bar::help, colours::amber));
    g.drawEllipse(geometry.helpCircle, 1.4f);
    g.setFont(faceFont(typeface, 13.0f, 0.0f));
    // The circle's 1.4 stroke reaches 0.7 units outside helpCircle, and the text box starts from
    // that outer edge.
    g.drawText("?", juce::Rectangle<float>(geometry.helpCircle.getX() - 0.7f, geometry.helpCircle.getY() - 0.7f, 22.0f, 22.0f),
               juce::Justification::centred, false);
}

void PresetBar::mouseMove(const juce::MouseEvent&)
{
    // setRepaintsOnMouseActivity covers entering, leaving and pressing, but not moving from one
    // zone to the next inside the bar, which changes the hover colour.
    repaint();
}

void PresetBar::mouseUp(const juce::MouseEvent& event)
{
    // A press that turned into a drag does nothing. A click between the zones yields bar::none,
    // for which activate merely repaints.
    if (! event.mouseWasDraggedSinceMouseDown())
        activate(bar::hitZone(getGeometry(), event.position));
}

// Pointer, keyboard and screen reader all end up here, so a zone behaves the same for the three.
// The menus and dialogs open asynchronously: the repaint below runs before the user has chosen,
// which is why their callbacks repaint again.
void PresetBar::activate(bar::Zone zone)
{
    switch (zone)
    {
    case bar::previous:
        library.stepPreset(-1);
        break;
    case bar::name:
        openPresetMenu();
        break;
    case bar::next:
        library.stepPreset(+1);
        break;
    case bar::save:
        saveClicked();
        break;
    case bar::options:
        openOptionsMenu();
        break;
    case bar::help:
        openHelp();
        break;
    case bar::none:
        break;
    }
    repaint();
}

void PresetBar::timerCallback()
{
    // The preset can change without the bar being involved, so the library is polled and compared
    // with what was last shown; without a difference nothing is repainted or announced. paint
    // takes its modified mark from shownModified.
    const bool modified = library.isPresetModified();
    const auto name = library.getCurrentName();
    if (modified != shownModified || name != shownName)
    {
        shownModified = modified;
        shownName = name;
        repaint();
        // Relies on the zones' numbering matching the order of parts: the name box was added
        // second, at index 1, so bar::name has to be 2. There may be no handler, hence the check.
        if (auto* handler = parts[static_cast<size_t>(bar::name - 1)]->getAccessibilityHandler())
            handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
    }
}

juce::Rectangle<int> PresetBar::screenArea(juce::Rectangle<float> local) const
{
    // localAreaToGlobal applies the bar's transform too, so menus line up with their button at any
    // editor size.
    return localAreaToGlobal(local).getSmallestIntegerContainer();
}

//==============================================================================
void PresetBar::openPresetMenu()
{
    // This copy of the list travels with the menu callback. A chosen number therefore still means
    // the entry that was displayed, even if the library's list changes while the menu is open.
    const auto entries = library.getPresets();
    auto menu = bar::toPopupMenu(bar::presetMenu(library, entries));
    juce::Component::SafePointer<PresetBar> safe(this);
    // The deletion check closes the menu if the bar goes away while it is open.
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetScreenArea(screenArea(getGeometry().nameBox))
                           .withDeletionCheck(*this),
                       [safe, entries](int result)
                       {
                           // Menu ids start at 1 because JUCE reports a dismissed menu as 0;
                           // choosing 3 loads entries[2].
                           if (safe == nullptr || result <= 0 || result > static_cast<int>(entries.size()))
                               return;
                           const auto loaded = bar::loadEntry(safe->library, entries[static_cast<size_t>(result - 1)]);
                           if (loaded.failed())
                               showBox(safe, juce::MessageBoxIconType::WarningIcon, "Preset not loaded",
                                       loaded.getErrorMessage(), { "OK" }, nullptr);
                           safe->repaint();
                       });
}

void PresetBar::openOptionsMenu()
{
    auto menu = bar::toPopupMenu(bar::optionsMenu(library, versionText, onSizeChosen != nullptr, sizePercent));
    juce::Component::SafePointer<PresetBar> safe(this);
    // kept is worked out now, while the menu opens, and not when the answer arrives. Delete
    // therefore applies to the preset that was current when the user opened the menu, even if
    // another one has been loaded since.
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetScreenArea(screenArea(getGeometry().optionsButton))
                           .withDeletionCheck(*this),
                       [safe, kept = bar::currentUserEntry(library)](int result)
                       {
                           if (safe != nullptr)
                               safe->applyOptionsResult(result, kept);
                       });
}

void PresetBar::applyOptionsResult(int result, const std::optional<PresetEntry>& kept)
{
    // kept is empty when there was no user preset to delete; a delete result then falls through to
    // the size check.
    if (result == bar::saveAsId)
        openSaveDialog();
    else if (result == bar::deleteId && kept.has_value())
        confirmDelete(*kept);
    else if (result == bar::showFolderId)
    {
        const auto folder = library.getPresetFolder(library.getProductName());
        // An empty File means there is no folder to show. A missing folder is created first, and
        // if that fails nothing is opened.
        if (folder != juce::File() && (folder.isDirectory() || folder.createDirectory().wasOk()))
            folder.revealToUser();
    }
    else
    {
        // A size's menu id is its percentage plus sizeIdOffset, so 125 % would arrive as
        // sizeIdOffset + 125. A result matching no size, such as a dismissed menu, changes
        // nothing.
        for (const int percent : bar::sizePercents)
            if (result == percent + bar::sizeIdOffset && onSizeChosen)
            {
                // Stored before the callback runs, so the next options menu is built with the new
                // size.
                sizePercent = percent;
                onSizeChosen(percent);
            }
    }
}

void PresetBar::saveClicked()
{
    // decideSave settles which way to go: overwrite under action.name at once, without asking, or
    // let the user type a name.
    const auto action = bar::decideSave(library);
    if (!action.overwrite)
    {
        openSaveDialog();
        return;
    }
    reportFailure(library.savePreset(action.name));
    repaint();
}

void PresetBar::openSaveDialog()
{
    const auto action = bar::decideSave(library);
    // As in showBox, the window deletes itself after it is dismissed. It is built separately here
    // because it needs a text field.
    auto* window = new juce::AlertWindow("Save preset", "Name for this preset:", juce::MessageBoxIconType::NoIcon);
    window->addTextEditor("name", action.dialogField);
    window->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    if (isShowing())
        window->centreAroundComponent(getTopLevelComponent(), window->getWidth(), window->getHeight());

    // Bar and window can both vanish while the dialog is open, so the callback checks each. On an
    // ordinary dismissal JUCE deletes the window after the callbacks have run, so the typed text
    // can still be read.
    juce::Component::SafePointer<PresetBar> safe(this);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow(window);
    window->enterModalState(true, juce::ModalCallbackFunction::create([safe, safeWindow](int result) {
                                if (result == 1 && safe != nullptr && safeWindow != nullptr)
                                    safe->saveTyped(safeWindow->getTextEditorContents("name"));
                            }),
                            true);
}

void PresetBar::saveTyped(const juce::String& typedName)
{
    // Checked against the library first: if saving under this name needs consent, nothing is
    // written until the user confirms.
    const auto action = bar::decideDialogSave(library, typedName);
    if (!action.askReplace)
    {
        reportFailure(library.savePreset(typedName));
        repaint();
        return;
    }
    juce::Component::SafePointer<PresetBar> safe(this);
    // The name is captured by value because the dialog it was typed into is gone when this answer
    // comes.
    showBox(this, juce::MessageBoxIconType::QuestionIcon, "Replace preset", action.replaceMessage, { "Replace", "Cancel" },
            [safe, typedName](int result)
            {
                if (result != 1 || safe == nullptr)
                    return;
                safe->reportFailure(safe->library.savePreset(typedName));
                safe->repaint();
            });
}

void PresetBar::confirmDelete(const PresetEntry& entry)
{
    // The entry is copied into the callback, so the preset deleted is the one named in the
    // question.
    juce::Component::SafePointer<PresetBar> safe(this);
    showBox(this, juce::MessageBoxIconType::QuestionIcon, "Delete preset", bar::deleteQuestion(entry),
            { "Delete", "Cancel" },
            [safe, entry](int result)
            {
                if (result != 1 || safe == nullptr)
                    return;
                safe->reportFailure(bar::deleteEntry(safe->library, entry));
                safe->repaint();
            });
}

void PresetBar::reportFailure(const juce::Result& result)
{
    // Success shows nothing, so callers can pass a library result straight in.
    if (result.failed() && result.getErrorMessage().isNotEmpty())
        showBox(this, juce::MessageBoxIconType::WarningIcon, "Preset", result.getErrorMessage(), { "OK" }, nullptr);
}

//==============================================================================
void PresetBar::openHelp()
{
    // The panel has to cover the whole editor, so it becomes the parent's child and not the bar's;
    // without a parent there is nowhere to put it.
    if (getParentComponent() == nullptr)
        return;
    // Assigning the new panel destroys the one from an earlier opening, including one that is
    // still open.
    helpPanel = std::make_unique<TipsPanel>(shortcuts, helpSections, typeface);
    placeHelpPanel();
    getParentComponent()->addAndMakeVisible(*helpPanel);
    helpPanel->toFront(false);
    // A component that is not showing cannot take the keyboard focus.
    if (helpPanel->isShowing())
        helpPanel->getCloseButton().grabKeyboardFocus();
    // Back to the help button, so the keyboard carries on where it left.
    helpPanel->onClose = [safe = juce::Component::SafePointer<PresetBar>(this)] {
        // The help button is the part that was added last.
        if (safe != nullptr && safe->isShowing())
            safe->parts.back()->grabKeyboardFocus();
    };
}

void PresetBar::placeHelpPanel()
{
    auto* parent = getParentComponent();
    if (helpPanel == nullptr || parent == nullptr)
        return;
    // The panel covers the whole editor in the bar's own units, so it scales with the bar.
    const auto transform = getTransform();
    // With the bar's transform on the panel, its bounds must be given in untransformed units. At a
    // scale of 1.5, a parent 1200 wide yields bounds 800 wide, which the transform draws at 1200
    // again.
    helpPanel->setTransform(transform);
    helpPanel->setBounds(parent->getLocalBounds().toFloat().transformedBy(transform.inverted()).toNearestInt());
}

void PresetBar::parentSizeChanged()
{
    // The parent can change size while the bar keeps its own bounds, in which case
    // componentMovedOrResized is not called.
    placeHelpPanel();
}

void PresetBar::componentMovedOrResized(juce::Component&, bool, bool)
{
    // The editor scales the bar by giving it a new transform, which lands here.
    placeHelpPanel();
}

//==============================================================================
PresetBar::HelpText::HelpText(std::vector<TextPair> shortcutPairs, std::vector<HelpSection> helpSections,
                              juce::Typeface::Ptr face)
    : shortcuts(std::move(shortcutPairs)), sections(std::move(helpSections)), typeface(std::move(face))
{
    // One flat list, shortcuts first and then the sections' pairs in order; layoutHelp's callback
    // and paint address paragraphs by this index. With six shortcuts, the first pair of the first
    // section is paragraph 6.
    paragraphs = shortcuts;
    for (const auto& section : sections)
        paragraphs.insert(paragraphs.end(), section.pairs.begin(), section.pairs.end());
    // Exactly one layout per paragraph under the same index, so the callback in layout can write
    // without growing the vector.
    paragraphLayouts.resize(paragraphs.size());
    setInterceptsMouseClicks(false, false);
}

juce::AttributedString PresetBar::HelpText::paragraphText(const TextPair& pair) const
{
    juce::AttributedString text;
    text.append(pair.first + "   ", faceFont(typeface, 15.5f, 0.04f), colours::amber);
    text.append(pair.second, faceFont(typeface, 15.5f, 0.0f), colours::name);
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setLineSpacing(3.0f);
    return text;
}

// Has to run before paint has anything to draw, and again whenever the width changes. It returns
// the full height, which the panel needs to size this component for scrolling.
int PresetBar::HelpText::layout(float width)
{
    std::vector<juce::String> titles;
    std::vector<int> counts;
    for (const auto& section : sections)
    {
        titles.push_back(section.title);
        counts.push_back(static_cast<int>(section.pairs.size()));
    }
    // layoutHelp places the items but cannot measure text, so it calls back with a paragraph and
    // its column width. The callback wraps the text, keeps the result for paint and returns the
    // height.
    laidOut = bar::layoutHelp(width, static_cast<int>(shortcuts.size()), titles, counts,
                              [this](int index, float columnWidth)
                              {
                                  auto& layout = paragraphLayouts[static_cast<size_t>(index)];
                                  layout.createLayout(paragraphText(paragraphs[static_cast<size_t>(index)]), columnWidth);
                                  return layout.getHeight();
                              });
    return laidOut.height;
}

void PresetBar::HelpText::paint(juce::Graphics& g)
{
    for (const auto& item : laidOut.items)
    {
        if (item.heading)
        {
            g.setColour(colours::label);
            g.setFont(faceFont(typeface, 14.0f, 0.3f));
            g.drawText(item.headingText, item.area, juce::Justification::centredLeft, true);
            g.setColour(colours::rule);
            // The rule takes the last unit of the heading's own area, so it needs no extra room in
            // the layout.
            g.fillRect(item.area.getX(), item.area.getBottom() - 1.0f, item.area.getWidth(), 1.0f);
        }
        else if (item.paragraph >= 0 && static_cast<size_t>(item.paragraph) < paragraphLayouts.size())
        {
            paragraphLayouts[static_cast<size_t>(item.paragraph)].draw(g, item.area);
        }
    }
}

juce::String PresetBar::HelpText::getPlainText() const
{
    // Follows the order of paragraphs, so what is read aloud matches the reading order of the
    // drawn text.
    juce::StringArray lines { "SHORTCUTS" };
    for (const auto& [gesture, whatItDoes] : shortcuts)
        lines.add(gesture + ": " + whatItDoes);
    for (const auto& section : sections)
    {
        lines.add(section.title.toUpperCase());
        for (const auto& [control, explanation] : section.pairs)
            lines.add(control + ": " + explanation);
    }
    return lines.joinIntoString("\n");
}

std::unique_ptr<juce::AccessibilityHandler> PresetBar::HelpText::createAccessibilityHandler()
{
    class Text : public juce::AccessibilityHandler
    {
    public:
        explicit Text(HelpText& content)
            : juce::AccessibilityHandler(content, juce::AccessibilityRole::staticText), help(content)
        {
        }
        // The text is drawn from layouts a screen reader cannot see, so the whole help text is
        // given as this element's title.
        juce::String getTitle() const override { return help.getPlainText(); }

    private:
        HelpText& help;
    };
    return std::make_unique<Text>(*this);
}

//==============================================================================
// The cross in the card's corner for the keyboard and screen readers. The panel handles
// clicks on it itself.
class PresetBar::TipsPanel::CloseButton : public juce::Component
{
public:
    explicit CloseButton(TipsPanel& owner) : panel(owner)
    {
        setTitle("Close help");
        setWantsKeyboardFocus(true);
        setInterceptsMouseClicks(false, false);
    }

    void paint(juce::Graphics& g) override
    {
        if (focusMark.isShown(*this))
            keyboard::drawFocusOutline(g, getLocalBounds().toFloat(), keyboard::markCornerUnits,
                                       keyboard::markThicknessUnits);
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        if (keyboard::actionFor(key) != keyboard::Action::press)
            return false;
        // Spans the close and the focus change it triggers. close() hides the panel but leaves its
        // removal for later, so this button still exists when the function returns.
        const keyboard::KeyboardMove move;
        panel.close();
        return true;
    }

    void focusGained(FocusChangeType cause) override { focusMark.gained(*this, cause); }
    void focusLost(FocusChangeType) override { focusMark.lost(*this); }
    bool isFocusMarkShown() const { return focusMark.isShown(*this); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler>(
            *this, juce::AccessibilityRole::button,
            juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press,
                                                   [safe = juce::Component::SafePointer<CloseButton>(this)] {
                                                       // The reader may trigger the action after the panel
                                                       // has been replaced, so the button is checked first.
                                                       if (safe != nullptr)
                                                           safe->panel.close();
                                                   }));
    }

private:
    TipsPanel& panel;
    keyboard::FocusMark focusMark;
};

//==============================================================================
PresetBar::TipsPanel::TipsPanel(std::vector<TextPair> shortcutPairs, std::vector<HelpSection> sections,
                                juce::Typeface::Ptr face)
    : text(std::move(shortcutPairs), std::move(sections), face), typeface(std::move(face))
{
    setName("Help");
    setTitle("Help");
    setWantsKeyboardFocus(true);
    // Tab moves among the panel's own children and does not wander to the editor's controls
    // covered by it.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    closeButton = std::make_unique<CloseButton>(*this);
    addAndMakeVisible(*closeButton);
    // False leaves the ownership here: text is a member, and the viewport must not delete it.
    viewport.setViewedComponent(&text, false);
    viewport.setWantsKeyboardFocus(false); // the panel scrolls it for the keys, the focus stays on the cross
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(8);
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, colours::cardOutline);
    addAndMakeVisible(viewport);
}

PresetBar::TipsPanel::~TipsPanel()
{
    // Detached while both still exist, whichever member is destroyed first.
    viewport.setViewedComponent(nullptr, false);
}

void PresetBar::TipsPanel::resized()
{
    const bar::TipsGeometry geometry(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    // The viewport comes first because the text's width is derived from it.
    viewport.setBounds(geometry.viewport.toNearestInt());
    closeButton->setBounds(geometry.closeBox.getSmallestIntegerContainer());
    // The 12 units hold the 8-unit scroll bar and a gap of 4: a viewport 500 wide gives the text
    // 488. A panel not yet sized gives 0 and not a negative width.
    const int contentWidth = juce::jmax(0, viewport.getWidth() - 12);
    // Wrapping decides the height, so the text is laid out at its final width before it is sized.
    const int contentHeight = text.layout(static_cast<float>(contentWidth));
    text.setSize(contentWidth, contentHeight);
}

void PresetBar::TipsPanel::paint(juce::Graphics& g)
{
    const bar::TipsGeometry geometry(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    // Fills the whole panel, not just the card, so the editor behind it is dimmed as well.
    g.fillAll(colours::wash);
    g.setColour(colours::background);
    g.fillRoundedRectangle(geometry.card, 8.0f);
    g.setColour(colours::cardOutline);
    g.drawRoundedRectangle(geometry.outline, 8.0f, 1.4f);
    g.setColour(colours::amber);
    g.setFont(faceFont(typeface, 17.0f, 0.32f));
    g.drawText("HELP", geometry.title, juce::Justification::centredLeft, true);
    g.drawLine(geometry.crossA, 1.6f);
    g.drawLine(geometry.crossB, 1.6f);
}

void PresetBar::TipsPanel::mouseUp(const juce::MouseEvent& event)
{
    const bar::TipsGeometry geometry(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    // A release on the cross or anywhere outside the card closes the help; one on the card itself
    // is ignored.
    if (geometry.closeBox.contains(event.position) || !geometry.card.contains(event.position))
        close();
}

bool PresetBar::TipsPanel::keyPressed(const juce::KeyPress& key)
{
    // Keys the close button does not use also arrive here, since it returns false for them and is
    // a child of this panel.
    if (!bar::closesHelp(key))
        return viewport.keyPressed(key); // the arrows, page keys, Home and End scroll the text
    const keyboard::KeyboardMove move;
    close();
    return true;
}

juce::Component& PresetBar::TipsPanel::getCloseButton() noexcept
{
    return *closeButton;
}

std::unique_ptr<juce::AccessibilityHandler> PresetBar::TipsPanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::dialogWindow);
}

void PresetBar::TipsPanel::close()
{
    // Makes a second call harmless: onClose runs once per opening, even if a key and a click both
    // ask to close.
    if (! isVisible())
        return;
    setVisible(false);
    // Called after hiding, so the bar can move the focus back to its help button.
    if (onClose)
        onClose();
    // close() is often called from a handler of the panel or its button, so leaving the parent
    // waits for a later message. By then the panel may have been replaced or destroyed, which the
    // weak reference detects. Removal does not delete it: the bar's helpPanel keeps it until the
    // next opening or the bar's end.
    juce::MessageManager::callAsync(
        [weak = juce::WeakReference<TipsPanel>(this)]
        {
            if (auto* panel = weak.get())
                if (auto* parent = panel->getParentComponent())
                    parent->removeChildComponent(panel);
        });
}
} // namespace corvane::presets

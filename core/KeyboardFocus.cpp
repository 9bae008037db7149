// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/KeyboardFocus.h"

#include <algorithm>

namespace corvane::keyboard
{
// Shift passes the modifier check, and only Escape refuses it. Modifiers are tested first, so
// Ctrl+Home gives none rather than home.
Action actionFor(const juce::KeyPress& key) noexcept
{
    const auto mods = key.getModifiers();
    // Shortcuts with Ctrl, Alt or Cmd belong to the host.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return Action::none;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return Action::stepUp;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return Action::stepDown;
    if (code == juce::KeyPress::pageUpKey)
        return Action::pageUp;
    if (code == juce::KeyPress::pageDownKey)
        return Action::pageDown;
    if (code == juce::KeyPress::homeKey)
        return Action::home;
    if (code == juce::KeyPress::endKey)
        return Action::end;
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return Action::toDefault;
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
        return Action::press;
    if (code == juce::KeyPress::escapeKey && ! mods.isShiftDown())
        return Action::close;
    return Action::none;
}

void FocusMark::gained(juce::Component& owner, juce::Component::FocusChangeType cause)
{
    // A KeyboardMove must still be alive when this runs; the answer is kept until the next gain or
    // loss.
    fromKeyboard = cause == juce::Component::focusChangedByTabKey || KeyboardMove::isActive();
    owner.repaint();
}

// Also runs for a pointer press while the owner keeps the focus, so nothing here may assume the
// focus has gone.
void FocusMark::lost(juce::Component& owner)
{
    fromKeyboard = false;
    owner.repaint();
}

void drawFocusOutline(juce::Graphics& g, juce::Rectangle<float> area, float cornerUnits, float thicknessUnits)
{
    g.setColour(focusMarkColour);
    // The stroke is centred on its path, so pulling the path in by half the thickness keeps it
    // inside the area: 2 units thick, 1 unit in.
    g.drawRoundedRectangle(area.reduced(thicknessUnits / 2.0f), cornerUnits, thicknessUnits);
}

ListTraverser::ListTraverser(std::function<std::vector<juce::Component*>()> focusOrder, bool keyboard)
    : order(std::move(focusOrder)), keyboardOnly(keyboard)
{
}

// Asks for the list afresh on each call, so controls hidden or disabled since then drop out. The
// list's order is kept and the parent is ignored.
std::vector<juce::Component*> ListTraverser::getAllComponents(juce::Component*)
{
    std::vector<juce::Component*> result;
    for (auto* c : order())
    {
        if (c == nullptr || ! c->isShowing() || ! c->isEnabled())
            continue;
        if (keyboardOnly && ! c->getWantsKeyboardFocus())
            continue;
        result.push_back(c);
    }
    return result;
}

juce::Component* ListTraverser::getDefaultComponent(juce::Component* parent)
{
    if (keyboardOnly)
        return nullptr;
    const auto all = getAllComponents(parent);
    return all.empty() ? nullptr : all.front();
}

// Steps through the filtered list without wrapping: with three controls, +1 from index 2 gives 3
// and returns null. A current component that is itself filtered out also gives null.
juce::Component* ListTraverser::neighbour(juce::Component* current, int direction)
{
    const auto all = getAllComponents(nullptr);
    const auto it = std::find(all.begin(), all.end(), current);
    if (it == all.end())
        return nullptr;
    // Signed, so that -1 from the first control fails the range check.
    const auto index = static_cast<int>(std::distance(all.begin(), it)) + direction;
    if (index < 0 || index >= static_cast<int>(all.size()))
        return nullptr;
    return all[static_cast<size_t>(index)];
}

juce::Component* ListTraverser::getNextComponent(juce::Component* current)
{
    return neighbour(current, +1);
}

juce::Component* ListTraverser::getPreviousComponent(juce::Component* current)
{
    return neighbour(current, -1);
}

void toggleAsClick(juce::Button& button)
{
    // The state is set directly rather than through a click, so a disabled button has to be turned
    // away here.
    if (button.isEnabled())
        button.setToggleState(! button.getToggleState(), juce::sendNotificationSync);
}
} // namespace corvane::keyboard

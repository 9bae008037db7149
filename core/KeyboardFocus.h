// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keyboard focus for the window's controls, shared by the preset bar and the faceplate: the
// key table, the focus mark and a Tab order given as a list.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace corvane::keyboard
{
// The focus mark: the knobs' warm amber, a little lighter than the printing so it reads as
// light on the faceplate rather than ink.
inline const juce::Colour focusMarkColour { 0xffffc65a };
inline constexpr float markCornerUnits = 6.0f;
inline constexpr float markThicknessUnits = 2.0f;

// What a key does to the focused control. Arrows step (Shift for fine steps), Page Up and
// Page Down take larger steps, Home and End go to the ends, Delete and Backspace return to
// the default (as a double-click), Space and Enter press, Escape closes.
enum class Action
{
    none,
    stepUp,
    stepDown,
    pageUp,
    pageDown,
    home,
    end,
    toDefault,
    press,
    close
};

Action actionFor(const juce::KeyPress& key) noexcept;

// Marks the focus changes made while a key is handled (Escape closing the help panel hands
// the focus back to the help button) as the keyboard's, like Tab's own.
class KeyboardMove
{
public:
    KeyboardMove() noexcept { ++depth; }
    ~KeyboardMove() { --depth; }
    KeyboardMove(const KeyboardMove&) = delete;
    KeyboardMove& operator=(const KeyboardMove&) = delete;

    static bool isActive() noexcept { return depth > 0; }

private:
    static inline int depth = 0; // message thread only
};

// Whether a component's focus came from the keyboard: the mark is drawn only then, so a
// mouse click never leaves a ring behind.
class FocusMark
{
public:
    void gained(juce::Component& owner, juce::Component::FocusChangeType cause);
    void lost(juce::Component& owner);
    // A press of the pointer takes the mark away, while the focus stays.
    void pointerPressed(juce::Component& owner) { lost(owner); }
    bool isShown(const juce::Component& owner) const { return fromKeyboard && owner.hasKeyboardFocus(false); }

private:
    bool fromKeyboard = false;
};

// The mark around a rectangular control: a rounded outline in the focus colour.
void drawFocusOutline(juce::Graphics& g, juce::Rectangle<float> area, float cornerUnits, float thicknessUnits);

// Tab order given as a list of components, for a window whose controls sit in several
// nested components. Only showing, enabled components take part; for the keyboard, only
// those that want keyboard focus, and no control is chosen by default (a click on the
// background leaves the focus with the window rather than on the first control).
class ListTraverser : public juce::ComponentTraverser
{
public:
    ListTraverser(std::function<std::vector<juce::Component*>()> order, bool keyboardOnly);

    juce::Component* getDefaultComponent(juce::Component* parent) override;
    juce::Component* getNextComponent(juce::Component* current) override;
    juce::Component* getPreviousComponent(juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents(juce::Component* parent) override;

private:
    juce::Component* neighbour(juce::Component* current, int direction);

    std::function<std::vector<juce::Component*>()> order;
    bool keyboardOnly;
};

// A toggle button's state flipped as a click would flip it, so the attachment records one
// complete host gesture.
void toggleAsClick(juce::Button& button);
} // namespace corvane::keyboard

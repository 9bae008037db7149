// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/KeyboardFocus.h"
#include "presets/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// The small padlock beside the MIX knob: a still click locks or unlocks the mix parameter
// in the preset library, so preset loads keep the mix as it is (the lock set is stored with
// the plug-in state). Drawn in vectors: closed and light when locked, open and amber when
// not, brighter under the pointer. For the keyboard and screen readers it is a toggle button:
// Space or Enter locks and unlocks, as a click does.
class MixLock : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr juce::uint32 lockedArgb = 0xfffff3cf;
    static constexpr juce::uint32 hoveredArgb = 0xffeba73a;
    static constexpr juce::uint32 idleArgb = 0xb2eba73a;

    MixLock(presets::PresetLibrary& library, const juce::String& parameterId);

    // Bounds for a padlock beside a knob's last printed value: 4 units right of it, 18 × 20
    // units centred on it vertically, grown to whole units.
    static juce::Rectangle<int> boundsBeside(juce::Rectangle<float> lastLabel);

    // Only a click where the pointer did not move between press and release counts.
    static bool isStillClick(juce::Point<float> pressed, juce::Point<float> released) noexcept;

    static juce::Colour colourFor(bool locked, bool hovered) noexcept;

    // Draws the padlock in a w × h area: the shackle lifted with its right leg free when open.
    static void paintPadlock(juce::Graphics& g, float w, float h, bool locked, bool hovered);

    bool isLocked() const;

    // Locks or unlocks the parameter, as one step under the library's lock.
    void toggleLock();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    bool isFocusMarkShown() const { return focusMark.isShown(*this); }

private:
    presets::PresetLibrary& library;
    const juce::String parameterId;
    keyboard::FocusMark focusMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MixLock)
};
} // namespace corvane

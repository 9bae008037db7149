// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// A square push button with a blue lamp drawn in vectors (the IN button). Clicking is a
// plain toggle button's; the lamp shows only while the button is on, at the level the
// editor gives it. Geometry is in the component's local units.
class InButton : public juce::ToggleButton
{
public:
    static constexpr float hitMarginUnits = 3.0f; // the face takes the pointer this far around it
    static constexpr juce::uint32 glowArgb = 0xff50a5ff;
    static constexpr float glowAlpha = 0.65f;     // glow alpha at full lamp brightness
    static constexpr float focusMarginUnits = 7.0f; // the focus mark stands this far off the face

    InButton() = default;

    void setFace(juce::Rectangle<float> faceInLocalUnits);
    juce::Rectangle<float> getFace() const noexcept { return face; }

    // Lamp brightness 0 ... 1, set by the editor while it fades the lamp.
    void setLampLevel(float level);
    float getLampLevel() const noexcept { return lampLevel; }

    // How bright the lamp is drawn: the lamp level while on, else dark.
    static float lampBrightness(bool on, float lampLevel) noexcept;

    // One step of the lamp's fade towards `target` (0 or 1): 30 % of the way, landing on the
    // target once within 0.01 of it; at the target it stays.
    static float fadeLampLevel(float level, float target) noexcept;

    // Draws a button face with its lamp at `brightness`, pressed or not.
    static void paintFace(juce::Graphics& g, juce::Rectangle<float> face, float brightness, bool down);

    bool hitTest(int x, int y) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    // Space and Enter press the button as a click would.
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    bool isFocusMarkShown() const { return focusMark.isShown(*this); }

private:
    juce::Rectangle<float> face;
    float lampLevel = 1.0f;
    keyboard::FocusMark focusMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InButton)
};
} // namespace corvane

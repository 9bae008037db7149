// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "core/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace corvane
{
// The decisions of the lever switch as plain functions of faceplate units, so they can be
// checked without a window. Positions run from -1 (up or left) over 0 (middle) to +1
// (down or right).
namespace lever
{
constexpr float travelMarginUnits = 18.0f; // hit area beyond the slot along the lever's travel
constexpr float acrossMarginUnits = 12.0f; // hit area beyond the slot across it
constexpr int dragThresholdUnits = 4;      // shorter movements count as clicks
constexpr int unitsPerStep = 14;           // three-position drags move one step per 14 units
constexpr float stepPerTick = 0.25f;       // animation: a full throw (-1 to +1) in 8 ticks
constexpr int tickMs = 8;
constexpr float stripScale = 0.45f;        // strip pixels to faceplate units: 240 px cover 108 units
constexpr float heldOpacity = 0.92f;       // the lever drawn while the pointer holds it

// A slot wider than high is a horizontal switch; otherwise it is vertical.
bool isHorizontal(juce::Rectangle<float> slot) noexcept;

// The area that takes the pointer: the slot grown along and across the lever's travel.
juce::Rectangle<float> hitArea(juce::Rectangle<float> slot) noexcept;

// Pointer travel along the lever's axis, in whole units (right or down is positive).
int travelUnits(juce::Rectangle<float> slot, juce::Point<float> press, juce::Point<float> now) noexcept;

bool isDrag(int travel) noexcept;

// Three-position index (0 ... 2) a drag of `travel` units reaches from `startIndex`.
int dragTarget(int startIndex, int travel) noexcept;

// Three-position index a click reaches: one step towards the clicked half of the slot, or
// back the other way from an end. `offsetFromCentre` is along the lever's axis.
int clickTarget(int index, float offsetFromCentre) noexcept;

// Where the lever rests for a state: index - 1 with three positions, else +1 on, -1 off.
float restingPosition(bool threePosition, int index, bool on) noexcept;

// One animation tick: at most stepPerTick towards the target.
float stepTowards(float position, float target) noexcept;

// Which of `frameCount` film-strip frames shows `position`.
int frameIndex(float position, int frameCount) noexcept;

// Where a square frame of `framePixels` is drawn: scaled by stripScale, centred on the slot.
juce::Rectangle<float> frameBounds(juce::Rectangle<float> slot, int framePixels) noexcept;
} // namespace lever

// A photographed chrome toggle lever animated from a film strip. Two positions (a toggle
// button, usually driven by a ButtonAttachment: on is down or right) or, after attachChoice,
// three positions of a choice parameter. Geometry is in the component's local units.
class ChromeSwitch : public juce::ToggleButton, private juce::Timer
{
public:
    ChromeSwitch();
    ~ChromeSwitch() override;

    void setSlot(juce::Rectangle<float> slotInLocalUnits);
    juce::Rectangle<float> getSlot() const noexcept { return slot; }

    // A film strip of square frames side by side; an empty image draws nothing.
    void setStrip(const juce::Image& filmStrip);

    // Three-position mode, driven by a choice parameter through its own attachment.
    void attachChoice(juce::RangedAudioParameter& choice);
    bool isThreePosition() const noexcept { return attachment != nullptr; }
    int getIndex() const noexcept { return index; }

    // For a switch whose on state is printed as off (a bypass under a POWER legend): screen
    // readers then hear it on while the button's state is off.
    void setSpokenInverted(bool inverted) { spokenInverted = inverted; }
    bool isSpokenOn() const { return getToggleState() != spokenInverted; }

    // Puts the lever where the current state rests, without animating.
    void snapPosition();
    float getLeverPosition() const noexcept { return position; }

    // Pointer handling in local units; the mouse callbacks forward to these.
    void pressAt(juce::Point<float> local);
    void dragTo(juce::Point<float> local);
    void releaseAt(juce::Point<float> local);
    bool isHeld() const noexcept { return held; }

    // One 8 ms animation step (the timer calls it).
    void advanceAnimation();

    bool hitTest(int x, int y) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    // Space and Enter throw the lever as a click would (three positions: one step on).
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    bool isFocusMarkShown() const { return focusMark.isShown(*this); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Throws the lever as a click in its lower or right half would.
    void throwLever();

private:
    void timerCallback() override;
    float targetPosition() const noexcept;
    void moveToIndex(int target);
    void setOnWithNotifications(bool on);

    juce::Rectangle<float> slot;
    juce::Image strip;
    float position = -1.0f;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int index = 0;
    int startIndex = 0;
    juce::Point<float> pressPosition;
    bool dragged = false;
    bool held = false; // between press and release, for the pressed look
    keyboard::FocusMark focusMark;
    bool spokenInverted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChromeSwitch)
};
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MixLock.h"

namespace corvane
{
namespace
{
// The padlock's component is small (19 x 21 units): its mark is a tight, thin outline.
constexpr float focusCornerUnits = 4.0f;
constexpr float focusThicknessUnits = 1.5f;
} // namespace

// The library is held by reference and has to outlive the padlock. No lock state is kept here:
// isLocked asks the library each time, so a change made elsewhere shows at the next repaint.
MixLock::MixLock(presets::PresetLibrary& presetLibrary, const juce::String& id)
    : library(presetLibrary), parameterId(id)
{
    setTitle("Lock MIX");
    setTooltip("Lock MIX between presets");
    // The colour depends on isMouseOver, so entering and leaving must trigger a repaint.
    setRepaintsOnMouseActivity(true);
    setWantsKeyboardFocus(true);
}

juce::Rectangle<int> MixLock::boundsBeside(juce::Rectangle<float> lastLabel)
{
    // A label ending at x = 100.5 and centred on y = 50.5 gives 104.5 to 122.5 across and 40.5 to
    // 60.5 down, which grows to 19 x 21 whole units.
    return juce::Rectangle<float>(lastLabel.getRight() + 4.0f, lastLabel.getCentreY() - 10.0f, 18.0f, 20.0f)
        .getSmallestIntegerContainer();
}

bool MixLock::isStillClick(juce::Point<float> pressed, juce::Point<float> released) noexcept
{
    // The comparison is exact, so a shift of a fraction of a unit cancels the click.
    return pressed == released;
}

juce::Colour MixLock::colourFor(bool locked, bool hovered) noexcept
{
    // The locked colour takes precedence over hovering.
    if (locked)
        return juce::Colour(lockedArgb);
    return juce::Colour(hovered ? hoveredArgb : idleArgb);
}

void MixLock::paintPadlock(juce::Graphics& g, float w, float h, bool locked, bool hovered)
{
    const float bodyLeft = w / 2.0f - 5.5f;
    // The body is 8.5 units high with its centre 6 above the bottom edge. At h = 21 its top is at
    // 10.75, and the shackle's arc is centred at 7.75 when locked or 4.75 when open.
    const float bodyTop = h - 6.0f - 4.25f;
    const float shackleY = bodyTop - 3.0f - (locked ? 0.0f : 3.0f);

    juce::Path shackle;
    shackle.startNewSubPath(bodyLeft + 2.0f, bodyTop);
    shackle.lineTo(bodyLeft + 2.0f, shackleY);
    // Angles run clockwise from the top, so this arc goes from the left leg over to the right and
    // continues the same subpath.
    shackle.addCentredArc(bodyLeft + 5.5f, shackleY, 3.4f, 3.4f, 0.0f,
                          -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
    if (locked)
        shackle.lineTo(bodyLeft + 9.0f, bodyTop);

    g.setColour(colourFor(locked, hovered));
    g.strokePath(shackle, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.fillRoundedRectangle(bodyLeft, bodyTop, 11.0f, 8.5f, 1.5f);
}

bool MixLock::isLocked() const
{
    return library.isParameterLocked(parameterId);
}

void MixLock::toggleLock()
{
    {
        // Reading and inverting happen under one hold of the lock, so two threads toggling at once
        // cannot both act on the same old value. The lock is released before the repaint and the
        // accessibility event.
        const juce::ScopedLock lock(library.getLock());
        library.setParameterLocked(parameterId, ! library.isParameterLocked(parameterId));
    }
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
}

void MixLock::mouseDown(const juce::MouseEvent&)
{
    focusMark.pointerPressed(*this);
}

void MixLock::mouseUp(const juce::MouseEvent& e)
{
    // The toggle waits for the release because a press alone cannot show whether the pointer will
    // move.
    if (isStillClick(e.mouseDownPosition, e.position))
        toggleLock();
}

void MixLock::paint(juce::Graphics& g)
{
    paintPadlock(g, static_cast<float>(getWidth()), static_cast<float>(getHeight()), isLocked(), isMouseOver());
    if (focusMark.isShown(*this))
        keyboard::drawFocusOutline(g, getLocalBounds().toFloat(), focusCornerUnits, focusThicknessUnits);
}

bool MixLock::keyPressed(const juce::KeyPress& key)
{
    if (keyboard::actionFor(key) != keyboard::Action::press)
        return false;
    toggleLock();
    return true;
}

void MixLock::focusGained(FocusChangeType cause)
{
    focusMark.gained(*this, cause);
}

void MixLock::focusLost(FocusChangeType)
{
    focusMark.lost(*this);
}

namespace
{
// The padlock for screen readers: a toggle button, checked while MIX is locked.
class AccessiblePadlock : public juce::AccessibilityHandler
{
public:
    // Both the press and the toggle action call toggleLock, the same path that mouse and keys
    // take, so they repaint and notify alike.
    explicit AccessiblePadlock(MixLock& padlock)
        : juce::AccessibilityHandler(padlock, juce::AccessibilityRole::toggleButton,
                                     juce::AccessibilityActions()
                                         .addAction(juce::AccessibilityActionType::press, [&padlock] { padlock.toggleLock(); })
                                         .addAction(juce::AccessibilityActionType::toggle, [&padlock] { padlock.toggleLock(); })),
          lock(padlock)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return lock.isLocked() ? state.withChecked() : state;
    }

    juce::String getHelp() const override { return lock.getTooltip(); }

private:
    // The component owns its accessibility handler, so the padlock outlives this reference.
    MixLock& lock;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> MixLock::createAccessibilityHandler()
{
    return std::make_unique<AccessiblePadlock>(*this);
}
} // namespace corvane

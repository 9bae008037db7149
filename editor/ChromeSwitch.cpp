// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ChromeSwitch.h"

#include <cmath>
#include <cstdlib>

namespace corvane
{
namespace lever
{
// Runs a chrome lever with two or three positions: pointer, key and screen-reader input picks a
// new state, and a timer walks the drawn lever towards it. The free functions work out geometry,
// targets and frames without touching the component. The state changes at once while `position`
// follows in ticks, so the drawing may lag behind it. A press must come before its drags and
// release, since these read the point, index and flags it stored.
bool isHorizontal(juce::Rectangle<float> slot) noexcept
{
    return slot.getWidth() > slot.getHeight();
}

// The wider margin goes along the lever's travel, so the axis decides the argument order: a 40 by
// 20 slot gives 76 by 44, and a 20 by 40 one gives 44 by 76. A square slot counts as vertical.
juce::Rectangle<float> hitArea(juce::Rectangle<float> slot) noexcept
{
    return isHorizontal(slot) ? slot.expanded(travelMarginUnits, acrossMarginUnits)
                              : slot.expanded(acrossMarginUnits, travelMarginUnits);
}

int travelUnits(juce::Rectangle<float> slot, juce::Point<float> press, juce::Point<float> now) noexcept
{
    return juce::roundToInt(isHorizontal(slot) ? now.x - press.x : now.y - press.y);
}

bool isDrag(int travel) noexcept
{
    return std::abs(travel) >= dragThresholdUnits;
}

int dragTarget(int startIndex, int travel) noexcept
{
    // Integer division drops the remainder, and the minimum of one step makes a short drag move
    // the lever: 4 to 27 units give one step, 28 give two. Zero travel would step down, so dragTo
    // tests isDrag first.
    const int steps = std::max(1, std::abs(travel) / unitsPerStep);
    return juce::jlimit(0, 2, startIndex + (travel > 0 ? steps : -steps));
}

int clickTarget(int index, float offsetFromCentre) noexcept
{
    const int towards = offsetFromCentre > 0.0f ? index + 1 : index - 1;
    // At index 2 a click on the far side would ask for 3, so it goes back to 1 instead; index 0
    // likewise goes to 1. An offset of exactly 0 counts as up or left.
    if (towards >= 0 && towards <= 2)
        return towards;
    return offsetFromCentre > 0.0f ? index - 1 : index + 1;
}

float restingPosition(bool threePosition, int index, bool on) noexcept
{
    if (threePosition)
        return static_cast<float>(index - 1);
    return on ? 1.0f : -1.0f;
}

float stepTowards(float position, float target) noexcept
{
    // The min and max stop the step at the target, so the lever lands on the exact value and
    // advanceAnimation can compare with ==.
    if (position < target)
        return std::min(target, position + stepPerTick);
    return std::max(target, position - stepPerTick);
}

int frameIndex(float position, int frameCount) noexcept
{
    // -1 maps to the first frame and +1 to the last: with 31 frames, position 0 gives 0.5 * 30 =
    // frame 15. Fewer than two frames give frame 0.
    const int last = frameCount < 2 ? 0 : frameCount - 1;
    return juce::jlimit(0, last, juce::roundToInt((position + 1.0f) * 0.5f * static_cast<float>(last)));
}

juce::Rectangle<float> frameBounds(juce::Rectangle<float> slot, int framePixels) noexcept
{
    const float side = static_cast<float>(framePixels) * stripScale;
    return juce::Rectangle<float>(side, side).withCentre(slot.getCentre());
}
} // namespace lever

//==============================================================================
ChromeSwitch::ChromeSwitch()
{
    startTimer(lever::tickMs);
}

ChromeSwitch::~ChromeSwitch()
{
    stopTimer();
}

void ChromeSwitch::setSlot(juce::Rectangle<float> slotInLocalUnits)
{
    slot = slotInLocalUnits;
    repaint();
}

void ChromeSwitch::setStrip(const juce::Image& filmStrip)
{
    strip = filmStrip;
    repaint();
}

void ChromeSwitch::attachChoice(juce::RangedAudioParameter& choice)
{
    attachment = std::make_unique<juce::ParameterAttachment>(choice, [this](float value) {
        index = juce::jlimit(0, 2, juce::roundToInt(value));
        repaint();
    });
    // Fetches the parameter's current value into `index` first, so that the snap goes to the real
    // state and the lever doesn't swing there.
    attachment->sendInitialUpdate();
    snapPosition();
}

void ChromeSwitch::snapPosition()
{
    position = targetPosition();
    repaint();
}

float ChromeSwitch::targetPosition() const noexcept
{
    return lever::restingPosition(isThreePosition(), index, getToggleState());
}

//==============================================================================
void ChromeSwitch::pressAt(juce::Point<float> local)
{
    // Drags count from this index, not from the last one reached, so pulling back undoes steps.
    startIndex = index;
    pressPosition = local;
    dragged = false;
    held = true;
    repaint();
}

void ChromeSwitch::dragTo(juce::Point<float> local)
{
    const int travel = lever::travelUnits(slot, pressPosition, local);
    if (! lever::isDrag(travel))
        return;

    // Stays set until release, even if the pointer returns to its start, so that releaseAt does
    // not add a click to a drag.
    dragged = true;
    if (isThreePosition())
        moveToIndex(lever::dragTarget(startIndex, travel));
    else if (getToggleState() != (travel > 0))
        setOnWithNotifications(travel > 0);
}

void ChromeSwitch::releaseAt(juce::Point<float> local)
{
    const bool stillOver = getLocalBounds().toFloat().contains(local)
                           && hitTest(static_cast<int>(std::floor(local.x)), static_cast<int>(std::floor(local.y)));
    if (! dragged && stillOver)
    {
        if (isThreePosition())
        {
            const auto offset = lever::isHorizontal(slot) ? local.x - slot.getCentreX() : local.y - slot.getCentreY();
            moveToIndex(lever::clickTarget(index, offset));
        }
        else
        {
            setOnWithNotifications(! getToggleState());
        }
    }
    dragged = false;
    held = false;
    repaint();
}

void ChromeSwitch::moveToIndex(int target)
{
    // Drag events can repeat the index already held; returning here keeps them from reaching the
    // parameter again.
    if (target == index || attachment == nullptr)
        return;
    index = target;
    attachment->setValueAsCompleteGesture(static_cast<float>(target));
    repaint();
}

void ChromeSwitch::setOnWithNotifications(bool on)
{
    setToggleState(on, juce::sendNotificationSync);
}

//==============================================================================
void ChromeSwitch::advanceAnimation()
{
    const float target = targetPosition();
    if (position == target)
        return;
    position = lever::stepTowards(position, target);
    repaint();
}

void ChromeSwitch::timerCallback()
{
    advanceAnimation();
}

bool ChromeSwitch::hitTest(int x, int y)
{
    return lever::hitArea(slot).contains(juce::Point<float>(static_cast<float>(x), static_cast<float>(y)));
}

void ChromeSwitch::paintButton(juce::Graphics& g, bool, bool down)
{
    if (focusMark.isShown(*this))
        keyboard::drawFocusOutline(g, lever::hitArea(slot), keyboard::markCornerUnits, keyboard::markThicknessUnits);
    if (! strip.isValid() || strip.getHeight() <= 0)
        return;

    const int framePixels = strip.getHeight();
    const int frame = lever::frameIndex(position, strip.getWidth() / framePixels);
    const auto source = strip.getClippedImage({ framePixels * frame, 0, framePixels, framePixels });
    const auto bounds = lever::frameBounds(slot, framePixels);

    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // `down` comes from the button base class, whose mouse handlers are not called here, so `held`
    // supplies the pressed look for pointer presses.
    g.setOpacity(down || held ? lever::heldOpacity : 1.0f);
    g.drawImageTransformed(source, juce::AffineTransform::scale(lever::stripScale).translated(bounds.getX(), bounds.getY()));
}

//==============================================================================
void ChromeSwitch::mouseDown(const juce::MouseEvent& e)
{
    // Button::mouseDown is not called: its own click handling would toggle the state a second
    // time.
    focusMark.pointerPressed(*this);
    pressAt(e.position);
}

void ChromeSwitch::mouseDrag(const juce::MouseEvent& e)
{
    dragTo(e.position);
}

void ChromeSwitch::mouseUp(const juce::MouseEvent& e)
{
    releaseAt(e.position);
}

bool ChromeSwitch::keyPressed(const juce::KeyPress& key)
{
    if (keyboard::actionFor(key) != keyboard::Action::press)
        return false;
    throwLever();
    return true;
}

void ChromeSwitch::throwLever()
{
    // Screen-reader actions come here directly, so the enabled state must be checked here.
    if (! isEnabled())
        return;
    if (isThreePosition())
        moveToIndex(lever::clickTarget(index, 1.0f));
    else
        setOnWithNotifications(! getToggleState());
}

namespace
{
// The lever for screen readers: a toggle button, on as the printed legend says (see
// setSpokenInverted), thrown by a press as by a click.
class AccessibleLever : public juce::AccessibilityHandler
{
public:
    // The base class is built before the `lever` member, so the actions and the value interface
    // take `owner`.
    explicit AccessibleLever(ChromeSwitch& owner)
        : juce::AccessibilityHandler(owner, juce::AccessibilityRole::toggleButton,
                                     juce::AccessibilityActions()
                                         .addAction(juce::AccessibilityActionType::press, [&owner] { owner.throwLever(); })
                                         .addAction(juce::AccessibilityActionType::toggle, [&owner] { owner.throwLever(); }),
                                     juce::AccessibilityHandler::Interfaces { std::make_unique<Spoken>(owner) }),
          lever(owner)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Checked follows isSpokenOn rather than the raw toggle state, so an inverted legend is
        // read as printed.
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return lever.isSpokenOn() ? state.withChecked() : state;
    }

    juce::String getHelp() const override { return lever.getTooltip(); }

private:
    class Spoken : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Spoken(ChromeSwitch& owner) : lever(owner) {}
        // Only the press and toggle actions change the lever; the text is for reading, so setting
        // it does nothing.
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return lever.isSpokenOn() ? "On" : "Off"; }
        void setValueAsString(const juce::String&) override {}

    private:
        ChromeSwitch& lever;
    };

    ChromeSwitch& lever;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> ChromeSwitch::createAccessibilityHandler()
{
    return std::make_unique<AccessibleLever>(*this);
}

void ChromeSwitch::focusGained(FocusChangeType cause)
{
    focusMark.gained(*this, cause);
}

void ChromeSwitch::focusLost(FocusChangeType)
{
    focusMark.lost(*this);
}
} // namespace corvane

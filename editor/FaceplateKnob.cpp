// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/FaceplateKnob.h"

#include "editor/FaceplateResources.h"

#include <cmath>
#include <limits>

namespace corvane
{
namespace knob
{
// Runs a rotary knob with printed scales: it turns pointer, wheel, key and screen-reader input
// into parameter changes and draws cap, shadows and lit label. Two measures from 0 to 1 are in
// use: the knob's position along its sweep, and the value, which runs the other way on a reversed
// scale. Wheel and printed values work in positions and go through the slider; keys and screen
// readers write the value straight to the parameter. setActiveAlternate swaps scale and parameter
// together, and hit tests, dragging and painting read the active scale.
ActiveScale activeScale(const KnobSpec& spec, int alternate)
{
    if (alternate >= 1 && alternate <= static_cast<int>(spec.alternates.size()))
    {
        const auto& alt = spec.alternates[static_cast<size_t>(alternate - 1)];
        if (alt.present)
            return { &alt.labels, alt.reversed, alternate };
    }
    return { &spec.labels, spec.reversed, 0 };
}

float labelPosition(juce::Rectangle<float> label, juce::Point<float> centre)
{
    const auto d = label.getCentre() - centre;
    // The angle is measured clockwise from straight up: the swapped arguments and the negated y
    // turn an offset of (10, 0) into 90 degrees and (0, -10) into 0. A label outside the sweep is
    // clamped to 0 or 1.
    const double degrees = std::atan2(static_cast<double>(d.x), -static_cast<double>(d.y)) * 180.0 / juce::MathConstants<double>::pi;
    return static_cast<float>(juce::jlimit(0.0, 1.0, (degrees - sweepStartDegrees) / sweepDegrees));
}

int labelIndexAt(const std::vector<juce::Rectangle<float>>& labels, juce::Point<float> q)
{
    int best = -1;
    float bestScore = std::numeric_limits<float>::max();
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto& r = labels[i];
        const juce::Point<float> nearest { juce::jlimit(r.getX(), r.getRight(), q.x), juce::jlimit(r.getY(), r.getBottom(), q.y) };
        const float away = q.getDistanceFrom(nearest);
        if (away > labelHitDistance)
            continue;
        // Inside overlapping labels `away` is 0 for each, so the small centre term decides:
        // centres 5 and 9 units off score 0.05 and 0.09, and the first wins.
        const float score = away + 0.01f * q.getDistanceFrom(r.getCentre());
        if (score < bestScore)
        {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int nearestLabel(const std::vector<float>& labelPositions, double knobPosition)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (size_t i = 0; i < labelPositions.size(); ++i)
    {
        const double distance = std::abs(static_cast<double>(labelPositions[i]) - knobPosition);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool isOnDisc(juce::Point<float> p, juce::Point<float> centre, float hitRadius)
{
    return p.getDistanceFrom(centre) <= hitRadius * discHitFactor;
}

// Covers the labels and patches of every alternate that is present, not just the active one, so
// the bounds can stay fixed when the scale changes. Rounding goes outwards, so nothing is clipped
// at a fraction of a pixel.
juce::Rectangle<int> knobBounds(const KnobSpec& spec)
{
    const float side = boundsDiscFactor * spec.hitRadius;
    auto area = juce::Rectangle<float>(side, side).withCentre(spec.centre);
    const auto unite = [&area](juce::Rectangle<float> r) {
        if (! r.isEmpty())
            area = area.getUnion(r);
    };
    for (const auto& label : spec.labels)
        unite(label.expanded(labelMargin));
    for (const auto& alt : spec.alternates)
    {
        if (! alt.present)
            continue;
        for (const auto& label : alt.labels)
            unite(label.expanded(labelMargin));
        for (const auto& patch : alt.patches)
            unite(patch.expanded(patchMargin));
    }
    return area.getSmallestIntegerContainer();
}

double dragPosition(double position, juce::Point<float> from, juce::Point<float> to, bool reversed, bool fine)
{
    // Up and right both raise the position: from (10, 50) to (13, 46) gives 4 + 3 = 7 pixels. The
    // caller passes a value proportion, so on a reversed scale the sign flips to keep the pointer
    // turning with the hand.
    double delta = static_cast<double>(from.y - to.y) + static_cast<double>(to.x - from.x);
    if (reversed)
        delta = -delta;
    return juce::jlimit(0.0, 1.0, position + delta / (dragPixelsPerSweep * (fine ? fineDragFactor : 1.0)));
}

double wheelAmount(const juce::MouseWheelDetails& wheel)
{
    double d = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -static_cast<double>(wheel.deltaX)
                                                                : static_cast<double>(wheel.deltaY);
    return wheel.isReversed ? -d : d;
}

// Keeps the unrounded position between wheel events, so that small turns add up even where a
// stepped parameter snaps back after each one. A negative `accumulated` means there is none yet;
// one too far from the knob means the value was changed in another way. Both start afresh from the
// knob.
double wheelPosition(double accumulated, double knobPosition, double amount)
{
    if (accumulated < 0.0 || std::abs(accumulated - knobPosition) > wheelResyncDistance)
        accumulated = knobPosition;
    return juce::jlimit(0.0, 1.0, accumulated + wheelSweepPerUnit * amount);
}

double keyStepFor(int numSteps, bool fine)
{
    // Steps one position at a time for parameters with few positions: 5 of them lie 1/4 apart.
    // Needing at least 2 also keeps the division from being by zero.
    if (numSteps >= 2 && numSteps <= maxSteppedKeyPositions)
        return 1.0 / (numSteps - 1);
    return fine ? fineKeyStep : keyStep;
}

double pageStepFor(int numSteps)
{
    if (numSteps >= 2 && numSteps <= maxSteppedKeyPositions)
    {
        const int positions = numSteps - 1;
        // Whole positions only, and at least one, so that a page key still moves a parameter whose
        // steps are wider than pageKeyStep.
        return std::max(1, juce::roundToInt(pageKeyStep * positions)) / static_cast<double>(positions);
    }
    return pageKeyStep;
}

float nextNormalised(const juce::RangedAudioParameter& parameter, float current, float requested)
{
    float next = juce::jlimit(0.0f, 1.0f, requested);
    const auto& range = parameter.getNormalisableRange();
    // A request can be too small to reach the next legal value, and the key would then do nothing.
    // With a linear range of 0 to 10 and interval 1, going from 0.5 to 0.51 snaps back to 5, so a
    // whole interval is taken: 6, or 0.6. At an end the clamped request equals the current value,
    // and nothing moves.
    if (range.interval > 0.0f && next != current
        && parameter.convertFrom0to1(next) == parameter.convertFrom0to1(current))
    {
        const float value = parameter.convertFrom0to1(current) + (next > current ? range.interval : -range.interval);
        next = parameter.convertTo0to1(juce::jlimit(range.start, range.end, value));
    }
    return next;
}

juce::String hostText(const juce::RangedAudioParameter& parameter)
{
    const auto text = parameter.getCurrentValueAsText();
    const auto unit = parameter.getLabel();
    return unit.isEmpty() ? text : text + " " + unit;
}

double pointerDegrees(double knobPosition)
{
    // The inverse of knob::labelPosition, so the pointer at a label's position points at that
    // label.
    return knobPosition * sweepDegrees + sweepStartDegrees;
}

juce::String capResourceName(const juce::String& colour, const std::function<bool(const juce::String&)>& resourceExists)
{
    if (colour == "red")
        return "cap_red_png";
    if (colour == "blue")
        return "cap_blue_png";
    if (colour.startsWith("knurl"))
    {
        const auto own = "cap_" + colour + "_png";
        if (resourceExists(own))
            return own;
    }
    return "cap_dark_png";
}
} // namespace knob

namespace
{
// The drawn look of the cap, in units of the knob's layout scale at 1: the cap's radius, and its
// shadows and sheen around it.
constexpr float capRadius = 37.0f;
const juce::Colour focusRing { 0xffffc65a };

// A soft shadow: black of opacity o out to r1, fading to nothing at r2.
void fillSoftShadow(juce::Graphics& g, juce::Point<float> centre, float r1, float r2, float opacity)
{
    if (r2 <= 0.0f)
        return;
    const auto black = juce::Colours::black;
    juce::ColourGradient gradient(black.withAlpha(opacity), centre, black.withAlpha(0.0f), centre.translated(r2, 0.0f), true);
    const double t = static_cast<double>(r1 / r2);
    gradient.addColour(t, black.withAlpha(opacity));
    // A middle stop bends the fade so that it drops fast and then trails off: with r1 at half of
    // r2, the stop sits at 0.5 + 0.5 * 0.45 = 0.725 with 35 % of the opacity.
    gradient.addColour((1.0 - t) * 0.45 + t, black.withAlpha(0.35f * opacity));
    g.setGradientFill(gradient);
    g.fillEllipse(juce::Rectangle<float>(2.0f * r2, 2.0f * r2).withCentre(centre));
}

// A fixed highlight on the rim: 18 segments from -115 to +25 degrees, brightest at -45.
void strokeSheen(juce::Graphics& g, juce::Point<float> centre, float radius, float thickness, float strength)
{
    constexpr int segments = 18;
    constexpr double startDegrees = -115.0, spanDegrees = 140.0;
    const juce::PathStrokeType stroke(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    for (int j = 0; j < segments; ++j)
    {
        const double from = startDegrees + j * spanDegrees / segments;
        const double to = startDegrees + (j + 1) * spanDegrees / segments;
        const double mid = 0.5 * (from + to);
        // Stretches the 70 degrees on either side of -45 to 90, so the squared cosine is 1 in the
        // middle and falls to 0 at both ends of the arc, -115 and +25.
        const double c = std::cos(juce::degreesToRadians((mid + 45.0) * 90.0 / 70.0));
        const double brightness = c * c;
        const auto alpha = static_cast<juce::uint8>(juce::roundToInt(juce::jlimit(0.0, 1.0, brightness * strength) * 255.0));
        juce::Path arc;
        arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, static_cast<float>(juce::degreesToRadians(from)),
                          static_cast<float>(juce::degreesToRadians(to)), true);
        g.setColour(juce::Colours::white.withAlpha(alpha));
        g.strokePath(arc, stroke);
    }
}

// Draws an image centred on a point, scaled and turned clockwise by `degrees`.
void drawCentred(juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float scale, double degrees)
{
    const auto transform = juce::AffineTransform::translation(-0.5f * static_cast<float>(image.getWidth()),
                                                              -0.5f * static_cast<float>(image.getHeight()))
                               .scaled(scale)
                               .rotated(static_cast<float>(juce::degreesToRadians(degrees)))
                               .translated(centre);
    g.drawImageTransformed(image, transform);
}
} // namespace

FaceplateKnob::FaceplateKnob(const KnobSpec& knobSpec, juce::RangedAudioParameter* param, juce::Image cap,
                             juce::Image light, juce::Image lit, float scaleOfAssets)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      spec(knobSpec),
      parameter(param),
      capImage(std::move(cap)),
      lightImage(std::move(light)),
      assetScale(scaleOfAssets)
{
    litImages[0] = std::move(lit);
    setName(spec.param);
    if (parameter != nullptr)
        setTitle(parameter->getName(64));
    setWantsKeyboardFocus(true);
    setMouseDragSensitivity(static_cast<int>(knob::dragPixelsPerSweep));
    setScrollWheelEnabled(true);

    const auto bounds = knob::knobBounds(spec);
    setBounds(bounds);
    // The spec is in the parent's coordinates. `origin` turns them into local ones and back, so it
    // must match the bounds set here.
    origin = bounds.getPosition().toFloat();
    centreLocal = spec.centre - origin;
}

void FaceplateKnob::setActiveAlternate(int index, juce::RangedAudioParameter* newParameter)
{
    parameter = newParameter;
    // activeScale answers 0 for an index out of range or an alternate not present, so the lookup
    // below stays in range. The caller must pass the parameter that belongs to the chosen scale.
    activeAlternate = knob::activeScale(spec, index).alternate;
    setName(activeAlternate == 0 ? spec.param : spec.alternates[static_cast<size_t>(activeAlternate - 1)].param);
    // The stored wheel position belongs to the previous parameter; -1 makes the next wheel event
    // start from the knob.
    wheelPosition = -1.0;
    repaint();
}

void FaceplateKnob::setAlternateArt(int i, juce::Image art)
{
    if (i >= 1 && i < static_cast<int>(altArt.size()))
        altArt[static_cast<size_t>(i)] = std::move(art);
}

void FaceplateKnob::setLitImage(int i, juce::Image lit)
{
    if (i >= 1 && i < static_cast<int>(litImages.size()))
        litImages[static_cast<size_t>(i)] = std::move(lit);
}

juce::Image FaceplateKnob::loadCapImage(const juce::String& colour)
{
    return loadResourceImage(knob::capResourceName(colour, [](const juce::String& name) { return hasResource(name); }));
}

double FaceplateKnob::knobPosition()
{
    const bool reversed = scale().reversed;
    // Without a usable range the value has no proportion, so the knob rests where its lowest value
    // would be: 1 on a reversed scale.
    if (! (getMaximum() > getMinimum()))
        return reversed ? 1.0 : 0.0;
    const double proportion = valueToProportionOfLength(getValue());
    return reversed ? 1.0 - proportion : proportion;
}

float FaceplateKnob::labelPosition(int i) const
{
    const auto& labels = *scale().labels;
    const auto label = i >= 0 && i < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(i)] : juce::Rectangle<float>();
    return knob::labelPosition(label, spec.centre);
}

int FaceplateKnob::labelIndexAt(juce::Point<float> local) const
{
    return knob::labelIndexAt(*scale().labels, local + origin);
}

int FaceplateKnob::nearestLabel()
{
    const auto count = static_cast<int>(scale().labels->size());
    std::vector<float> positions;
    positions.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        positions.push_back(labelPosition(i));
    return knob::nearestLabel(positions, knobPosition());
}

FaceplateKnob::Press FaceplateKnob::pressAt(juce::Point<float> local) const
{
    // Printed values are tried before the disc, so one that overlaps the disc can still be
    // clicked.
    if (labelIndexAt(local) >= 0)
        return Press::printedValue;
    return knob::isOnDisc(local, centreLocal, spec.hitRadius) ? Press::drag : Press::outside;
}

bool FaceplateKnob::isInteractive() const
{
    const auto* parent = getParentComponent();
    return isEnabled() && (parent == nullptr || parent->isEnabled());
}

bool FaceplateKnob::hitTest(int x, int y)
{
    return pressAt({ static_cast<float>(x), static_cast<float>(y) }) != Press::outside;
}

void FaceplateKnob::mouseMove(const juce::MouseEvent& e)
{
    setMouseCursor(labelIndexAt(e.position) >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    juce::Slider::mouseMove(e);
}

void FaceplateKnob::mouseDown(const juce::MouseEvent& e)
{
    focusMark.pointerPressed(*this);
    // JUCE hit-tests the rounded pointer position; the press itself goes by the exact one, so
    // a press just beyond the disc and the printed values starts nothing.
    press = pressAt(e.position);
    if (press == Press::outside)
        return;

    const int i = labelIndexAt(e.position);
    if (press == Press::printedValue && isInteractive() && ! e.mods.isRightButtonDown() && scale().labels->size() >= 2)
    {
        const double p = labelPosition(i);
        // `press` stays printedValue here, so the drag and release that follow are not passed to
        // the slider, which never saw this press.
        setPositionAsGesture(p);
        return;
    }

    // A printed value that cannot be clicked is part of the knob's area like the disc.
    press = Press::drag;
    // The drag keeps its own unrounded proportion. Reading the value back each time would lose
    // small movements on a stepped parameter.
    dragPosition = valueToProportionOfLength(getValue());
    lastMouse = e.position;
    juce::Slider::mouseDown(e);
}

void FaceplateKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (press != Press::drag || ! isInteractive() || e.mods.isRightButtonDown())
        return;
    // The movement is taken from the last event, so pressing or releasing Shift midway changes the
    // rate without a jump.
    dragPosition = knob::dragPosition(dragPosition, lastMouse, e.position, scale().reversed, e.mods.isShiftDown());
    lastMouse = e.position;
    setValue(proportionOfLengthToValue(dragPosition), juce::sendNotificationSync);
}

void FaceplateKnob::mouseUp(const juce::MouseEvent& e)
{
    // Only a press given to Slider::mouseDown is ended here, so the slider's drag start and end
    // stay paired.
    if (press == Press::drag)
        juce::Slider::mouseUp(e);
    press = Press::none;
}

void FaceplateKnob::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (press != Press::outside && isInteractive())
        juce::Slider::mouseDoubleClick(e);
}

void FaceplateKnob::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! isInteractive())
        return;
    wheelPosition = knob::wheelPosition(wheelPosition, knobPosition(), knob::wheelAmount(wheel));
    setPositionAsGesture(wheelPosition);
}

bool FaceplateKnob::keyPressed(const juce::KeyPress& key)
{
    const auto action = keyboard::actionFor(key);
    // Keys the knob has no use for return false and go on to the parent; those it knows are
    // consumed below even when it is disabled or has no parameter.
    if (action == keyboard::Action::none || action == keyboard::Action::press || action == keyboard::Action::close)
        return false;
    if (parameter == nullptr || ! isInteractive())
        return true;

    const int steps = parameter->getNumSteps();
    // Keys work on the parameter's value, not on the knob's position, so a step up raises the
    // value on a reversed scale too, where the knob turns the other way.
    const float current = parameter->getValue();
    const auto step = static_cast<float>(knob::keyStepFor(steps, key.getModifiers().isShiftDown()));
    const auto page = static_cast<float>(knob::pageStepFor(steps));
    switch (action)
    {
    case keyboard::Action::stepUp: setNormalisedAsGesture(current + step); break;
    case keyboard::Action::stepDown: setNormalisedAsGesture(current - step); break;
    case keyboard::Action::pageUp: setNormalisedAsGesture(current + page); break;
    case keyboard::Action::pageDown: setNormalisedAsGesture(current - page); break;
    case keyboard::Action::home: setNormalisedAsGesture(0.0f); break;
    case keyboard::Action::end: setNormalisedAsGesture(1.0f); break;
    case keyboard::Action::toDefault:
        if (isDoubleClickReturnEnabled())
            setNormalisedAsGesture(parameter->convertTo0to1(static_cast<float>(getDoubleClickReturnValue())));
        break;
    case keyboard::Action::none:
    case keyboard::Action::press:
    case keyboard::Action::close: break;
    }
    return true;
}

void FaceplateKnob::setNormalisedAsGesture(float requested)
{
    if (parameter == nullptr)
        return;
    const float next = knob::nextNormalised(*parameter, parameter->getValue(), requested);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(next);
    parameter->endChangeGesture();
}

juce::String FaceplateKnob::getValueText() const
{
    return parameter != nullptr ? knob::hostText(*parameter) : juce::String();
}

void FaceplateKnob::focusGained(FocusChangeType cause)
{
    focusMark.gained(*this, cause);
}

void FaceplateKnob::focusLost(FocusChangeType)
{
    focusMark.lost(*this);
}

// The knob for screen readers: a slider whose number is the parameter's normalised value,
// stepping as the arrow keys do, and whose text is the host's.
class FaceplateKnob::AccessibleValue : public juce::AccessibilityValueInterface
{
public:
    explicit AccessibleValue(FaceplateKnob& owner) : knob(owner) {}

    bool isReadOnly() const override { return knob.parameter == nullptr; }
    double getCurrentValue() const override { return knob.parameter != nullptr ? knob.parameter->getValue() : 0.0; }
    juce::String getCurrentValueAsString() const override { return knob.getValueText(); }
    // Takes the same path as the keys, so a small change from a screen reader moves at least one
    // interval as well.
    void setValue(double newValue) override { knob.setNormalisedAsGesture(static_cast<float>(newValue)); }
    void setValueAsString(const juce::String& text) override
    {
        if (knob.parameter != nullptr)
            knob.setNormalisedAsGesture(knob.parameter->getValueForText(text));
    }
    AccessibleValueRange getRange() const override
    {
        const int steps = knob.parameter != nullptr ? knob.parameter->getNumSteps() : 0;
        return { { 0.0, 1.0 }, knob::keyStepFor(steps, false) };
    }

private:
    FaceplateKnob& knob;
};

std::unique_ptr<juce::AccessibilityHandler> FaceplateKnob::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<AccessibleValue>(*this) });
}

void FaceplateKnob::setPositionAsGesture(double position)
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();
    // The slider notifies its listeners before this returns, so what they pass to the parameter
    // falls between begin and end. Without a parameter the slider still moves.
    setFromPosition(position);
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void FaceplateKnob::setFromPosition(double position)
{
    // Turns the position back into a value proportion, undoing the flip in knobPosition: 0.25 on a
    // reversed scale sets 0.75.
    setValue(proportionOfLengthToValue(scale().reversed ? 1.0 - position : position), juce::sendNotificationSync);
}

void FaceplateKnob::drawArtPart(juce::Graphics& g, const juce::Image& art, juce::Rectangle<float> area) const
{
    const auto a = assetScale;
    // Rounds outwards to whole image pixels: at a scale of 2, 10.3 to 20.1 becomes pixels 20 to
    // 41. The part is then placed by that rounded corner, 20 / 2 = 10, and not by 10.3, so it
    // lines up with the artwork around it.
    const auto x0 = static_cast<int>(std::floor(area.getX() * a)), y0 = static_cast<int>(std::floor(area.getY() * a));
    const auto x1 = static_cast<int>(std::ceil(area.getRight() * a)), y1 = static_cast<int>(std::ceil(area.getBottom() * a));
    const auto source = juce::Rectangle<int>(x0, y0, x1 - x0, y1 - y0).getIntersection(art.getBounds());
    if (source.isEmpty())
        return;
    const auto at = source.getPosition().toFloat() / a - origin;
    g.drawImageTransformed(art.getClippedImage(source), juce::AffineTransform::scale(1.0f / a).translated(at));
}

void FaceplateKnob::paint(juce::Graphics& g)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const auto active = scale();
    const float s = spec.scale;
    const auto c = centreLocal;

    // Painting goes from back to front: patches cover the printed scale, the lit label goes over
    // them, then focus ring, shadows, cap and sheen. An asset scale of 0 would divide by zero, so
    // image parts are skipped then.
    if (active.alternate > 0 && altArt[static_cast<size_t>(active.alternate)].isValid() && assetScale > 0.0f)
        for (const auto& patch : spec.alternates[static_cast<size_t>(active.alternate - 1)].patches)
            drawArtPart(g, altArt[static_cast<size_t>(active.alternate)], patch);

    const auto& lit = litImages[static_cast<size_t>(active.alternate)];
    if (! active.labels->empty() && lit.isValid() && assetScale > 0.0f)
    {
        const int i = nearestLabel();
        drawArtPart(g, lit, (*active.labels)[static_cast<size_t>(i)].expanded(2.0f));
    }

    if (focusMark.isShown(*this))
    {
        // Sized by the hit radius, with a minimum line: a radius of 40 gives 84.4 across and 2.4
        // thick, while a radius of 20 gets 1.5 in place of 1.2.
        const float diameter = 2.11f * spec.hitRadius;
        g.setColour(focusRing);
        g.drawEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(c), std::max(0.06f * spec.hitRadius, 1.5f));
    }

    const double degrees = knob::pointerDegrees(knobPosition());
    if (capImage.isValid() && assetScale > 0.0f)
    {
        // Two shadows: a wide, fainter one shifted further down and a tight, darker one close
        // under the cap. At scale 1 the wide one is full to 29.6 and gone at 59.2.
        fillSoftShadow(g, c.translated(3.5f * s, 10.0f * s), 0.8f * capRadius * s, 1.6f * capRadius * s, 0.5f);
        fillSoftShadow(g, c.translated(0.5f * s, 2.0f * s), 0.95f * capRadius * s, 1.14f * capRadius * s, 0.7f);
        drawCentred(g, capImage, c, s / assetScale, degrees);
        strokeSheen(g, c, 44.0f * s - 0.6f, 1.0f, 0.14f);
        strokeSheen(g, c, capRadius * s - 0.9f * s, 1.3f * s, 0.24f);
    }

    // Drawn last and at 0 degrees: this image stays put while the cap turns beneath it.
    if (lightImage.isValid() && assetScale > 0.0f)
        drawCentred(g, lightImage, c, s / assetScale, 0.0);
}
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The lever switch: where it takes the pointer, clicks against drags, three-position steps,
// the animation and its film-strip frames, the pressed look, and the gestures a host sees.

#include "ControlTestSupport.h"
#include "common/BareProcessor.h"
#include "common/GestureCounter.h"
#include "core/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "editor/ChromeSwitch.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace corvane
{
namespace
{
// The POWER lever's slot (1369, 77, 36, 56) inside bounds grown by 40 units, in local units.
const juce::Rectangle<float> verticalSlot { 40.0f, 40.0f, 36.0f, 56.0f };
// The vertical slot with its sides swapped and the same 40-unit margin; its centre is (68, 58).
const juce::Rectangle<float> horizontalSlot { 40.0f, 40.0f, 56.0f, 36.0f };
// Must stay below verticalSlot: constants at namespace scope in one source file are initialised in
// the order they are written.
const juce::Point<float> verticalCentre = verticalSlot.getCentre(); // (58, 68)

juce::Image verticalStrip()
{
    // The image cache keeps the decoded strip, so the many fixtures that ask for it need not
    // decode it each time.
    return juce::ImageCache::getFromMemory(BinaryData::toggle_vertical_png, BinaryData::toggle_vertical_pngSize);
}

void placeLikeTheEditor(ChromeSwitch& lever, juce::Rectangle<float> slot)
{
    // Leaves 40 units on every side of the slot: the vertical one ends at (76, 96), which makes
    // the component 116 by 136. Both the hit area, grown by at most 18, and the 108-unit frame fit
    // inside.
    lever.setBounds(0, 0, juce::roundToInt(slot.getRight() + 40.0f), juce::roundToInt(slot.getBottom() + 40.0f));
    lever.setSlot(slot);
}
} // namespace

TEST(LeverGeometry, HitAreaGrowsEighteenUnitsAlongTheTravelAndTwelveAcross)
{
    struct Case { juce::Rectangle<float> slot; juce::Point<float> point; bool inside; const char* what; };
    // The vertical hit area runs from 40 - 12 = 28 to 76 + 12 = 88 in x and from 40 - 18 = 22 to
    // 96 + 18 = 114 in y. Left and top edges belong to it, right and bottom edges do not, hence
    // the pairs at 87.9 and 88.
    const Case cases[] = {
        { verticalSlot, { 28.0f, 22.0f }, true, "vertical: top-left corner is inside" },
        { verticalSlot, { 87.9f, 113.9f }, true, "vertical: just inside bottom-right" },
        { verticalSlot, { 88.0f, 68.0f }, false, "vertical: right edge is outside" },
        { verticalSlot, { 27.9f, 68.0f }, false, "vertical: left of the area" },
        { verticalSlot, { 58.0f, 21.9f }, false, "vertical: above the area" },
        { verticalSlot, { 58.0f, 114.0f }, false, "vertical: bottom edge is outside" },
        { horizontalSlot, { 22.0f, 28.0f }, true, "horizontal: top-left corner is inside" },
        { horizontalSlot, { 21.9f, 58.0f }, false, "horizontal: left of the area" },
        { horizontalSlot, { 68.0f, 27.9f }, false, "horizontal: above the area" },
        { horizontalSlot, { 113.9f, 87.9f }, true, "horizontal: just inside bottom-right" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lever::hitArea(c.slot).contains(c.point), c.inside) << c.what;

    EXPECT_FALSE(lever::isHorizontal(verticalSlot));
    EXPECT_TRUE(lever::isHorizontal(horizontalSlot));
    EXPECT_FALSE(lever::isHorizontal({ 0.0f, 0.0f, 30.0f, 30.0f })) << "a square slot is vertical";
}

TEST(LeverGeometry, DragsAndClicksPickTheirTargets)
{
    // Movement across the lever is ignored, here 40 units in both lines. The rest is rounded to
    // the nearest unit: 3.4 becomes 3, and -3.6 becomes -4 where truncation would give -3.
    EXPECT_EQ(lever::travelUnits(verticalSlot, { 50, 50 }, { 90, 53.4f }), 3) << "vertical switches measure y";
    EXPECT_EQ(lever::travelUnits(horizontalSlot, { 50, 50 }, { 46.4f, 90 }), -4) << "horizontal ones measure x";
    EXPECT_FALSE(lever::isDrag(3));
    EXPECT_FALSE(lever::isDrag(-3));
    EXPECT_TRUE(lever::isDrag(4));
    EXPECT_TRUE(lever::isDrag(-4));

    struct Case { int start, travel, expected; };
    // A drag moves one position per full 14 units but at least one, so 5, 14 and 27 all move one
    // and 28 moves two. The result is held to 0 .. 2: from 1, a travel of -60 stops at 0.
    const Case drags[] = {
        { 0, 5, 1 }, { 0, 13, 1 }, { 0, 14, 1 }, { 0, 27, 1 }, { 0, 28, 2 }, { 0, 30, 2 },
        { 1, 30, 2 }, { 2, 5, 2 }, { 2, -5, 1 }, { 2, -28, 0 }, { 1, -60, 0 },
    };
    for (const auto& c : drags)
        EXPECT_EQ(lever::dragTarget(c.start, c.travel), c.expected) << "from " << c.start << " by " << c.travel;

    struct Click { int index; float offset; int expected; };
    // From either end a click on any half goes to the middle, the only neighbour there is. Only
    // from the middle does the clicked half choose the direction.
    const Click clicks[] = {
        { 0, 5.0f, 1 }, { 1, 5.0f, 2 }, { 2, 5.0f, 1 },   // lower or right half
        { 0, -5.0f, 1 }, { 1, -5.0f, 0 }, { 2, -5.0f, 1 }, // upper or left half
        { 1, 0.0f, 0 },                                     // the centre line counts as upper
    };
    for (const auto& c : clicks)
        EXPECT_EQ(lever::clickTarget(c.index, c.offset), c.expected) << "index " << c.index << " offset " << c.offset;
}

TEST(LeverGeometry, AFullThrowTakesEightTicksThroughEveryThirdFrame)
{
    float position = -1.0f;
    // Each tick moves 0.25 of the range -1 .. 1, and 25 frames span 24 intervals, so a tick
    // advances 0.25 / 2 * 24 = 3 frames.
    const int expectedFrames[] = { 3, 6, 9, 12, 15, 18, 21, 24 };
    for (int tick = 0; tick < 8; ++tick)
    {
        EXPECT_NE(position, 1.0f) << "arrived early, before tick " << tick + 1;
        position = lever::stepTowards(position, 1.0f);
        EXPECT_EQ(lever::frameIndex(position, 25), expectedFrames[tick]) << "tick " << tick + 1;
    }
    // Exact comparison works because every multiple of 0.25 on the way is represented exactly in a
    // float.
    EXPECT_EQ(position, 1.0f);
    EXPECT_EQ(lever::stepTowards(1.0f, 1.0f), 1.0f);
    // Only 0.1 is left, less than a step; a full step would overshoot to -0.15 and the lever would
    // swing around its target.
    EXPECT_EQ(lever::stepTowards(0.1f, 0.0f), 0.0f) << "the last step lands on the target";

    struct Case { float position; int frames, expected; };
    // Positions beyond -1 .. 1 are held to the end frames, and a strip of one frame or none gives
    // index 0.
    const Case frames[] = {
        { -1.0f, 25, 0 }, { 0.0f, 25, 12 }, { 1.0f, 25, 24 }, { 3.0f, 25, 24 }, { -3.0f, 25, 0 },
        { 0.0f, 3, 1 }, { 1.0f, 1, 0 }, { 1.0f, 0, 0 },
    };
    for (const auto& c : frames)
        EXPECT_EQ(lever::frameIndex(c.position, c.frames), c.expected) << c.position << " of " << c.frames;

    // 240 pixels at 0.45 units each make 108. Half of that taken from the centre (58, 68) gives
    // the corner (4, 14).
    EXPECT_EQ(lever::frameBounds(verticalSlot, 240), juce::Rectangle<float>(4.0f, 14.0f, 108.0f, 108.0f))
        << "a 240-pixel frame covers 108 units centred on the slot";
}

//==============================================================================
// The POWER lever on the real processor's bypass parameter, attached as the editor does.
class PowerLever : public ::testing::Test
{
protected:
    PowerLever()
    {
        placeLikeTheEditor(lever, verticalSlot);
        lever.setStrip(verticalStrip());
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
            processor.getParameterState(), ids::masterBypass, lever);
        // Comes after the attachment, which has by then given the lever the parameter's state, so
        // the lever starts at rest there and not in mid-animation.
        lever.snapPosition();
    }

    bool bypassed() { return processor.getParameterState().getRawParameterValue(ids::masterBypass)->load() >= 0.5f; }
    juce::RangedAudioParameter& bypass() { return *processor.getParameterState().getParameter(ids::masterBypass); }

    // Presses at the slot's centre, drags by `travel` units along the lever, releases there.
    void pressDragRelease(float travel, float across = 0.0f)
    {
        lever.pressAt(verticalCentre);
        const auto end = verticalCentre + juce::Point<float>(across, travel);
        // Without any movement no drag is sent, so travel 0 tests a bare press and release.
        if (travel != 0.0f || across != 0.0f)
            lever.dragTo(end);
        lever.releaseAt(end);
    }

    // Members are destroyed in reverse order, so the attachment goes first, while the lever and
    // the parameter state it refers to still exist. Keep it last.
    CorvaneEffectsAudioProcessor processor;
    ChromeSwitch lever;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

TEST_F(PowerLever, ClicksToggleDragsSetAndEveryChangeIsOneBalancedGesture)
{
    struct Case { float travel, across; bool before, after; const char* what; };
    // Down means bypassed. The hit area ends at x = 88 and the press is at x = 58, so a slide of
    // 12 ends inside at 70 and counts as a click, while one of 40 ends outside at 98 and changes
    // nothing.
    const Case cases[] = {
        { 3.0f, 0.0f, false, true, "3 units down is a click: toggles on release" },
        { -3.0f, 0.0f, true, false, "3 units up is a click too" },
        { 5.0f, 0.0f, false, true, "5 units down turns it on during the drag" },
        { 5.0f, 0.0f, true, true, "5 units down when on leaves it on: no toggle on release" },
        { -5.0f, 0.0f, true, false, "5 units up turns it off" },
        { -5.0f, 0.0f, false, false, "5 units up when off leaves it off" },
        { 0.0f, 12.0f, false, true, "a sideways slide is not a drag" },
        { 0.0f, 40.0f, true, true, "released outside the hit area: nothing" },
    };
    for (const auto& c : cases)
    {
        // The synchronous notification carries the starting state to the parameter before the
        // gesture counter exists, so this set-up change is not counted.
        lever.setToggleState(c.before, juce::sendNotificationSync);
        ASSERT_EQ(bypassed(), c.before) << c.what;

        testing::GestureCounter gestures(bypass());
        pressDragRelease(c.travel, c.across);

        EXPECT_EQ(lever.getToggleState(), c.after) << c.what;
        EXPECT_EQ(bypassed(), c.after) << c.what;
        // A press that changes nothing must not open a gesture at all, or a host would see the
        // parameter touched without a new value.
        const int expectedGestures = c.before != c.after ? 1 : 0;
        EXPECT_EQ(gestures.begins, expectedGestures) << c.what;
        EXPECT_EQ(gestures.ends, expectedGestures) << c.what;
        // Gestures may follow one another but must not nest.
        EXPECT_LE(gestures.maxOpen, 1) << c.what;
        EXPECT_FALSE(lever.isHeld()) << c.what;
    }
}

TEST_F(PowerLever, DragBackAndForthFollowsThePointerAndReleasesWithoutToggling)
{
    testing::GestureCounter gestures(bypass());
    lever.pressAt(verticalCentre);
    // Travel is measured from the press point, not from the last position: +6 turns bypass on, and
    // -6 turns it off within the same press.
    lever.dragTo(verticalCentre.translated(0, 6));
    EXPECT_TRUE(bypassed());
    lever.dragTo(verticalCentre.translated(0, -6));
    EXPECT_FALSE(bypassed());
    lever.dragTo(verticalCentre.translated(0, 2)); // back inside the dead zone: stays
    EXPECT_FALSE(bypassed());
    // The travel at release is only 2, which alone would be a click. Since this press has already
    // been a drag, nothing toggles.
    lever.releaseAt(verticalCentre.translated(0, 2));
    EXPECT_FALSE(bypassed());
    // One gesture per change of value, not one for the whole press; the move back to 2 and the
    // release add none.
    EXPECT_EQ(gestures.begins, 2);
    EXPECT_EQ(gestures.ends, 2);
}

TEST_F(PowerLever, OpensAtItsPositionAndAnimatesAClickOverEightTicks)
{
    EXPECT_EQ(lever.getLeverPosition(), -1.0f) << "off rests up at ON";

    pressDragRelease(0.0f);
    ASSERT_TRUE(bypassed());
    for (int tick = 1; tick <= 8; ++tick)
    {
        // Checked before each tick, so arriving in fewer than eight fails; the check after the
        // loop catches arriving late.
        EXPECT_NE(lever.getLeverPosition(), 1.0f) << "tick " << tick;
        lever.advanceAnimation();
    }
    EXPECT_EQ(lever.getLeverPosition(), 1.0f) << "on rests down at OFF after 8 ticks (64 ms)";

    pressDragRelease(0.0f);
    for (int tick = 1; tick <= 8; ++tick)
        lever.advanceAnimation();
    EXPECT_EQ(lever.getLeverPosition(), -1.0f);

    // An editor opened on a bypassed processor shows the lever down at once.
    lever.setToggleState(true, juce::sendNotificationSync);
    ChromeSwitch reopened;
    placeLikeTheEditor(reopened, verticalSlot);
    juce::AudioProcessorValueTreeState::ButtonAttachment again(processor.getParameterState(), ids::masterBypass, reopened);
    // Nothing advances the animation here, so the snap alone has to bring the lever to 1.
    reopened.snapPosition();
    EXPECT_EQ(reopened.getLeverPosition(), 1.0f);
}

//==============================================================================
// Painted lever: which way the drawn lever points, measured as the alpha-weighted centroid
// of the painted pixels relative to the slot's centre (the nut sits on the centre, the
// lever swings the centroid up or down), and the pressed look's opacity.
struct PaintedLever
{
    // In pixels from the top of the image, which the tests compare with verticalCentre.y, 68. It
    // is -1 when nothing was painted.
    float centroidY = 0.0f;
    int maxAlpha = 0;
};

PaintedLever measure(const juce::Image& image)
{
    double weight = 0.0, sumY = 0.0;
    PaintedLever result;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const int alpha = image.getPixelAt(x, y).getAlpha();
            weight += alpha;
            sumY += alpha * (y + 0.5);
            result.maxAlpha = std::max(result.maxAlpha, alpha);
        }
    result.centroidY = weight > 0.0 ? static_cast<float>(sumY / weight) : -1.0f;
    return result;
}

TEST_F(PowerLever, PaintsTheFrameOfItsPositionAndThePressedLook)
{
    const auto up = measure(testing::paintToImage(lever));
    // At least 3 pixels above the centre, so the check cannot pass on a lever that points straight
    // at the viewer.
    EXPECT_LT(up.centroidY, verticalCentre.y - 3.0f);
    EXPECT_EQ(up.maxAlpha, 255);

    lever.setToggleState(true, juce::sendNotificationSync);
    // Four of the eight ticks: -1 + 4 * 0.25 = 0, the middle of the throw.
    for (int tick = 0; tick < 4; ++tick)
        lever.advanceAnimation();
    EXPECT_EQ(lever.getLeverPosition(), 0.0f);
    const auto middle = measure(testing::paintToImage(lever));
    EXPECT_NEAR(middle.centroidY, verticalCentre.y, 2.0f) << "mid-travel the lever points at the viewer";

    for (int tick = 0; tick < 4; ++tick)
        lever.advanceAnimation();
    const auto down = measure(testing::paintToImage(lever));
    EXPECT_GT(down.centroidY, verticalCentre.y + 3.0f);
    EXPECT_NEAR(down.centroidY - verticalCentre.y, verticalCentre.y - up.centroidY, 1.0f) << "the strip is symmetric";

    lever.pressAt(verticalCentre);
    const auto held = measure(testing::paintToImage(lever));
    // 0.92 * 255 is 234.6; the tolerance of 1.5 leaves room for rounding in the drawing. The
    // strip's own peak alpha was shown to be 255 above, so the drop comes from the pressed look.
    EXPECT_NEAR(held.maxAlpha, 0.92 * 255, 1.5) << "held down, the lever is drawn at 0.92 opacity";
    lever.releaseAt(verticalCentre.translated(40, 0)); // let go outside: no toggle
    // The full opacity has to return on any release, including one outside the hit area that
    // leaves the state alone.
    EXPECT_EQ(measure(testing::paintToImage(lever)).maxAlpha, 255);
    EXPECT_TRUE(lever.getToggleState());
}

TEST(ChromeSwitchPainting, WithoutAStripDrawsNothingButStillSwitches)
{
    ChromeSwitch lever;
    placeLikeTheEditor(lever, verticalSlot);
    lever.snapPosition();
    // Nothing stands in for a missing strip. The click that follows shows that pointer handling
    // does not depend on having an image.
    EXPECT_EQ(measure(testing::paintToImage(lever)).maxAlpha, 0);
    lever.pressAt(verticalCentre);
    lever.releaseAt(verticalCentre);
    EXPECT_TRUE(lever.getToggleState());
}

//==============================================================================
// Three positions on a choice parameter of three entries.
class ThreePositionLever : public ::testing::Test
{
protected:
    ThreePositionLever()
        : choice(host.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { "mode", 1 }, "Mode",
                                                                        juce::StringArray { "A", "B", "C" }, 1)))
    {
    }

    void attach(juce::Rectangle<float> slot)
    {
        // Run again for each case, so one lever is moved between vertical and horizontal slots and
        // attached to the same parameter repeatedly.
        placeLikeTheEditor(lever, slot);
        lever.attachChoice(choice);
    }

    // The host-side value is normalised: with three entries the indices 0, 1 and 2 become 0, 0.5
    // and 1.
    void setChoice(int index) { choice.setValueNotifyingHost(choice.convertTo0to1(static_cast<float>(index))); }

    // Must be declared before choice, which is initialised from what host.add returns. The lever
    // comes last, so it is destroyed while the parameter still exists.
    testing::BareProcessor host;
    juce::AudioParameterChoice& choice;
    ChromeSwitch lever;
};

TEST_F(ThreePositionLever, AttachingTakesTheParameterAndSnaps)
{
    attach(verticalSlot);
    EXPECT_TRUE(lever.isThreePosition());
    EXPECT_EQ(lever.getIndex(), 1);
    // No tick has run yet, so attaching itself puts the lever in the middle; later changes of the
    // parameter are animated.
    EXPECT_EQ(lever.getLeverPosition(), 0.0f);

    setChoice(2);
    EXPECT_EQ(lever.getIndex(), 2) << "the parameter moves the lever";
    lever.advanceAnimation();
    lever.advanceAnimation();
    lever.advanceAnimation();
    lever.advanceAnimation();
    EXPECT_EQ(lever.getLeverPosition(), 1.0f) << "one step of travel takes four ticks";
}

TEST_F(ThreePositionLever, DragsStepEveryFourteenUnitsAndClicksStepTowardsTheClickedHalf)
{
    struct Case { juce::Rectangle<float> slot; int start; float dx, dy; bool drag; int expected; const char* what; };
    // In the third case the press is on the centre line, which counts as upper and would step to
    // 0. The expected 2 shows that the release point, 3 units lower, decides the half.
    const Case cases[] = {
        { verticalSlot, 0, 0, 30, true, 2, "a 30-unit drag down from 0 moves two positions" },
        { verticalSlot, 2, 0, -5, true, 1, "a 5-unit drag up moves one" },
        { verticalSlot, 1, 0, 3, true, 2, "3 units is a click: on the lower half, one step down" },
        { verticalSlot, 2, 0, 10, false, 1, "a click on the lower half at 2 goes back to 1" },
        { verticalSlot, 0, 0, -10, false, 1, "a click on the upper half at 0 goes to 1" },
        { verticalSlot, 1, 0, -10, false, 0, "a click on the upper half at 1 goes to 0" },
        { horizontalSlot, 0, 30, 0, true, 2, "horizontal: a 30-unit drag right moves two" },
        { horizontalSlot, 1, -12, 0, false, 0, "horizontal: a click on the left half steps left" },
        { horizontalSlot, 1, 0, 30, true, 1, "horizontal: dragging down does nothing" },
    };
    for (const auto& c : cases)
    {
        attach(c.slot);
        setChoice(c.start);
        ASSERT_EQ(lever.getIndex(), c.start) << c.what;

        // Created after setChoice, so the gestures counted are those of the pointer alone.
        testing::GestureCounter gestures(choice);
        const auto centre = c.slot.getCentre();
        const auto end = centre.translated(c.dx, c.dy);
        if (c.drag)
        {
            lever.pressAt(centre);
            lever.dragTo(end);
        }
        else
        {
            // A click case presses at the offset point itself, so there is no travel and only the
            // half matters.
            lever.pressAt(end);
        }
        lever.releaseAt(end);

        EXPECT_EQ(lever.getIndex(), c.expected) << c.what;
        EXPECT_EQ(choice.getIndex(), c.expected) << c.what;
        // A drag over two positions in one move is still a single change, so the 30-unit cases
        // expect one gesture, not two.
        const int expectedGestures = c.start != c.expected ? 1 : 0;
        EXPECT_EQ(gestures.begins, expectedGestures) << c.what;
        EXPECT_EQ(gestures.ends, expectedGestures) << c.what;
    }
}
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The faceplate knob driven in a window by pointer, wheel and key events sent through the
// window's peer, attached to this build's parameters as the editor attaches them.

#include "KnobBench.h"

namespace corvane::testing
{
namespace
{
// Checks the knob's input handling by its effect on the real parameter. A test builds a KnobBench,
// sets a start value, sends input at a point in faceplate units and reads the parameter back, so
// an event passes through the knob and its attachment before it is checked. Where gestures matter,
// a GestureCounter watches the same parameter; its counts add up over the test, so later
// expectations include earlier steps. Shift is the modifier for fine movement.
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

TEST(KnobInteraction, DragsTurnTheKnobAsOneGesture)
{
    struct Case
    {
        const char* name;
        juce::Point<float> move;
        juce::ModifierKeys mods;
        float expectedMix;
    };
    // Full travel is 220 units, so 110 units up add 50 points to the starting 50, and Shift cuts
    // that to 10. Up and right both turn the knob up and are summed: 50 right gives what 50 down
    // takes away.
    const Case cases[] = {
        { "110 units up from the middle reach the top", { 0.0f, -110.0f }, {}, 100.0f },
        { "110 units right from the middle reach the top", { 110.0f, 0.0f }, {}, 100.0f },
        { "with Shift the same drag moves a fifth as far", { 0.0f, -110.0f }, shift, 60.0f },
        { "55 units down from the middle reach a quarter", { 0.0f, 55.0f }, {}, 25.0f },
        { "right 50 and down 50 change nothing", { 50.0f, 50.0f }, {}, 50.0f },
    };
    for (const auto& c : cases)
    {
        // A new bench for each case keeps presses and positions from carrying over. The counter is
        // declared after the bench, so it is destroyed before the parameter it was given.
        KnobBench bench { "reverbMix" };
        bench.set("reverbMix", 50.0f);
        GestureCounter gestures(bench.parameter("reverbMix"));
        const auto centre = KnobBench::centreOf("reverbMix");
        bench.drag(centre, centre + c.move, c.mods);
        EXPECT_FLOAT_EQ(bench.value("reverbMix"), c.expectedMix) << c.name;
        EXPECT_EQ(gestures.begins, 1) << c.name;
        EXPECT_EQ(gestures.ends, 1) << c.name;
        EXPECT_EQ(gestures.maxOpen, 1) << c.name;
    }
}

TEST(KnobInteraction, DraggingOnAfterAnEndRespondsAtOnce)
{
    KnobBench bench { "reverbMix" };
    bench.set("reverbMix", 90.0f);
    const auto centre = KnobBench::centreOf("reverbMix");
    bench.press(centre);
    // 100 units are worth about 45 points, but from 90 only 22 units are needed to reach 100; the
    // other 78 are surplus.
    bench.dragTo(centre.translated(0.0f, -100.0f));
    EXPECT_FLOAT_EQ(bench.value("reverbMix"), 100.0f);
    // If the surplus were remembered, the pointer would have to come back 78 units before anything
    // moved, and the value would still read 100 here.
    bench.dragTo(centre.translated(0.0f, -78.0f));  // 22 units back: 10 % down from the top
    EXPECT_FLOAT_EQ(bench.value("reverbMix"), 90.0f);
    bench.release(centre.translated(0.0f, -78.0f));
}

TEST(KnobInteraction, ClickingAPrintedValueJumpsToItAsOneGesture)
{
    KnobBench bench { "reverbType" };
    bench.set("reverbType", 0.0f);
    GestureCounter gestures(bench.parameter("reverbType"));
    // The labels are in mode order, so the index of a printed value is also the parameter value it
    // sets.
    const auto hall = knobSpecFor("reverbType").labels[2];
    bench.click(hall.getCentre());
    EXPECT_FLOAT_EQ(bench.value("reverbType"), 2.0f);  // Hall
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    // A drag that starts on a printed value does not turn the knob afterwards.
    const auto room = knobSpecFor("reverbType").labels[3];
    // The press on the label is a complete gesture by itself. The 200 units of movement after it
    // must not open another, so the totals go from 1 to 2 and not to 3.
    bench.drag(room.getCentre(), room.getCentre().translated(0.0f, -200.0f));
    EXPECT_FLOAT_EQ(bench.value("reverbType"), 3.0f);
    EXPECT_EQ(gestures.begins, 2);
    EXPECT_EQ(gestures.ends, 2);
}

TEST(KnobInteraction, ClickingTheTickBetweenClosetAndBoothSetsAQuarterOfTheRoomSize)
{
    KnobBench bench { "reverbDrip" };
    // Alternates are numbered from 1 here, with 0 for the primary scale, so alternate 2 is
    // described by alternates[1] below.
    bench.retarget("reverbDrip", 2, "roomSize");
    EXPECT_EQ(bench.knob("reverbDrip").getName(), "roomSize");
    bench.set("roomSize", 10.0f);
    // A tick has a position but no printed area, which the layout holds as an empty rectangle. The
    // click therefore goes near that position, 3 units left and 2 down, to show that an exact hit
    // is not needed.
    const auto tick = knobSpecFor("reverbDrip").alternates[1].labels[1];
    ASSERT_TRUE(tick.isEmpty());
    bench.click(tick.getPosition().translated(-3.0f, 2.0f));
    EXPECT_FLOAT_EQ(bench.value("roomSize"), 2.5f);
    EXPECT_FLOAT_EQ(bench.value("reverbDrip"), 6.0f);  // the primary parameter is untouched
}

TEST(KnobInteraction, AClickNearNeitherTheDiscNorAPrintedValueStartsNothing)
{
    // Straight below the LOW CUT knob, between OFF and 1k: 55 units from the centre is beyond
    // the disc (54.87), but the rounded pointer position, 54.8 away, passes the hit test.
    KnobBench bench { "springLowCut" };
    bench.set("springLowCut", 100.0f);
    GestureCounter gestures(bench.parameter("springLowCut"));
    auto& knob = bench.knob("springLowCut");
    const auto centre = KnobBench::centreOf("springLowCut");
    const auto outside = centre.translated(0.0f, 55.0f);
    // hitTest takes whole coordinates local to the knob, hence the subtraction and rounding. The
    // two assertions prove that the point lies in the narrow gap between the tests; if the layout
    // moved it out, the expectations below would no longer exercise this case.
    const auto local = outside - knob.getPosition().toFloat();
    ASSERT_GT(local.getDistanceFrom(knob.getCentreLocal()), 1.45f * knob.getSpec().hitRadius);
    ASSERT_TRUE(knob.hitTest(juce::roundToInt(local.x), juce::roundToInt(local.y)));

    bench.drag(outside, outside.translated(0.0f, -60.0f));
    EXPECT_FLOAT_EQ(bench.value("springLowCut"), 100.0f);
    EXPECT_EQ(gestures.begins, 0);
    EXPECT_EQ(gestures.ends, 0);

    // Just inside the disc the same drag turns the knob.
    const auto inside = centre.translated(0.0f, 54.5f);
    bench.drag(inside, inside.translated(0.0f, -22.0f));
    // Compared as a normalised value: 22 of 220 units add 0.1 to the 0.4 at which 100 sits.
    EXPECT_NEAR(bench.parameter("springLowCut").getValue(), 0.5f, 1e-4f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
}

TEST(KnobInteraction, ArrowKeysStepAModeOrTwoPercent)
{
    struct Case
    {
        const char* param;
        float start;
        int key;
        juce::ModifierKeys mods;
        float expected;
    };
    // A step past either end stops there: 5.99 + 0.12 gives 6. For the mix, 0.4 % is 0.4, less
    // than its step of 1, so a whole step is taken.
    const Case cases[] = {
        { "reverbType", 2.0f, juce::KeyPress::upKey, {}, 3.0f },
        { "reverbType", 2.0f, juce::KeyPress::leftKey, {}, 1.0f },
        { "reverbType", 3.0f, juce::KeyPress::rightKey, {}, 3.0f },   // already at Room
        { "reverbType", 0.0f, juce::KeyPress::downKey, shift, 0.0f },
        { "reverbDecay", 3.0f, juce::KeyPress::upKey, {}, 3.12f },    // 2 % of 0 ... 6
        { "reverbDecay", 3.0f, juce::KeyPress::downKey, {}, 2.88f },
        { "reverbDecay", 3.0f, juce::KeyPress::rightKey, shift, 3.024f },  // 0.4 %
        { "reverbDecay", 5.99f, juce::KeyPress::upKey, {}, 6.0f },
        { "reverbMix", 50.0f, juce::KeyPress::upKey, {}, 52.0f },
        // Finer than the parameter's own step: one step rather than nothing.
        { "reverbMix", 50.0f, juce::KeyPress::upKey, shift, 51.0f },
        { "reverbDwell", 5.0f, juce::KeyPress::downKey, shift, 4.9f },
    };
    for (const auto& c : cases)
    {
        KnobBench bench { c.param };
        bench.set(c.param, c.start);
        GestureCounter gestures(bench.parameter(c.param));
        // The key goes straight to the knob, so keyboard focus plays no part.
        EXPECT_TRUE(bench.knob(c.param).keyPressed(juce::KeyPress(c.key, c.mods, 0)));
        EXPECT_NEAR(bench.value(c.param), c.expected, 1e-4f) << c.param << " from " << c.start;
        // Holds for the cases at the end of the range too: a key that cannot move the value still
        // makes one balanced gesture.
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        // Returning false lets JUCE offer the unused key to the parent components.
        EXPECT_FALSE(bench.knob(c.param).keyPressed(juce::KeyPress('a')));
    }
}

TEST(KnobInteraction, DoubleClickReturnsToTheDefaultOfTheBoundParameter)
{
    KnobBench bench { "reverbDrip" };
    const auto centre = KnobBench::centreOf("reverbDrip");
    bench.set("reverbDrip", 1.0f);
    // Two clicks on the same spot in quick succession form the double-click; 6 is DRIP's default.
    bench.click(centre);
    bench.click(centre);
    EXPECT_FLOAT_EQ(bench.value("reverbDrip"), 6.0f);

    // After the knob moves to DENSITY, a double-click gives DENSITY's default, and DRIP stays.
    bench.retarget("reverbDrip", 1, "reverbDensity");
    bench.set("reverbDensity", 2.0f);
    bench.set("reverbDrip", 1.0f);
    GestureCounter gestures(bench.parameter("reverbDensity"));
    bench.click(centre);
    bench.click(centre);
    EXPECT_FLOAT_EQ(bench.value("reverbDensity"), 7.0f);
    EXPECT_FLOAT_EQ(bench.value("reverbDrip"), 1.0f);
    // Only balance is required, because the number of gestures in a double-click is not fixed
    // here; maxOpen shows that they never overlap.
    EXPECT_EQ(gestures.begins, gestures.ends);
    EXPECT_EQ(gestures.maxOpen, 1);
}

TEST(KnobInteraction, TheWheelTurnsFromWhereTheKnobIs)
{
    KnobBench bench { "reverbMix" };
    bench.set("reverbMix", 50.0f);
    GestureCounter gestures(bench.parameter("reverbMix"));
    const auto centre = KnobBench::centreOf("reverbMix");
    bench.move(centre);
    bench.wheel(centre, 0.0f, 0.05f);  // 0.6 x 0.05 = 3 % of the range
    EXPECT_FLOAT_EQ(bench.value("reverbMix"), 53.0f);
    bench.wheel(centre, 0.05f, 0.0f);  // sideways to the right turns down
    // The same distance sideways takes back the 3 points, and each wheel event is a gesture of its
    // own.
    EXPECT_FLOAT_EQ(bench.value("reverbMix"), 50.0f);
    EXPECT_EQ(gestures.begins, 2);
    EXPECT_EQ(gestures.ends, 2);

    // Moved by other means, the next wheel step starts from the new place.
    bench.set("reverbMix", 10.0f);
    // A position remembered from the last wheel event would give 53 here instead of 13.
    bench.wheel(centre, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(bench.value("reverbMix"), 13.0f);
}

TEST(KnobInteraction, ADisabledKnobIgnoresEverything)
{
    KnobBench bench { "reverbMix" };
    bench.set("reverbMix", 50.0f);
    bench.knob("reverbMix").setEnabled(false);
    const auto centre = KnobBench::centreOf("reverbMix");
    // All three inputs would raise the value if they were obeyed, so they cannot cancel out and
    // leave 50 by chance.
    bench.drag(centre, centre.translated(0.0f, -50.0f));
    bench.wheel(centre, 0.0f, 0.2f);
    bench.click(knobSpecFor("reverbMix").labels[4].getCentre());
    EXPECT_FLOAT_EQ(bench.value("reverbMix"), 50.0f);
}
} // namespace
} // namespace corvane::testing

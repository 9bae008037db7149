// SPDX-License-Identifier: GPL-3.0-or-later
// The faceplate knob's geometry and pointer arithmetic, checked on the shipped layout and on
// small hand-made scales, without any window.

#include "editor/FaceplateKnob.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <set>

namespace corvane
{
namespace
{
// The static local parses the embedded JSON once, on the first call, and hands out the same object
// afterwards. References and label addresses taken from it therefore stay valid from one test to
// the next, which the pointer comparisons on activeScale depend on.
const FaceplateLayout& shippedLayout()
{
    static const auto layout = FaceplateLayout::parse(juce::String::fromUTF8(BinaryData::layout_json, BinaryData::layout_jsonSize));
    return layout;
}

const KnobSpec& knobFor(const juce::String& param)
{
    for (const auto& spec : shippedLayout().knobs)
        if (spec.param == param)
            return spec;
    // There is no knob to return a reference to, so an unknown name throws, which fails the
    // calling test with the name in the message.
    throw std::runtime_error(("no knob for " + param).toStdString());
}

// Gives count positions from 0 to 1 inclusive, i / (count - 1), so 5 gives 0, 0.25, 0.5, 0.75, 1.
// The count must be at least 2, because 1 would divide zero by zero.
std::vector<float> evenly(int count)
{
    std::vector<float> positions;
    for (int i = 0; i < count; ++i)
        positions.push_back(static_cast<float>(i) / static_cast<float>(count - 1));
    return positions;
}

TEST(KnobGeometry, EveryPrintedValueSitsAtThePositionItsAngleGives)
{
    struct Case
    {
        const char* param;
        // 0 selects the knob's primary scale; n selects alternates[n - 1].
        int alternate;
        std::vector<float> expected;
    };
    const std::vector<Case> cases {
        { "springLowCut", 0, evenly(6) },  { "reverbHighCut", 0, evenly(6) }, { "reverbDwell", 0, evenly(6) },
        { "reverbTone", 0, evenly(6) },    { "reverbDrip", 0, evenly(6) },    { "reverbType", 0, evenly(4) },
        { "reverbModSpeed", 0, evenly(5) }, { "reverbMod", 0, evenly(5) },    { "platePreDelay", 0, evenly(5) },
        { "reverbDuck", 0, evenly(5) },    { "reverbDecay", 0, evenly(7) },   { "reverbMix", 0, evenly(5) },
        { "reverbWidth", 0, evenly(5) },   { "outputGain", 0, evenly(13) },
        { "reverbDrip", 1, evenly(6) },    { "reverbDrip", 2, evenly(5) },    // DENSITY; SIZE with its two ticks
        { "reverbDecay", 1, evenly(7) },   { "reverbDecay", 2, evenly(6) },   // hall and room decay
    };
    for (const auto& c : cases)
    {
        const auto& spec = knobFor(c.param);
        const auto scale = knob::activeScale(spec, c.alternate);
        // activeScale falls back to scale 0 when the alternate is absent, so without this check a
        // lost alternate would be compared against the primary labels. The size check after it
        // keeps the index loop inside the label list.
        ASSERT_EQ(scale.alternate, c.alternate) << c.param;
        ASSERT_EQ(scale.labels->size(), c.expected.size()) << c.param << " alternate " << c.alternate;
        // The tolerance of 5e-4 is 0.135 degrees of the 270-degree sweep.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(knob::labelPosition((*scale.labels)[i], spec.centre), c.expected[i], 5e-4)
                << c.param << " alternate " << c.alternate << " label " << i;
    }

    // The cases the printing is checked by: HALL, the SIZE ticks, the cut scales' fifths.
    EXPECT_NEAR(knob::labelPosition(knobFor("reverbType").labels[2], knobFor("reverbType").centre), 0.6666f, 1e-4);
    const auto& drip = knobFor("reverbDrip");
    // alternates[1] is what selection 2 shows. Its five entries stand a quarter apart, so entries
    // 1 and 3 belong at 0.25 and 0.75.
    EXPECT_NEAR(knob::labelPosition(drip.alternates[1].labels[1], drip.centre), 0.25f, 1e-4);
    EXPECT_NEAR(knob::labelPosition(drip.alternates[1].labels[3], drip.centre), 0.75f, 1e-4);
}

TEST(KnobGeometry, LabelPositionFollowsTheSweepAndClampsBelowIt)
{
    const juce::Point<float> centre { 100.0f, 100.0f };
    // Centres a 2 by 2 label at an offset from the knob, with y growing downwards. Only the
    // direction of the label's centre matters to the result, not its distance.
    const auto at = [&](float dx, float dy) { return knob::labelPosition(juce::Rectangle<float>(2.0f, 2.0f).withCentre(centre.translated(dx, dy)), centre); };
    EXPECT_FLOAT_EQ(at(0.0f, -50.0f), 0.5f);                  // straight up
    EXPECT_FLOAT_EQ(at(50.0f, 0.0f), 0.5f + 90.0f / 270.0f);  // three o'clock
    EXPECT_FLOAT_EQ(at(-50.0f, 50.0f), 0.0f);                 // -135 degrees
    EXPECT_FLOAT_EQ(at(50.0f, 50.0f), 1.0f);                  // +135 degrees
    // This offset lies about 168.7 degrees anticlockwise from the top, which unclamped would be
    // 0.5 - 168.7 / 270, about -0.125. Its mirror image on the next line would be about 1.125.
    EXPECT_FLOAT_EQ(at(-10.0f, 50.0f), 0.0f);                 // below the start: clamped
    EXPECT_FLOAT_EQ(at(10.0f, 50.0f), 1.0f);                  // beyond the end: clamped
}

TEST(KnobGeometry, BoundsCoverTheDiscEveryPrintedValueAndEveryPatch)
{
    struct Case
    {
        const char* param;
        // Left, top, width and height in whole faceplate units.
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { "springLowCut", { 146, 228, 154, 129 } },
        { "outputGain", { 1306, 448, 164, 148 } },
        { "reverbDrip", { 496, 222, 146, 144 } },  // patches reach down over the printed name
        { "reverbDecay", { 1013, 221, 152, 136 } },
    };
    for (const auto& c : cases)
    {
        const auto& spec = knobFor(c.param);
        const auto bounds = knob::knobBounds(spec);
        EXPECT_EQ(bounds, c.expected) << c.param << ": " << bounds.toString();

        const auto contains = [&](juce::Rectangle<float> r) { return bounds.toFloat().contains(r); };
        // A printed value takes clicks up to 8 units away, and a component gets no pointer events
        // outside its bounds, so the bounds need at least that margin around each label. The 9
        // asked for here leaves one unit over.
        for (const auto& label : spec.labels)
            EXPECT_TRUE(contains(label.expanded(9.0f))) << c.param;
        for (const auto& alt : spec.alternates)
        {
            for (const auto& label : alt.labels)
                EXPECT_TRUE(contains(label.expanded(9.0f))) << c.param;
            for (const auto& patch : alt.patches)
                EXPECT_TRUE(contains(patch.expanded(1.0f))) << c.param;
        }
    }

    // The alternates' printing reaches beyond the primary scale's.
    for (const auto* param : { "reverbDrip", "reverbDecay" })
    {
        // A copy, not a reference: clearing the alternates on the shared layout would change the
        // knob for the tests that run later.
        auto primaryOnly = knobFor(param);
        primaryOnly.alternates = {};
        const auto grown = knob::knobBounds(knobFor(param));
        const auto primary = knob::knobBounds(primaryOnly);
        // contains() also accepts an equal rectangle, so the inequality is what proves that the
        // alternates enlarged the bounds.
        EXPECT_TRUE(grown.contains(primary) && grown != primary) << param;
    }
}

TEST(KnobGeometry, AClickHitsAPrintedValueUpToEightUnitsAwayAndTheDiscOutToItsRadius)
{
    const auto& mode = knobFor("reverbType");
    const auto& spring = mode.labels[0];
    const juce::Point<float> leftOfSpring { spring.getX(), spring.getCentreY() };
    // Distance is measured from the label's edge, not its centre, and exactly 8 units still
    // counts. A miss gives -1.
    EXPECT_EQ(knob::labelIndexAt(mode.labels, leftOfSpring.translated(-8.0f, 0.0f)), 0);
    EXPECT_EQ(knob::labelIndexAt(mode.labels, leftOfSpring.translated(-8.5f, 0.0f)), -1);
    EXPECT_EQ(knob::labelIndexAt(mode.labels, spring.getCentre()), 0);

    // The disc: 1.45 hit radii.
    const float reach = mode.hitRadius * 1.45f;
    // Probes 0.01 either side of the limit so that float rounding at the exact radius cannot
    // decide the result. A hit radius of 20, for example, would reach 29 units.
    EXPECT_TRUE(knob::isOnDisc(mode.centre.translated(0.0f, -(reach - 0.01f)), mode.centre, mode.hitRadius));
    EXPECT_FALSE(knob::isOnDisc(mode.centre.translated(0.0f, -(reach + 0.01f)), mode.centre, mode.hitRadius));

    // Zero-size labels are click targets too.
    const auto& size = knobFor("reverbDrip").alternates[1];
    // With no width or height, the label's position is its only point, so the 8-unit reach is all
    // there is to click on.
    EXPECT_EQ(knob::labelIndexAt(size.labels, size.labels[1].getPosition().translated(0.0f, 7.9f)), 1);
}

TEST(KnobGeometry, OverlappingPrintedValuesGoToTheCloserOneAndTiesToTheEarlier)
{
    // The click at (12, 5) is 2 units from both edges and 7 from both centres. Nothing separates
    // the two, so the lower index has to win.
    const std::vector<juce::Rectangle<float>> twins { { 0.0f, 0.0f, 10.0f, 10.0f }, { 0.0f, 0.0f, 10.0f, 10.0f } };
    EXPECT_EQ(knob::labelIndexAt(twins, { 12.0f, 5.0f }), 0);

    // Both 4 units away: the one whose centre is nearer wins by the small centre term.
    const std::vector<juce::Rectangle<float>> sideBySide { { 0.0f, 0.0f, 10.0f, 10.0f }, { 18.0f, 0.0f, 40.0f, 10.0f } };
    // The point is 4 units from the edge at 10 and 4 from the edge at 18, but 9 from the first
    // centre and 24 from the second.
    EXPECT_EQ(knob::labelIndexAt(sideBySide, { 14.0f, 5.0f }), 0);
    // Closer to the second one.
    EXPECT_EQ(knob::labelIndexAt(sideBySide, { 15.0f, 5.0f }), 1);
}

TEST(KnobGeometry, TheLitValueIsTheNearestAndTheEarlierOneAtAMidpoint)
{
    const auto five = evenly(5);
    // Quarters and eighths are exact in binary, so this is a true tie and not a matter of
    // rounding. A later label replaces an earlier one only when it is strictly nearer.
    EXPECT_EQ(knob::nearestLabel(five, 0.125), 0);  // exact midpoint between 0 and 0.25
    EXPECT_EQ(knob::nearestLabel(five, 0.126), 1);
    EXPECT_EQ(knob::nearestLabel(five, 0.875), 3);  // midpoint between 0.75 and 1
    EXPECT_EQ(knob::nearestLabel(five, 1.0), 4);
    // No labels means nothing to light, reported as -1 so that callers can tell it from index 0.
    EXPECT_EQ(knob::nearestLabel({}, 0.5), -1);
    EXPECT_EQ(knob::nearestLabel({ 0.25f, 0.25f }, 0.3), 0);  // the two SIZE ticks of a degenerate scale
}

TEST(KnobGeometry, DragsTurnUpAndRightAndStopAtTheEnds)
{
    struct Case
    {
        const char* name;
        double start;
        juce::Point<float> to;  // from (0, 0)
        // reversed flips the sign of the movement; fine scales it to a fifth.
        bool reversed, fine;
        double expected;
    };
    // The whole range takes 220 units of travel, counted as rightward plus upward movement. So 110
    // up adds 0.5, the same with Shift adds 0.1, and 22 up on a reversed scale subtracts 0.1. The
    // last two cases would overshoot by about 0.35 and are held at the ends.
    const Case cases[] = {
        { "110 up from the middle reaches the top", 0.5, { 0.0f, -110.0f }, false, false, 1.0 },
        { "110 right from the middle reaches the top", 0.5, { 110.0f, 0.0f }, false, false, 1.0 },
        { "Shift moves a fifth as far", 0.5, { 0.0f, -110.0f }, false, true, 0.6 },
        { "right 50 and down 50 cancel", 0.5, { 50.0f, 50.0f }, false, false, 0.5 },
        { "reversed scales turn the other way", 0.5, { 0.0f, -22.0f }, true, false, 0.4 },
        { "beyond the bottom is discarded", 0.1, { 0.0f, 100.0f }, false, false, 0.0 },
        { "beyond the top is discarded", 0.9, { 0.0f, -100.0f }, false, false, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(knob::dragPosition(c.start, {}, c.to, c.reversed, c.fine), c.expected, 1e-9) << c.name;

    // Turning back after running into an end responds at once.
    const double atTop = knob::dragPosition(0.9, {}, { 0.0f, -100.0f }, false, false);
    // The drag is measured from the latest pointer position, so 22 units down gives 1.0 - 0.1.
    // Measured from the original press, the pointer would still be 78 units up, and 0.9 + 78 / 220
    // would leave the knob stuck at the top.
    EXPECT_NEAR(knob::dragPosition(atTop, { 0.0f, -100.0f }, { 0.0f, -78.0f }, false, false), 0.9, 1e-9);
}

TEST(KnobGeometry, WheelTakesTheDominantAxisAndResyncsWithTheKnob)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    EXPECT_FLOAT_EQ(static_cast<float>(knob::wheelAmount(wheel)), 0.1f);
    // deltaY is still 0.1, so the larger horizontal delta replaces it instead of being added. Its
    // sign is inverted, and isReversed below inverts it once more.
    wheel.deltaX = 0.3f;  // horizontal dominates: right turns down
    EXPECT_FLOAT_EQ(static_cast<float>(knob::wheelAmount(wheel)), -0.3f);
    wheel.isReversed = true;
    EXPECT_FLOAT_EQ(static_cast<float>(knob::wheelAmount(wheel)), 0.3f);

    // The arguments are the wheel's running position, the knob's position and the wheel amount,
    // which is scaled by 0.6: 0.5 + 0.06 = 0.56. A running position of -1 means there is none yet.
    EXPECT_NEAR(knob::wheelPosition(-1.0, 0.5, 0.1), 0.56, 1e-9);   // unset: starts at the knob
    // The running position is 0.015 from the knob, so it carries on: 0.515 + 0.06. In the next
    // case the gap is 0.1, and the sum restarts from the knob's 0.5.
    EXPECT_NEAR(knob::wheelPosition(0.515, 0.5, 0.1), 0.575, 1e-9); // within 0.02: keeps its own sum
    EXPECT_NEAR(knob::wheelPosition(0.6, 0.5, 0.1), 0.56, 1e-9);    // knob moved elsewhere: restarts
    EXPECT_EQ(knob::wheelPosition(0.99, 0.99, 1.0), 1.0);
    EXPECT_EQ(knob::wheelPosition(0.01, 0.01, -1.0), 0.0);
}

TEST(KnobGeometry, ArrowKeysStepOnePrintedPositionOfAChoiceElseTwoPercent)
{
    // Four positions have three gaps between them, so one key press moves a third of the range.
    // The fine flag makes no difference for a choice, since a smaller step would land between
    // positions.
    EXPECT_DOUBLE_EQ(knob::keyStepFor(4, false), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(knob::keyStepFor(4, true), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(knob::keyStepFor(2, false), 1.0);
    // 63 positions is the largest count still stepped one by one; from 64 on, the fixed 2 percent
    // step applies.
    EXPECT_DOUBLE_EQ(knob::keyStepFor(63, false), 1.0 / 62.0);
    EXPECT_DOUBLE_EQ(knob::keyStepFor(64, false), 0.02);
    EXPECT_DOUBLE_EQ(knob::keyStepFor(0x7fffffff, false), 0.02);
    EXPECT_DOUBLE_EQ(knob::keyStepFor(0x7fffffff, true), 0.004);
    // A single position has no gaps, and 1 / (count - 1) would divide by zero, so it takes the
    // continuous step, here the fine one: 0.02 / 5.
    EXPECT_DOUBLE_EQ(knob::keyStepFor(1, true), 0.004);
}

// This is the inverse of labelPosition, -135 + 270 * position. Both must keep the same sweep, or
// the pointer would no longer line up with the printed value it stands for.
TEST(KnobGeometry, PointerSweepsFromLowerLeftThroughTopToLowerRight)
{
    EXPECT_DOUBLE_EQ(knob::pointerDegrees(0.0), -135.0);
    EXPECT_DOUBLE_EQ(knob::pointerDegrees(0.5), 0.0);
    EXPECT_DOUBLE_EQ(knob::pointerDegrees(1.0), 135.0);
}

TEST(KnobGeometry, CapColoursNameTheirImageAndKnurledCapsStartWithKnurl)
{
    const std::set<juce::String> existing { "cap_knurl_png", "cap_knurl_brass_png" };
    // The resource lookup is passed in, so the fallback can be tested against this small set
    // instead of the real images. Plain colours don't consult it: red and blue are absent from the
    // set yet keep their own names.
    const auto exists = [&](const juce::String& name) { return existing.count(name) > 0; };
    const std::pair<const char*, const char*> cases[] = {
        { "red", "cap_red_png" },          { "blue", "cap_blue_png" },
        { "dark", "cap_dark_png" },        { "", "cap_dark_png" },
        { "green", "cap_dark_png" },       { "knurl", "cap_knurl_png" },
        { "knurl_brass", "cap_knurl_brass_png" },
        { "knurl_steel", "cap_dark_png" },  // no such resource
        { "darkknurl", "cap_dark_png" },    // contains "knurl" but does not start with it
    };
    for (const auto& [colour, expected] : cases)
        EXPECT_EQ(knob::capResourceName(colour, exists), expected) << colour;
}

TEST(KnobGeometry, AnAbsentAlternateMeansThePrimaryScale)
{
    const auto& mix = knobFor("reverbMix");
    for (int index : { 0, 1, 2, 4, 5, -1 })
    {
        const auto scale = knob::activeScale(mix, index);
        EXPECT_EQ(scale.alternate, 0) << index;
        // Compares addresses: the scale points at the spec's own labels rather than a copy, so the
        // spec must outlive any scale taken from it.
        EXPECT_EQ(scale.labels, &mix.labels) << index;
    }
    const auto& drip = knobFor("reverbDrip");
    EXPECT_EQ(knob::activeScale(drip, 2).labels, &drip.alternates[1].labels);
    EXPECT_EQ(knob::activeScale(drip, 3).alternate, 0);
}
} // namespace
} // namespace corvane

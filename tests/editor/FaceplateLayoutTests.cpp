// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"
#include "editor/FaceplateLayout.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <map>

namespace corvane
{
namespace
{
// Holds FaceplateLayout::parse and its usability check to two kinds of input: the layout JSON
// built into the binary, and small documents written in the tests. The shipped layout is compared
// value by value with tables of expected knobs, alternates and label counts, and its patches are
// checked against the labels they must cover. The small documents pin down defaults, null and
// absent alternates, text that is no object, and single faults that findProblem must report.
// Usability is judged against the parameter ids, so the same layout can pass or fail depending on
// the ids given.
juce::String shippedLayoutText()
{
    return juce::String::fromUTF8(BinaryData::layout_json, BinaryData::layout_jsonSize);
}

juce::StringArray reverbIds()
{
    // Gathers the ids in the form that isUsable and findProblem take.
    juce::StringArray ids;
    for (const auto* id : reverbParameterIds())
        ids.add(id);
    return ids;
}

// Returns a reference into the layout, so the layout must outlive it; a temporary must not be
// passed. The first knob with the id wins.
const FaceplateLayout::KnobSpec& knobFor(const FaceplateLayout& layout, const juce::String& param)
{
    for (const auto& knob : layout.knobs)
        if (knob.param == param)
            return knob;
    // A reference can't be null, so a missing knob throws, which fails the calling test with the
    // id in its message.
    throw std::runtime_error(("no knob for " + param).toStdString());
}

TEST(ShippedFaceplateLayout, HasTheControlsAndSizeOfThisBuild)
{
    const auto layout = FaceplateLayout::parse(shippedLayoutText());
    EXPECT_EQ(layout.width, 1600.0f);
    EXPECT_EQ(layout.height, 720.0f);
    EXPECT_EQ(layout.assetScale, 2.0f);
    // An ASSERT, since the lines below index the first element.
    ASSERT_EQ(layout.buttons.size(), 1u);
    EXPECT_EQ(layout.buttons[0].param, "reverbOn");
    EXPECT_EQ(layout.buttons[0].rect, juce::Rectangle<float>(624.28f, 635.0f, 40.0f, 40.0f));
    ASSERT_EQ(layout.switches.size(), 1u);
    EXPECT_EQ(layout.switches[0].param, "masterBypass");
    EXPECT_EQ(layout.switches[0].slot, juce::Rectangle<float>(1369.0f, 77.0f, 36.0f, 56.0f));
    // The problem text is streamed so that a failure says what is wrong, not just that the layout
    // is unusable.
    EXPECT_TRUE(layout.isUsable(reverbIds())) << layout.findProblem(reverbIds());
}

TEST(ShippedFaceplateLayout, KnobsComeInOrderWithTheirPrintedValueCounts)
{
    // Rows stand in the order of the JSON's knobs and are compared by index, so moving a knob in
    // the file means moving its row. In these rows hitRadius is 44 times scale: 0.86 gives 37.84
    // and 0.98 gives 43.12.
    struct Expected
    {
        const char* param;
        const char* colour;
        float x, y, scale, hitRadius;
        size_t labels;
    };
    const Expected expected[] = {
        { "springLowCut", "red", 221.66f, 298.2f, 0.86f, 37.84f, 6 },
        { "reverbHighCut", "red", 221.66f, 527.0f, 0.86f, 37.84f, 6 },
        { "reverbDwell", "dark", 395.39f, 527.0f, 0.86f, 37.84f, 6 },
        { "reverbTone", "dark", 569.13f, 527.0f, 0.86f, 37.84f, 6 },
        { "reverbDrip", "dark", 569.13f, 299.2f, 0.86f, 37.84f, 6 },
        { "reverbType", "dark", 395.39f, 298.2f, 0.86f, 37.84f, 4 },
        { "reverbModSpeed", "red", 742.86f, 298.2f, 0.86f, 37.84f, 5 },
        { "reverbMod", "dark", 742.86f, 527.0f, 0.86f, 37.84f, 5 },
        { "platePreDelay", "red", 916.59f, 298.2f, 0.86f, 37.84f, 5 },
        { "reverbDuck", "dark", 916.59f, 527.0f, 0.86f, 37.84f, 5 },
        { "reverbDecay", "red", 1090.33f, 298.2f, 0.86f, 37.84f, 7 },
        { "reverbMix", "blue", 1090.33f, 527.0f, 0.86f, 37.84f, 5 },
        { "reverbWidth", "dark", 1387.0f, 296.2f, 0.86f, 37.84f, 5 },
        { "outputGain", "blue", 1387.0f, 531.0f, 0.98f, 43.12f, 13 },
    };

    const auto layout = FaceplateLayout::parse(shippedLayoutText());
    // Equal sizes make the indexing below valid and also catch a knob added to the layout without
    // a row here.
    ASSERT_EQ(layout.knobs.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const auto& e = expected[i];
        const auto& knob = layout.knobs[i];
        SCOPED_TRACE(e.param);
        EXPECT_EQ(knob.param, e.param);
        EXPECT_EQ(knob.colour, e.colour);
        // Floats are compared exactly, which works because the parsed numbers and these literals
        // come to the same float values.
        EXPECT_EQ(knob.centre, juce::Point<float>(e.x, e.y));
        EXPECT_EQ(knob.scale, e.scale);
        EXPECT_EQ(knob.hitRadius, e.hitRadius);
        EXPECT_FALSE(knob.reversed);
        EXPECT_EQ(knob.labels.size(), e.labels);
    }
    // Two samples of label geometry, the first label of one knob and the last of outputGain's 13;
    // the table above checks just the counts.
    EXPECT_EQ(knobFor(layout, "springLowCut").labels[0], juce::Rectangle<float>(168.69f, 336.39f, 18.34f, 11.18f));
    EXPECT_EQ(knobFor(layout, "outputGain").labels[12], juce::Rectangle<float>(1424.57f, 571.26f, 19.09f, 13.72f));
}

TEST(ShippedFaceplateLayout, OnlyDripAndDecayHaveAlternates)
{
    struct Expected
    {
        const char* param;
        const char* switchParam;
        float showFrom;
        size_t labels, patches;
    };
    // Keyed by the main knob's id, with alternates in slot order. A knob missing from this map is
    // expected to have none.
    const std::map<juce::String, std::vector<Expected>> expected {
        { "reverbDrip", { { "reverbDensity", "reverbType", 0.5f, 6, 54 }, { "roomSize", "reverbType", 2.5f, 5, 54 } } },
        { "reverbDecay", { { "hallDecay", "reverbType", 1.5f, 7, 60 }, { "roomDecay", "reverbType", 2.5f, 6, 60 } } },
    };

    const auto layout = FaceplateLayout::parse(shippedLayoutText());
    for (const auto& knob : layout.knobs)
    {
        SCOPED_TRACE(knob.param);
        const auto found = expected.find(knob.param);
        const size_t count = found == expected.end() ? 0 : found->second.size();
        // Walks the unused slots as well, so a surplus alternate fails. For reverbDrip the count
        // is 2: slots 0 and 1 must be present and the rest absent.
        for (size_t i = 0; i < knob.alternates.size(); ++i)
        {
            const auto& alt = knob.alternates[i];
            // Must be an ASSERT: a surplus alternate would otherwise go on to read a row that
            // doesn't exist, through an end iterator when the knob isn't in the map.
            ASSERT_EQ(alt.present, i < count) << "alternate " << i + 1;
            if (! alt.present)
                continue;
            const auto& e = found->second[i];
            EXPECT_EQ(alt.param, e.param);
            EXPECT_EQ(alt.switchParam, e.switchParam);
            EXPECT_EQ(alt.showFrom, e.showFrom);
            EXPECT_FALSE(alt.reversed);
            EXPECT_EQ(alt.labels.size(), e.labels);
            EXPECT_EQ(alt.patches.size(), e.patches);
        }
        // The coverage test below looks at the first alternate's patches alone, which speaks for
        // both as long as this equality holds.
        if (count == 2)
        {
            EXPECT_EQ(knob.alternates[0].patches, knob.alternates[1].patches) << "both alternates cover the same areas";
        }
    }

    // The SIZE scale's unnamed steps are zero-sized labels: click targets and lit ticks.
    const auto& size = knobFor(layout, "reverbDrip").alternates[1];
    // Indexes 1 and 3 are the second and fourth of this scale's five labels. Parsing must keep
    // them despite their zero size, or the later labels would move to other steps.
    EXPECT_EQ(size.labels[1], juce::Rectangle<float>(511.92f, 275.5f, 0.0f, 0.0f));
    EXPECT_EQ(size.labels[3], juce::Rectangle<float>(626.33f, 275.5f, 0.0f, 0.0f));
}

TEST(ShippedFaceplateLayout, PatchesCoverEveryPrintedValueOfEveryScaleOfTheirKnob)
{
    const auto layout = FaceplateLayout::parse(shippedLayoutText());
    for (const auto& knob : layout.knobs)
    {
        // A knob without a first alternate shows one scale throughout, so it has nothing to cover.
        if (! knob.alternates[0].present)
            continue;
        const auto& patches = knob.alternates[0].patches;
        // One patch must hold the whole label with a margin of 1 on each side; two patches sharing
        // it don't count. A zero-sized label at (511.92, 275.5) still needs the 2 by 2 area from
        // (510.92, 274.5).
        auto covered = [&](juce::Rectangle<float> label) {
            for (const auto& p : patches)
                if (p.contains(label.expanded(1.0f)))
                    return true;
            return false;
        };
        for (const auto& label : knob.labels)
            EXPECT_TRUE(covered(label)) << knob.param << " " << label.toString();
        // The patches must fit the alternates' labels as well as the knob's own, since the scales
        // place their labels differently.
        for (const auto& alt : knob.alternates)
            for (const auto& label : alt.labels)
                EXPECT_TRUE(covered(label)) << alt.param << " " << label.toString();
    }
}

TEST(FaceplateLayoutParse, MissingKeysReadAsZeroEmptyAndFalse)
{
    // The alternate holds nothing but a param, which is enough to make it present; the button is
    // an empty object and still yields an entry.
    const auto layout = FaceplateLayout::parse(R"({ "knobs": [ { "alternate": { "param": "hallDecay" } } ],
                                                    "buttons": [ {} ], "switches": [ { "param": "masterBypass" } ] })");
    EXPECT_EQ(layout.width, 0.0f);
    EXPECT_EQ(layout.height, 0.0f);
    EXPECT_EQ(layout.assetScale, 0.0f);
    ASSERT_EQ(layout.knobs.size(), 1u);
    const auto& knob = layout.knobs[0];
    EXPECT_TRUE(knob.param.isEmpty());
    EXPECT_TRUE(knob.colour.isEmpty());
    EXPECT_EQ(knob.centre, juce::Point<float>());
    EXPECT_EQ(knob.scale, 0.0f);
    EXPECT_FALSE(knob.reversed);
    EXPECT_TRUE(knob.labels.empty());
    EXPECT_TRUE(knob.alternates[0].present);
    // The one default here that is neither zero, empty nor false. The usable document in the last
    // test leaves showFrom out and so gets it too.
    EXPECT_EQ(knob.alternates[0].showFrom, 0.5f) << "an alternate without showFrom applies from 0.5";
    EXPECT_TRUE(knob.alternates[0].switchParam.isEmpty());
    EXPECT_TRUE(knob.alternates[0].patches.empty());
    EXPECT_FALSE(knob.alternates[1].present);
    ASSERT_EQ(layout.buttons.size(), 1u);
    EXPECT_TRUE(layout.buttons[0].rect.isEmpty());
    ASSERT_EQ(layout.switches.size(), 1u);
    EXPECT_EQ(layout.switches[0].slot, juce::Rectangle<float>());
}

// Slot 0 is an explicit null and slot 1 has no key; both read as absent. Slot 2 must still be read
// and must keep its own index rather than move up to fill the gap.
TEST(FaceplateLayoutParse, NullAlternatesAreAbsentAndLaterOnesStillRead)
{
    const auto layout = FaceplateLayout::parse(
        R"({ "knobs": [ { "param": "reverbDecay", "alternate": null, "alternate3": { "param": "roomDecay", "showFrom": 2.5,
             "patches": [ { "x": 1, "y": 2, "w": 3, "h": 4 } ], "labels": [ { "rect": { "x": 5, "y": 6, "w": 0, "h": 0 } } ] } } ] })");
    ASSERT_EQ(layout.knobs.size(), 1u);
    const auto& alts = layout.knobs[0].alternates;
    EXPECT_FALSE(alts[0].present);
    EXPECT_FALSE(alts[1].present);
    ASSERT_TRUE(alts[2].present);
    EXPECT_EQ(alts[2].showFrom, 2.5f);
    using Rects = std::vector<juce::Rectangle<float>>;
    // The outer parentheses are needed: the macro would otherwise split its arguments at the
    // commas inside the braces.
    EXPECT_EQ(alts[2].patches, (Rects { { 1.0f, 2.0f, 3.0f, 4.0f } }));
    EXPECT_EQ(alts[2].labels, (Rects { { 5.0f, 6.0f, 0.0f, 0.0f } }));
    EXPECT_FALSE(alts[3].present);
}

TEST(FaceplateLayoutParse, TextThatIsNoObjectGivesAnEmptyUnusableLayout)
{
    // Covers text that doesn't parse and valid JSON of the wrong kind, such as an array, a number
    // and a string. Parsing must return normally for each.
    for (const char* text : { "", "[1, 2]", "{ broken", "42", "\"text\"" })
    {
        const auto layout = FaceplateLayout::parse(text);
        EXPECT_TRUE(layout.knobs.empty()) << text;
        EXPECT_FALSE(layout.isUsable(reverbIds())) << text;
    }
}

TEST(FaceplateLayoutParse, ReportsLayoutsThatWouldBreakTheEditor)
{
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
    };
    // Each case breaks one thing in an otherwise usable document.
    const Case cases[] = {
        { "zero width", R"("width": 1600)", R"("width": 0)" },
        { "zero height", R"("height": 720)", R"("height": 0)" },
        { "zero asset scale", R"("assetScale": 2)", R"("assetScale": 0)" },
        { "negative width", R"("width": 1600)", R"("width": -1600)" },
        { "zero knob scale", R"("scale": 0.86)", R"("scale": 0)" },
        { "unknown knob parameter", R"("param": "reverbTone")", R"("param": "reverbTonne")" },
        { "unknown alternate parameter", R"("param": "hallDecay")", R"("param": "delayTime")" },
        { "unknown alternate switch", R"("switch": "reverbType")", R"("switch": "reverbKind")" },
        { "unknown button parameter", R"("param": "reverbOn")", R"("param": "delayOn")" },
        { "unknown switch parameter", R"("param": "masterBypass")", R"("param": "bypass")" },
    };
    const juce::String usable = R"({ "width": 1600, "height": 720, "assetScale": 2,
        "knobs": [ { "param": "reverbTone", "scale": 0.86, "hitRadius": 37.84 },
                   { "param": "reverbDecay", "scale": 0.86, "hitRadius": 37.84,
                     "alternate": { "param": "hallDecay", "switch": "reverbType" } } ],
        "buttons": [ { "param": "reverbOn" } ], "switches": [ { "param": "masterBypass" } ] })";
    // Without this baseline each case could pass because of some fault already in the document
    // rather than the one it puts in.
    ASSERT_TRUE(FaceplateLayout::parse(usable).isUsable(reverbIds()))
        << FaceplateLayout::parse(usable).findProblem(reverbIds());

    for (const auto& c : cases)
    {
        // Replaces each occurrence, so the zero knob scale case changes both knobs; the other from
        // texts occur once.
        const auto broken = usable.replace(c.from, c.to);
        // A from text that no longer occurs leaves the document unchanged, and this names the
        // stale case.
        ASSERT_NE(broken, usable) << c.name;
        const auto layout = FaceplateLayout::parse(broken);
        // Asks for some problem, not a particular message, so the wording can change freely.
        EXPECT_FALSE(layout.findProblem(reverbIds()).isEmpty()) << c.name;
    }
}
} // namespace
} // namespace corvane

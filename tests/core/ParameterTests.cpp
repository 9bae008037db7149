// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LayoutHost.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace corvane
{
namespace
{
using testing::LayoutHost;

// Pins how parameters translate between knob position, real value and text. The first tests call
// the table and cut-frequency functions directly. The later ones go through the parameters of a
// LayoutHost, as a host would, and so also cover range clamping, order and defaults. Decay
// parameters hold a position in a table of times, not seconds, which is why their values and texts
// differ throughout.
TEST(InterpolateGeometric, HitsEntriesAtIntegerPositionsAndMovesByRatiosBetween)
{
    EXPECT_FLOAT_EQ(interpolateGeometric(reverbDecayTimes, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(interpolateGeometric(reverbDecayTimes, 6.0f), 6.0f);
    // Half-way between 1.5 s and 2 s gives 1.5 * sqrt(2 / 1.5) = 1.732 s. Linear interpolation
    // would give 1.75 s, so this line tells the two apart.
    EXPECT_FLOAT_EQ(interpolateGeometric(reverbDecayTimes, 2.5f), 1.5f * std::sqrt(2.0f / 1.5f));
    EXPECT_FLOAT_EQ(interpolateGeometric(hallDecayTimes, 4.0f), 4.0f);
    EXPECT_FLOAT_EQ(interpolateGeometric(roomDecayTimes, 2.0f), 0.25f);
    // Out-of-range positions clamp to the table's ends.
    EXPECT_FLOAT_EQ(interpolateGeometric(reverbDecayTimes, -3.0f), 0.5f);
    EXPECT_FLOAT_EQ(interpolateGeometric(reverbDecayTimes, 9.0f), 6.0f);
}

TEST(CutRange, InnerBreakpointsSitOnFifthsOfTheTravelBothWays)
{
    // Six breakpoints make five segments, and each gets an equal fifth of the knob however many
    // hertz it covers.
    const float fifths[] = { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f };
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        // The tolerance is a thousandth of the expected frequency, so that low and high
        // breakpoints are held to the same relative accuracy. The reverse direction returns 0 to 1
        // and can use a fixed tolerance.
        EXPECT_NEAR(cutFrequencyFromNormalised(lowCutPoints, fifths[i]), lowCutPoints[i], 1e-3f * lowCutPoints[i]);
        EXPECT_NEAR(cutFrequencyFromNormalised(highCutPoints, fifths[i]), highCutPoints[i], 1e-3f * highCutPoints[i]);
        EXPECT_NEAR(cutNormalisedFromFrequency(lowCutPoints, lowCutPoints[i]), fifths[i], 1e-6f);
        EXPECT_NEAR(cutNormalisedFromFrequency(highCutPoints, highCutPoints[i]), fifths[i], 1e-6f);
    }
    // Half-way through a segment is the geometric mean of its ends.
    EXPECT_NEAR(cutFrequencyFromNormalised(lowCutPoints, 0.3f), std::sqrt(50.0f * 100.0f), 1e-2f);
    // Frequencies outside the table clamp.
    EXPECT_FLOAT_EQ(cutNormalisedFromFrequency(lowCutPoints, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(cutNormalisedFromFrequency(highCutPoints, 40000.0f), 1.0f);
}

TEST(CutText, FormatsOffHertzAndKilohertzAtTheirBoundaries)
{
    struct Case
    {
        float hz;
        // Decides which end of the range reads as Off: the bottom for a low cut, the top for a
        // high cut.
        bool lowCut;
        const char* text;
    };
    // Off begins slightly inside the range: 20.2 Hz still reads Off for a low cut and 20.3 Hz does
    // not, while a high cut is Off from 19800 Hz up. The unit is picked before rounding, so 999.6
    // reads "1000 Hz" but 1000 reads "1.00 kHz".
    const Case cases[] = {
        { 20.0f, true, "Off" },        { 20.2f, true, "Off" },         { 20.3f, true, "20 Hz" },
        { 100.0f, true, "100 Hz" },    { 999.6f, true, "1000 Hz" },    { 1000.0f, true, "1.00 kHz" },
        { 19800.0f, false, "Off" },    { 20000.0f, false, "Off" },     { 19799.0f, false, "19.80 kHz" },
        { 8000.0f, false, "8.00 kHz" }, { 12000.0f, false, "12.00 kHz" }, { 1500.0f, false, "1.50 kHz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.hz) + (c.lowCut ? " low" : " high"));
        EXPECT_EQ(cutFrequencyToText(c.hz, c.lowCut), juce::String(c.text));
    }
}

TEST(CutText, ParsesOffNumbersAndKilohertzSuffixes)
{
    struct Case
    {
        const char* text;
        bool lowCut;
        float hz;
    };
    // Case and surrounding spaces don't matter, and "off" gives 20 or 20000 depending on the kind
    // of cut. Text without a number gives 0, which lies below both ranges: the parser itself
    // doesn't clamp.
    const Case cases[] = {
        { "OFF ", true, 20.0f },     { " off", false, 20000.0f }, { "1.5k", false, 1500.0f },
        { "2.5 kHz", false, 2500.0f }, { "2.5K", true, 2500.0f },  { "250", true, 250.0f },
        { "250 Hz", true, 250.0f },  { "hello", true, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(cutFrequencyFromText(c.text, c.lowCut), c.hz);
    }
}

TEST(ParameterText, ReadsAsAHostShowsIt)
{
    LayoutHost host;
    struct Case
    {
        const char* id;
        // In the parameter's own unit: hertz for cuts, a table position for decays, an index for
        // the type.
        float value;
        const char* text;
    };
    // The same position means a different time in each decay table, for example 2.0 is 0.25 s for
    // the room while 3.0 is 2.00 s for the reverb decay. Position 2.5 shows 1.73 s, the geometric
    // value worked out in the first test.
    const Case cases[] = {
        { ids::reverbDecay, 6.0f, "6.00 s" },   { ids::reverbDecay, 3.0f, "2.00 s" },
        { ids::reverbDecay, 2.5f, "1.73 s" },   { ids::hallDecay, 4.0f, "4.00 s" },
        { ids::roomDecay, 2.0f, "0.25 s" },     { ids::springLowCut, 100.0f, "100 Hz" },
        { ids::springLowCut, 20.0f, "Off" },    { ids::reverbHighCut, 20000.0f, "Off" },
        { ids::reverbHighCut, 8000.0f, "8.00 kHz" }, { ids::reverbDwell, 5.0f, "5.0" },
        { ids::reverbMix, 30.0f, "30" },        { ids::outputGain, -12.0f, "-12.0" },
        { ids::reverbDuck, -0.1f, "-0.1" },     { ids::reverbType, 2.0f, "Hall" },
        { ids::reverbType, 0.0f, "Spring" },    { ids::reverbOn, 0.0f, "Off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " = " + juce::String(c.value));
        EXPECT_EQ(host.textAt(c.id, c.value), juce::String(c.text));
    }
}

// Typed entries as a host's or the editor's text field hands them over. Cut values read as
// Hz, "k" as kHz, "off" as the open end. Decay times with their unit ("2.00 s", "250 ms") land
// on the knob position that shows them; a bare decay number stays a knob position.
TEST(ParameterText, TypedTextSetsTheValueTheRangeAllows)
{
    LayoutHost host;
    struct Case
    {
        const char* id;
        const char* typed;
        float value; // Hz for cuts, knob position for decays
    };
    // "0.75s" falls between the entries 0.5 s and 1 s, so its position is log(1.5) / log(2), about
    // 0.585. Times beyond a table land on its nearest end: 25 s gives 6 and 0.05 s gives 0, as do
    // a negative time and "nan". "nonsense" parses to 0 and is then raised to the range's 20 Hz.
    // Note "2.00 s" giving position 3 where a bare "2" gives position 2.
    const Case cases[] = {
        { ids::springLowCut, "OFF ", 20.0f },        { ids::reverbHighCut, "off ", 20000.0f },
        { ids::reverbHighCut, "1.5k", 1500.0f },     { ids::plateLowCut, "nonsense", 20.0f },
        { ids::hallLowCut, "200", 200.0f },          { ids::reverbHighCut, "3 kHz", 3000.0f },
        { ids::reverbDecay, "2.00 s", 3.0f },        { ids::reverbDecay, "0.75s", std::log(1.5f) / std::log(2.0f) },
        { ids::hallDecay, "10 S", 6.0f },            { ids::hallDecay, "25 s", 6.0f },
        { ids::roomDecay, "250 ms", 2.0f },          { ids::roomDecay, "0.05 s", 0.0f },
        { ids::roomDecay, "-1 s", 0.0f },            { ids::roomDecay, "nan s", 0.0f },
        { ids::hallDecay, "4", 4.0f },               { ids::reverbDecay, "2", 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " <- " + c.typed);
        auto& p = host.parameter(c.id);
        // The parameter answers in 0 to 1, so the result is converted back before it is compared
        // with the table.
        const float normalised = p.getValueForText(c.typed);
        // Relative for values above 1 and absolute below, which allows 2 Hz at 20000 Hz and 0.0001
        // at position 0.
        EXPECT_NEAR(p.convertFrom0to1(normalised), c.value, std::max(1.0f, c.value) * 1e-4f);
    }
}

TEST(ParameterText, ShownDecayTextReadsBackAsItself)
{
    LayoutHost host;
    for (const char* id : { ids::reverbDecay, ids::hallDecay, ids::roomDecay })
    {
        auto& p = host.parameter(id);
        // 1/64 is exact in binary, so the sum reaches exactly 1.0 and the top end is tested too,
        // 65 positions in all.
        for (float normalised = 0.0f; normalised <= 1.0f; normalised += 1.0f / 64.0f)
        {
            const auto shown = p.getText(normalised, 0);
            SCOPED_TRACE(juce::String(id) + " shows " + shown);
            // Texts are compared, not positions: the shown time is rounded to two decimals, so
            // reading it back may give a slightly different position that must still show the same
            // text.
            EXPECT_EQ(p.getText(p.getValueForText(shown), 0), shown);
        }
    }
}

// The ranges a host records automation against: a changed end, step or text moves what
// saved automation and project values mean, so every parameter is pinned here in host order.
TEST(ParameterRanges, EveryParameterSpansItsRangeInHostOrder)
{
    struct Row
    {
        const char* id;
        float minimum, maximum, step;
        // The unit the host prints beside the value. Decays and cuts leave it empty because their
        // text already carries the unit, which changes between Hz and kHz for cuts.
        const char* label;
        // The texts at the two ends of the normalised travel, not at the values 0 and 1: for the
        // output gain they are "-12.0" and "12.0".
        const char* textAtZero;
        const char* textAtOne;
    };
    // Step 0 is a continuous range.
    const Row rows[] = {
        { ids::reverbOn, 0.0f, 1.0f, 1.0f, "", "Off", "On" },
        { ids::reverbDwell, 0.0f, 10.0f, 0.1f, "", "0.0", "10.0" },
        { ids::reverbDecay, 0.0f, 6.0f, 0.0f, "", "0.50 s", "6.00 s" },
        { ids::reverbTone, 0.0f, 10.0f, 0.1f, "", "0.0", "10.0" },
        { ids::reverbMix, 0.0f, 100.0f, 1.0f, "%", "0", "100" },
        { ids::reverbDrip, 0.0f, 10.0f, 0.1f, "", "0.0", "10.0" },
        { ids::reverbType, 0.0f, 3.0f, 1.0f, "", "Spring", "Room" },
        { ids::roomDecay, 0.0f, 5.0f, 0.0f, "", "0.10 s", "1.00 s" },
        { ids::roomSize, 0.0f, 10.0f, 0.1f, "", "0.0", "10.0" },
        { ids::platePreDelay, 0.0f, 200.0f, 1.0f, "ms", "0", "200" },
        { ids::hallDecay, 0.0f, 6.0f, 0.0f, "", "1.00 s", "10.00 s" },
        { ids::springLowCut, 20.0f, 1000.0f, 0.0f, "", "Off", "1.00 kHz" },
        { ids::plateLowCut, 20.0f, 1000.0f, 0.0f, "", "Off", "1.00 kHz" },
        { ids::hallLowCut, 20.0f, 1000.0f, 0.0f, "", "Off", "1.00 kHz" },
        { ids::roomLowCut, 20.0f, 1000.0f, 0.0f, "", "Off", "1.00 kHz" },
        { ids::reverbHighCut, 1500.0f, 20000.0f, 0.0f, "", "1.50 kHz", "Off" },
        { ids::reverbDensity, 0.0f, 10.0f, 0.1f, "", "0.0", "10.0" },
        { ids::springPreDelay, 0.0f, 200.0f, 1.0f, "ms", "0", "200" },
        { ids::reverbDuck, -40.0f, 0.0f, 0.1f, "dB", "-40.0", "0.0" },
        { ids::reverbMod, 0.0f, 100.0f, 1.0f, "%", "0", "100" },
        { ids::reverbModSpeed, 0.0f, 100.0f, 1.0f, "%", "0", "100" },
        { ids::reverbWidth, 0.0f, 200.0f, 1.0f, "%", "0", "200" },
        { ids::outputGain, -12.0f, 12.0f, 0.1f, "dB", "-12.0", "12.0" },
        { ids::masterBypass, 0.0f, 1.0f, 1.0f, "", "Off", "On" },
    };

    LayoutHost host;
    const auto& parameters = host.getParameters();
    // Stops the test before rows is indexed past its end. Adding or removing a parameter fails
    // here until the table follows.
    ASSERT_EQ(parameters.size(), static_cast<int>(std::size(rows)));
    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = rows[index];
        SCOPED_TRACE(juce::String(index + 1) + " " + row.id);
        // The host's list holds plain parameter pointers, and the ID and range are only reachable
        // through the ranged type.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), juce::String(row.id));
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.minimum);
        EXPECT_FLOAT_EQ(range.end, row.maximum);
        EXPECT_FLOAT_EQ(range.interval, row.step);
        EXPECT_EQ(p->getLabel(), juce::String(row.label));
        EXPECT_EQ(p->getText(0.0f, 0), juce::String(row.textAtZero));
        EXPECT_EQ(p->getText(1.0f, 0), juce::String(row.textAtOne));
    }
}

TEST(ParameterDefaults, CutDefaultsSitAtTheirDocumentedTravel)
{
    LayoutHost host;
    // Defaults are reported as normalised travel, not hertz. 0.4 and 0.6 are two of the fifths on
    // which the cut tables have a breakpoint.
    EXPECT_NEAR(host.parameter(ids::springLowCut).getDefaultValue(), 0.4f, 1e-6f);
    EXPECT_NEAR(host.parameter(ids::reverbHighCut).getDefaultValue(), 0.6f, 1e-6f);
    EXPECT_EQ(host.parameter(ids::reverbType).getCurrentValueAsText(), "Hall");
}
} // namespace
} // namespace corvane

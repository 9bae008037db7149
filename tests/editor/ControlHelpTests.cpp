// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "editor/ControlHelp.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <map>

// The help panel and the README's controls table come from one list of controls. These tests
// hold the list to the parameters and the printed faceplate, and the README's table to the list.
namespace corvane
{
namespace
{
// Compares the list from controlhelp::controls() with what must agree with it: the parameter ids,
// the names in the layout JSON, the README's controls table, and, for the processor's programs,
// the README's preset list. The lookup here finds the first control that lists an id and gives
// null when none does. The table test renders the list to Markdown with the ranges of a live
// processor, then compares it with the text between two marker comments in README.md, or writes it
// there when an environment variable asks for it.
const controlhelp::Control* controlSetting(const juce::String& parameterId)
{
    for (const auto& control : controlhelp::controls())
        for (const auto* id : control.parameterIds)
            if (parameterId == id)
                return &control;
    return nullptr;
}

TEST(ControlHelp, EveryParameterIsSetByExactlyOneControl)
{
    // Keyed by juce::String so that equal ids count together by text, whatever the addresses of
    // their const char pointers.
    std::map<juce::String, int> uses;
    for (const auto& control : controlhelp::controls())
        for (const auto* id : control.parameterIds)
            ++uses[id];

    // Indexing inserts a zero for an id no control lists, so a forgotten parameter shows as 0 and
    // one listed twice as 2.
    for (const auto* id : reverbParameterIds())
        EXPECT_EQ(uses[id], 1) << id;
    // The loop above has put each known id into the map, so a larger size can come only from an id
    // in the list that is no parameter.
    EXPECT_EQ(uses.size(), reverbParameterIds().size()) << "the list names a parameter this build lacks";
}

TEST(ControlHelp, NamesEveryKnobAsTheFaceplatePrintsIt)
{
    const auto layout = juce::JSON::parse(juce::String::fromUTF8(BinaryData::layout_json, BinaryData::layout_jsonSize));
    int checked = 0;
    // The ASSERT leaves the lambda, not the test: a spec without a control fails uncounted and the
    // loop goes on to the next one.
    auto check = [&checked](const juce::var& spec) {
        const auto param = spec["param"].toString();
        const auto printed = spec["name"]["text"].toString();
        const auto* control = controlSetting(param);
        ASSERT_NE(control, nullptr) << param;
        EXPECT_TRUE(juce::String(control->name).contains(printed)) << param << " is printed " << printed << ", explained as "
                                                                   << control->name;
        ++checked;
    };
    for (const auto& knob : *layout["knobs"].getArray())
    {
        check(knob);
        for (const auto* alternate : { "alternate", "alternate2", "alternate3", "alternate4" })
            if (knob.hasProperty(alternate))
                check(knob[alternate]);
    }
    // A floor against passing on a nearly empty layout: 14 knobs plus two alternates each for
    // reverbDrip and reverbDecay make 18.
    EXPECT_GE(checked, 18);
}

// A parameter's range as a user reads it: its texts at both ends, or every choice.
juce::String rangeText(const juce::AudioProcessorParameter& parameter)
{
    // Must come before the general case, which would name just the first and last choice.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return choice->choices.joinIntoString(", ");
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return parameter.getText(0.0f, 64).toLowerCase() + ", " + parameter.getText(1.0f, 64).toLowerCase();
    // getText takes normalised values, so 0 and 1 are the ends of the range. The unit follows
    // once: texts "0" and "10" with label "s" give "0 to 10 s".
    const auto label = parameter.getLabel();
    return parameter.getText(0.0f, 64) + " to " + parameter.getText(1.0f, 64) + (label.isEmpty() ? "" : " " + label);
}

// The README's tables: a row per control, its parameters as the DAW names them (those sharing a
// range listed together) and the help panel's explanation; then the keys.
juce::String controlsTable(const juce::AudioProcessor& processor)
{
    // The pointers belong to the processor, which must outlive this map.
    std::map<juce::String, const juce::AudioProcessorParameter*> byId;
    for (const auto* parameter : processor.getParameters())
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(parameter))
            byId[withId->getParameterID()] = parameter;

    juce::String table = "| On the faceplate | In the DAW: range | What it does |\n|---|---|---|\n";
    for (const auto& control : controlhelp::controls())
    {
        // Neighbours with equal ranges share a group: a and b with range R, then c with S, give
        // "a, b: R; c: S". Equal ranges separated by another stay apart.
        juce::StringArray groups;
        juce::StringArray names;
        juce::String range;
        for (const auto* id : control.parameterIds)
        {
            // at() throws for an id the processor lacks, which fails the test instead of passing a
            // null on to rangeText.
            const auto* parameter = byId.at(id);
            const auto thisRange = rangeText(*parameter);
            if (! names.isEmpty() && thisRange != range)
            {
                groups.add(names.joinIntoString(", ") + ": " + range);
                names.clear();
            }
            names.add(parameter->getName(64));
            range = thisRange;
        }
        // The loop closes a group when the next range differs, so the last one is still open here.
        groups.add(names.joinIntoString(", ") + ": " + range);
        table << "| " << control.name << " | " << groups.joinIntoString("; ") << " | " << control.explanation << " |\n";
    }

    // The blank line ends the first Markdown table; without it these rows would continue it.
    table << "\n| Key | What it does |\n|---|---|\n";
    for (const auto& [key, action] : controlhelp::keys())
        table << "| " << key << " | " << action << " |\n";
    return table;
}

juce::String readmeText()
{
    return juce::File(juce::String(CORVANE_SOURCE_DIR) + "/README.md").loadFileAsString();
}

// A prefix, so the marker's line may carry more text; the table begins on the line after it.
constexpr const char* tableStart = "<!-- controls table:";
constexpr const char* tableEnd = "<!-- end of controls table -->";

TEST(ReadmeControls, TableIsTheOneTheHelpPanelsListMakes)
{
    CorvaneEffectsAudioProcessor processor;
    const auto expected = controlsTable(processor);

    const juce::File readme(juce::String(CORVANE_SOURCE_DIR) + "/README.md");
    const auto text = readmeText();
    const int start = text.indexOf(tableStart);
    const int afterStartLine = text.indexOf(start, "\n") + 1;
    const int end = text.indexOf(tableEnd);
    // Equality is allowed, so two markers with nothing between them can still be filled by the
    // writing mode.
    ASSERT_TRUE(start >= 0 && end >= afterStartLine) << "README.md has no controls table between '" << tableStart << "' and '"
                                                    << tableEnd << "'";

    // CORVANE_WRITE_README=1 puts the table made from the list into README.md.
    if (juce::SystemStats::getEnvironmentVariable("CORVANE_WRITE_README", {}) == "1")
    {
        // Both markers lie in the parts kept, so a later run finds them again.
        ASSERT_TRUE(readme.replaceWithText(text.substring(0, afterStartLine) + expected + text.substring(end), false, false, "\n"));
        return;
    }
    EXPECT_EQ(text.substring(afterStartLine, end).toStdString(), expected.toStdString())
        << "README.md's controls table differs from the help panel's list; rewrite it with CORVANE_WRITE_README=1";
}
// The README's numbered list ("1. Default: ...") names the factory presets in program order.
TEST(ReadmePresets, ListsEveryFactoryPresetInProgramOrder)
{
    CorvaneEffectsAudioProcessor processor;
    juce::StringArray programs;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        programs.add(processor.getProgramName(i));

    juce::StringArray listed;
    for (const auto& line : juce::StringArray::fromLines(readmeText()))
    {
        // Without ". " the whole line comes back and the digit check rejects it. "1. Default: ..."
        // gives "1" here and "Default" below.
        const auto number = line.upToFirstOccurrenceOf(". ", false, false);
        if (number.isNotEmpty() && number.containsOnly("0123456789") && line.contains(":"))
            listed.add(line.fromFirstOccurrenceOf(". ", false, false).upToFirstOccurrenceOf(":", false, false));
    }
    // Joining compares names, order and count together; the printed numbers themselves are not
    // compared.
    EXPECT_EQ(listed.joinIntoString(", ").toStdString(), programs.joinIntoString(", ").toStdString());
}
} // namespace
} // namespace corvane

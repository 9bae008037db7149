// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/FaceplateLayout.h"

#include <cmath>

namespace corvane
{
namespace
{
// Identifiers are interned strings, so building them once here lets each property lookup compare
// pointers instead of characters.
const juce::Identifier keyWidth { "width" }, keyHeight { "height" }, keyAssetScale { "assetScale" };
const juce::Identifier keyKnobs { "knobs" }, keyButtons { "buttons" }, keySwitches { "switches" };
const juce::Identifier keySections { "sections" };
const juce::Identifier keyParam { "param" }, keyColour { "colour" }, keyCentre { "centre" };
const juce::Identifier keyScale { "scale" }, keyHitRadius { "hitRadius" }, keyReversed { "reversed" };
const juce::Identifier keyLabels { "labels" }, keyPatches { "patches" }, keyRect { "rect" }, keySlot { "slot" };
const juce::Identifier keySwitch { "switch" }, keyShowFrom { "showFrom" };
const juce::Identifier keyX { "x" }, keyY { "y" }, keyW { "w" }, keyH { "h" };
// Entry i fills knob.alternates[i], and the loop in parse runs over this array's size, so the two
// arrays must stay the same length.
const std::array<juce::Identifier, 4> alternateKeys { juce::Identifier { "alternate" }, juce::Identifier { "alternate2" },
                                                      juce::Identifier { "alternate3" }, juce::Identifier { "alternate4" } };

// A property read leniently: anything that is not a number counts as 0.
float number(const juce::var& object, const juce::Identifier& key)
{
    // Indexing a var that is not an object, or lacks the key, yields a void var, so chains such as
    // k[keyCentre] need no check of their own. A quoted number such as "12" is a string and reads
    // as 0, while true reads as 1.
    const auto& v = object[key];
    return (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()) ? static_cast<float>(static_cast<double>(v)) : 0.0f;
}

juce::String text(const juce::var& object, const juce::Identifier& key)
{
    const auto& v = object[key];
    return v.isString() ? v.toString() : juce::String();
}

bool flag(const juce::var& object, const juce::Identifier& key)
{
    const auto& v = object[key];
    // Any non-zero number counts as true, but the string "true" counts as false.
    return v.isBool() || v.isInt() || v.isInt64() || v.isDouble() ? static_cast<bool>(v) : false;
}

// Gives elements() something to return by reference that outlives the call.
const juce::Array<juce::var> noElements;

const juce::Array<juce::var>& elements(const juce::var& object, const juce::Identifier& key)
{
    // The array still belongs to the var, so the reference is good only while the document is
    // held; parse keeps root alive for all its loops.
    const auto* array = object[key].getArray();
    return array != nullptr ? *array : noElements;
}

juce::Rectangle<float> rectangle(const juce::var& r)
{
    return { number(r, keyX), number(r, keyY), number(r, keyW), number(r, keyH) };
}

// Labels wrap their rectangle in "rect"; patches hold x, y, w, h directly.
std::vector<juce::Rectangle<float>> rectangles(const juce::var& object, const juce::Identifier& key, bool wrapped)
{
    // A malformed element becomes a zero rectangle instead of being dropped, so indices in the
    // result match those in the document.
    std::vector<juce::Rectangle<float>> out;
    for (const auto& element : elements(object, key))
        out.push_back(rectangle(wrapped ? element[keyRect] : element));
    return out;
}

bool positiveFinite(float v) noexcept
{
    // The finite test is there for infinity, which would pass the comparison; NaN fails either
    // way.
    return std::isfinite(v) && v > 0.0f;
}
} // namespace

FaceplateLayout FaceplateLayout::parse(const juce::String& documentText)
{
    // If the text cannot be parsed this goes back with width 0, which findProblem reports as its
    // first check.
    FaceplateLayout layout;
    const auto root = juce::JSON::parse(documentText);
    if (! root.isObject())
        return layout;

    layout.width = number(root, keyWidth);
    layout.height = number(root, keyHeight);
    layout.assetScale = number(root, keyAssetScale);

    for (const auto& k : elements(root, keyKnobs))
    {
        KnobSpec knob;
        knob.param = text(k, keyParam);
        knob.colour = text(k, keyColour);
        knob.centre = { number(k[keyCentre], keyX), number(k[keyCentre], keyY) };
        knob.scale = number(k, keyScale);
        knob.hitRadius = number(k, keyHitRadius);
        knob.reversed = flag(k, keyReversed);
        knob.labels = rectangles(k, keyLabels, true);

        for (size_t i = 0; i < alternateKeys.size(); ++i)
        {
            // An absent or null alternate leaves its slot with present false. Slots are
            // independent: a knob with only "alternate3" fills index 2 and leaves 0, 1 and 3
            // unused.
            const auto* object = k.getDynamicObject();
            if (object == nullptr || ! object->hasProperty(alternateKeys[i]) || k[alternateKeys[i]].isVoid())
                continue;
            const auto& a = k[alternateKeys[i]];
            auto& alt = knob.alternates[i];
            alt.param = text(a, keyParam);
            alt.switchParam = text(a, keySwitch);
            const auto* altObject = a.getDynamicObject();
            // Needs its own existence check, because number() would turn a missing threshold into
            // 0, which a switch value of 0 already reaches.
            alt.showFrom = altObject != nullptr && altObject->hasProperty(keyShowFrom) ? number(a, keyShowFrom) : 0.5f;
            alt.reversed = flag(a, keyReversed);
            alt.labels = rectangles(a, keyLabels, true);
            alt.patches = rectangles(a, keyPatches, false);
            alt.present = true;
        }
        layout.knobs.push_back(std::move(knob));
    }

    for (const auto& b : elements(root, keyButtons))
        layout.buttons.push_back({ text(b, keyParam), rectangle(b[keyRect]) });
    for (const auto& s : elements(root, keySwitches))
        layout.switches.push_back({ text(s, keyParam), rectangle(s[keySlot]) });
    // Sections keep the order of the document; nothing sorts them here.
    for (const auto& section : elements(root, keySections))
        layout.sections.push_back(rectangle(section[keyRect]));
    return layout;
}

juce::String FaceplateLayout::findProblem(const juce::StringArray& knownParameterIds) const
{
    if (! positiveFinite(width) || ! positiveFinite(height))
        return "faceplate size is not positive";
    if (! positiveFinite(assetScale))
        return "asset scale is not positive";

    // The comparison is case-sensitive. A missing ID was read as an empty string, so it is
    // reported as unknown too unless the list holds an empty entry.
    const auto unknown = [&](const juce::String& id) { return ! knownParameterIds.contains(id); };

    for (const auto& knob : knobs)
    {
        if (unknown(knob.param))
            return "knob names unknown parameter \"" + knob.param + "\"";
        if (! positiveFinite(knob.scale) || ! positiveFinite(knob.hitRadius))
            return "knob \"" + knob.param + "\" has no positive scale and hit radius";
        // Unused slots have empty IDs, so without the present test a knob with fewer than four
        // alternates would be rejected.
        for (const auto& alt : knob.alternates)
            if (alt.present && (unknown(alt.param) || unknown(alt.switchParam)))
                return "alternate of knob \"" + knob.param + "\" names an unknown parameter";
    }
    for (const auto& button : buttons)
        if (unknown(button.param))
            return "button names unknown parameter \"" + button.param + "\"";
    for (const auto& sw : switches)
        if (unknown(sw.param))
            return "switch names unknown parameter \"" + sw.param + "\"";
    return {};
}
} // namespace corvane

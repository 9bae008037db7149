// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace corvane
{
// Where every control of the faceplate sits, which parameter it drives and which printed
// scales it can switch to, read from the layout resource. Geometry is in faceplate units
// (origin top-left, y down); artwork images are assetScale times larger in pixels.
struct FaceplateLayout
{
    // One scale printed around a knob other than its primary one.
    struct AlternateSpec
    {
        juce::String param;                           // parameter driven while in use
        juce::String switchParam;                     // parameter whose raw value selects it
        float showFrom = 0.5f;                        // in use when the switch value is at least this
        bool reversed = false;
        std::vector<juce::Rectangle<float>> labels;   // printed values of this scale
        std::vector<juce::Rectangle<float>> patches;  // faceplate areas covered by its artwork
        bool present = false;
    };

    struct KnobSpec
    {
        juce::String param;
        juce::String colour;                          // cap selector: "red", "blue", "dark", "knurl..."
        juce::Point<float> centre;
        float scale = 0.0f;                           // size factor of cap, shadows and rings
        float hitRadius = 0.0f;
        bool reversed = false;                        // value grows anticlockwise
        std::vector<juce::Rectangle<float>> labels;   // printed values of the primary scale
        std::array<AlternateSpec, 4> alternates;      // "alternate" ... "alternate4"
    };

    struct ButtonSpec
    {
        juce::String param;
        juce::Rectangle<float> rect;                  // the visible face
    };

    struct SwitchSpec
    {
        juce::String param;
        juce::Rectangle<float> slot;                  // wider than high means horizontal
    };

    float width = 0.0f;
    float height = 0.0f;
    float assetScale = 0.0f;
    std::vector<KnobSpec> knobs;
    std::vector<ButtonSpec> buttons;
    std::vector<SwitchSpec> switches;
    std::vector<juce::Rectangle<float>> sections;     // the printed section frames, left to right

    // Reads a layout document. Missing numbers read as 0, strings as empty, booleans as
    // false, arrays as empty; text that is not a JSON object gives an empty layout.
    static FaceplateLayout parse(const juce::String& text);

    // The first reason this layout cannot drive an editor, or an empty string when it can:
    // a size or scale that is not a positive finite number (it would divide by zero), or a
    // parameter ID (knob, alternate, switch, button) that is not among knownParameterIds.
    juce::String findProblem(const juce::StringArray& knownParameterIds) const;

    bool isUsable(const juce::StringArray& knownParameterIds) const
    {
        return findProblem(knownParameterIds).isEmpty();
    }
};
} // namespace corvane

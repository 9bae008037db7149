// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/JuceCompat.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
namespace faceplate
{
// Amber of the printing on the faceplate.
inline const juce::Colour ink { 0xffe8a83f };
// The knobs' value bubble: slate, nearly opaque, with an amber outline.
inline const juce::Colour bubbleBackground { 0xf01c262e };
inline const juce::Colour bubbleOutline { 0xffeba73a };
inline const juce::Colour tooltipText { 0xffffd48a };
// Height of the value bubble's text in JUCE units.
inline constexpr float bubbleFontHeight = 15.0f;

// The font of the live faceplate texts: 12 points, letters spaced by 0.28 of the height.
compat::FontOptions legendFont(juce::Typeface::Ptr typeface);
} // namespace faceplate

// Styles JUCE's own pop-ups on the faceplate (the knobs' value bubble, tooltips) in the
// faceplate's typeface and colours. Everything else is LookAndFeel_V4's.
class FaceplateLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit FaceplateLookAndFeel(juce::Typeface::Ptr typeface);

    juce::Font getSliderPopupFont(juce::Slider&) override;
    int getSliderPopupPlacement(juce::Slider&) override;

    juce::Typeface::Ptr getFaceplateTypeface() const { return typeface; }

private:
    juce::Typeface::Ptr typeface;
};

// A line of text printed on the faceplate in its ink (the serial number). Takes no clicks.
class PrintedLegend : public juce::Component
{
public:
    PrintedLegend(juce::String text, juce::Typeface::Ptr typeface);

    void paint(juce::Graphics& g) override;

    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;
    juce::Typeface::Ptr typeface;
};
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/FaceplateLookAndFeel.h"

namespace corvane
{
// Gives the faceplate's pop-ups and printed text one typeface, handed in by the caller. The
// look-and-feel registers its bubble and tooltip colours at construction, and JUCE then asks it
// for the popup's font and placement. The printed legend keeps its own reference to the typeface
// and builds its font through legendFont at each paint.
compat::FontOptions faceplate::legendFont(juce::Typeface::Ptr typeface)
{
    return compat::FontOptions(std::move(typeface)).withPointHeight(12.0f).withKerningFactor(0.28f);
}

FaceplateLookAndFeel::FaceplateLookAndFeel(juce::Typeface::Ptr face) : typeface(std::move(face))
{
    setColour(juce::BubbleComponent::backgroundColourId, faceplate::bubbleBackground);
    setColour(juce::BubbleComponent::outlineColourId, faceplate::bubbleOutline);
    setColour(juce::TooltipWindow::textColourId, faceplate::tooltipText);
}

juce::Font FaceplateLookAndFeel::getSliderPopupFont(juce::Slider&)
{
    return compat::FontOptions(typeface).withHeight(faceplate::bubbleFontHeight);
}

int FaceplateLookAndFeel::getSliderPopupPlacement(juce::Slider&)
{
    return juce::BubbleComponent::above;
}

PrintedLegend::PrintedLegend(juce::String legendText, juce::Typeface::Ptr face)
    : text(std::move(legendText)), typeface(std::move(face))
{
    // The second false covers child components too, so the pointer reaches whatever lies beneath
    // the text.
    setInterceptsMouseClicks(false, false);
}

void PrintedLegend::paint(juce::Graphics& g)
{
    g.setColour(faceplate::ink);
    g.setFont(faceplate::legendFont(typeface));
    g.drawText(text, getLocalBounds(), juce::Justification::centredLeft, false);
}
} // namespace corvane

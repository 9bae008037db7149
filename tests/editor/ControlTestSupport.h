// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Painting a control into an image without a window, as the control tests read it back.

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::testing
{
// The component painted at one image pixel per unit onto a transparent image.
inline juce::Image paintToImage(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}
} // namespace corvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
// Resources compiled into the plug-in, looked up by their binary-data name ("cap_red_png").
bool hasResource(const juce::String& name);

// The decoded image of a resource, decoded once per process through JUCE's image cache;
// an empty image when the name does not exist or does not decode.
juce::Image loadResourceImage(const juce::String& name);

// A new instance of the faceplate typeface (Archivo Narrow Bold) made from its resource.
juce::Typeface::Ptr makeFaceplateTypeface();
} // namespace corvane

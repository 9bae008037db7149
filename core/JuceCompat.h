// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The few places where the JUCE release we build against differs from the behaviour the
// product relies on. Everything version-specific lives here.

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::compat
{
// Float comparison with an absolute tolerance of the smallest normal float and a tolerance
// relative to the larger magnitude of float epsilon. JUCE 7's approximatelyEqual compares
// against max(a, b) without taking magnitudes, which misjudges negative values.
inline bool approximatelyEqual(float a, float b) noexcept
{
    const float difference = std::abs(a - b);
    if (difference < std::numeric_limits<float>::min())
        return true;
    return difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}
} // namespace corvane::compat

#include <juce_graphics/juce_graphics.h>

namespace corvane::compat
{
// The font description of later JUCE releases (typeface, height in JUCE units or in points,
// kerning factor), turned into a juce::Font where a font is needed. Height 14 by default,
// as for a default font.
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions(juce::Typeface::Ptr face) : typeface(std::move(face)) {}

    [[nodiscard]] FontOptions withTypeface(juce::Typeface::Ptr face) const
    {
        auto copy = *this;
        copy.typeface = std::move(face);
        return copy;
    }

    // Height in JUCE units (ascent plus descent).
    [[nodiscard]] FontOptions withHeight(float height) const
    {
        auto copy = *this;
        copy.heightValue = height;
        copy.heightIsPoints = false;
        return copy;
    }

    // Height in points, as a typesetting program gives it.
    [[nodiscard]] FontOptions withPointHeight(float points) const
    {
        auto copy = *this;
        copy.heightValue = points;
        copy.heightIsPoints = true;
        return copy;
    }

    // Extra space between letters, as a proportion of the height.
    [[nodiscard]] FontOptions withKerningFactor(float factor) const
    {
        auto copy = *this;
        copy.kerning = factor;
        return copy;
    }

    juce::Typeface::Ptr getTypeface() const { return typeface; }
    float getKerningFactor() const noexcept { return kerning; }

    juce::Font toFont() const
    {
        juce::Font font = typeface != nullptr ? juce::Font(typeface) : juce::Font();
        font = heightIsPoints ? font.withPointHeight(heightValue) : font.withHeight(heightValue);
        return font.withExtraKerningFactor(kerning);
    }

    operator juce::Font() const { return toFont(); }

private:
    juce::Typeface::Ptr typeface;
    float heightValue = 14.0f;
    bool heightIsPoints = false;
    float kerning = 0.0f;
};
} // namespace corvane::compat

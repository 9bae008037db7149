// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/InButton.h"

#include "core/JuceCompat.h"

#include <cmath>

namespace corvane
{
// Draws a lamp-lit toggle button and handles its pointer, keyboard and focus input. The owner sets
// the face rectangle, which then fixes the drawing, the hit area and the focus outline alike. It
// also steps the lamp with fadeLampLevel and stores the result through setLampLevel, which does
// not repaint, so the owner has to ask for that. At paint time the level is combined with the
// toggle state and passed to paintFace, which holds no state of its own.
void InButton::setFace(juce::Rectangle<float> faceInLocalUnits)
{
    face = faceInLocalUnits;
    repaint();
}

void InButton::setLampLevel(float level)
{
    lampLevel = level;
}

float InButton::lampBrightness(bool on, float level) noexcept
{
    return on ? level : 0.0f;
}

float InButton::fadeLampLevel(float level, float target) noexcept
{
    if (compat::approximatelyEqual(level, target))
        return level;
    // From 0 towards 1 the level runs 0.3, 0.51, 0.657 and so on; the gap shrinks to 0.7 of itself
    // per step, so the thirteenth step falls within 0.01 and lands exactly on 1.
    level += (target - level) * 0.3f;
    return std::abs(target - level) < 0.01f ? target : level;
}

bool InButton::hitTest(int x, int y)
{
    // The component is larger than the face to leave room for the glow, so the pointer is tested
    // against the face and not the bounds.
    return face.expanded(hitMarginUnits).contains(juce::Point<float>(static_cast<float>(x), static_cast<float>(y)));
}

void InButton::paintButton(juce::Graphics& g, bool, bool down)
{
    paintFace(g, face, lampBrightness(getToggleState(), lampLevel), down);
    if (focusMark.isShown(*this))
        keyboard::drawFocusOutline(g, face.expanded(focusMarginUnits), keyboard::markCornerUnits, keyboard::markThicknessUnits);
}

bool InButton::keyPressed(const juce::KeyPress& key)
{
    if (keyboard::actionFor(key) != keyboard::Action::press)
        return false;
    keyboard::toggleAsClick(*this);
    return true;
}

void InButton::mouseDown(const juce::MouseEvent& e)
{
    focusMark.pointerPressed(*this);
    juce::ToggleButton::mouseDown(e);
}

void InButton::focusGained(FocusChangeType cause)
{
    focusMark.gained(*this, cause);
}

void InButton::focusLost(FocusChangeType)
{
    focusMark.lost(*this);
}

void InButton::paintFace(juce::Graphics& g, juce::Rectangle<float> faceArea, float brightness, bool down)
{
    // Everything scales with the face; the IN button's 40-unit face draws at s = 1.
    const float s = juce::jlimit(0.3f, 1.0f, faceArea.getWidth() / 40.0f);
    // A 20-unit face gives s = 0.5 and so a corner of 1.5 units; below 12 units of width s stays
    // at 0.3.
    const float innerCorner = 3.0f * s;
    auto inner = faceArea.reduced(2.0f * s);
    inner.setSize(std::max(0.0f, inner.getWidth()), std::max(0.0f, inner.getHeight()));

    if (brightness > 0.0f)
    {
        juce::Path glowShape;
        glowShape.addRoundedRectangle(faceArea.expanded(5.0f * s), 10.0f * s);
        // Painted before the bezel, which covers the middle and leaves just the halo around the
        // face.
        juce::DropShadow(juce::Colour(glowArgb).withAlpha(glowAlpha * brightness), juce::roundToInt(16.0f * s), {})
            .drawForPath(g, glowShape);
    }

    g.setColour(juce::Colour(0xffaeb4bd));
    g.fillRoundedRectangle(faceArea, 5.0f * s);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff37486a), inner.getX(), inner.getY(),
                                           juce::Colour(0xff1c293f), inner.getX(), inner.getBottom(), false));
    g.fillRoundedRectangle(inner, innerCorner);

    {
        // The face sits recessed in its bezel: a shadow under the top edge and a soft rim.
        juce::Graphics::ScopedSaveState clipped(g);
        juce::Path innerShape;
        innerShape.addRoundedRectangle(inner, innerCorner);
        g.reduceClipRegion(innerShape);

        const float shadeHeight = std::min(7.0f * s, inner.getHeight());
        // The cast selects the byte overload of withAlpha: 0x99 is 153 of 255, or 60 % opacity.
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x99)), inner.getX(), inner.getY(),
                                               juce::Colours::transparentBlack, inner.getX(), inner.getY() + 7.0f * s, false));
        g.fillRect(inner.withHeight(shadeHeight));

        for (int i = 0; i < 4; ++i)
        {
            // The four rings fade inwards with alphas of about 0.163, 0.122, 0.081 and 0.041.
            g.setColour(juce::Colours::black.withAlpha((1.0f - 0.25f * static_cast<float>(i)) * 0.1625f));
            g.drawRoundedRectangle(inner.reduced(s * static_cast<float>(i) + 0.5f).translated(0.0f, s), innerCorner, s);
        }
    }

    if (brightness > 0.0f)
    {
        // The lamp is composed at full strength and blended once as a whole, so its overlapping
        // fills and strokes fade together.
        g.beginTransparencyLayer(brightness);
        const juce::Point<float> lampCentre(inner.getCentreX(), inner.getY() + 0.4f * inner.getHeight());
        juce::ColourGradient lamp(juce::Colour(0xffdcf2ff), lampCentre, juce::Colour(0xff1b5fd0), inner.getBottomRight(), true);
        lamp.addColour(0.5, juce::Colour(0xff4aa3ff));
        g.setGradientFill(lamp);
        g.fillRoundedRectangle(inner, innerCorner);

        for (int i = 0; i < 6; ++i)
        {
            // Squaring makes the rim fall off quickly: ring 0 has the full 0.224 alpha, ring 3 a
            // quarter of it, 0.056.
            const float fade = 1.0f - static_cast<float>(i) / 6.0f;
            g.setColour(juce::Colours::white.withAlpha(fade * fade * 0.22399999f));
            g.drawRoundedRectangle(inner.reduced(s * static_cast<float>(i) + 0.5f), innerCorner, s);
        }
        g.endTransparencyLayer();
    }

    if (down)
    {
        // Comes after the lamp so that a lit face darkens under the press as well.
        g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x2e)));
        g.fillRoundedRectangle(inner, innerCorner);
    }
}
} // namespace corvane

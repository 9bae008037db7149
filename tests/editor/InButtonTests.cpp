// SPDX-License-Identifier: GPL-3.0-or-later
// The IN button: where it takes the pointer, its lamp and glow at the editor's lamp level,
// the pressed look, and IN and POWER moving together through the processor.

#include "ControlTestSupport.h"
#include "core/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "editor/ChromeSwitch.h"
#include "editor/InButton.h"

#include <gtest/gtest.h>

namespace corvane
{
namespace
{
// The IN button's 40-unit face inside bounds grown by 26 units, as the editor places it.
const juce::Rectangle<float> face { 26.0f, 26.0f, 40.0f, 40.0f };

void placeLikeTheEditor(InButton& button)
{
    button.setBounds(0, 0, 92, 92);
    button.setFace(face);
}

juce::Colour pixel(const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt(juce::roundToInt(p.x), juce::roundToInt(p.y));
}

// A point inside the lamp's bright centre, one in the glow beside the bezel.
const juce::Point<float> lampPoint { face.getCentreX(), face.getY() + 0.4f * face.getHeight() };
const juce::Point<float> glowPoint { face.getX() - 5.0f, face.getCentreY() };
} // namespace

TEST(InButtonGeometry, TakesThePointerThreeUnitsAroundTheFace)
{
    InButton button;
    placeLikeTheEditor(button);
    struct Case { int x, y; bool inside; };
    const Case cases[] = {
        { 23, 23, true }, { 68, 68, true }, { 69, 46, false }, { 22, 46, false }, { 46, 22, false }, { 46, 69, false }, { 46, 46, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(button.hitTest(c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST(InButtonLamp, ShowsOnlyWhileOnAtTheGivenLevel)
{
    EXPECT_EQ(InButton::lampBrightness(true, 1.0f), 1.0f);
    EXPECT_EQ(InButton::lampBrightness(true, 0.4f), 0.4f);
    EXPECT_EQ(InButton::lampBrightness(false, 1.0f), 0.0f);
    EXPECT_EQ(InButton::lampBrightness(false, 0.4f), 0.0f);
}

TEST(InButtonLamp, FadesOverThirteenTicksEitherWay)
{
    for (const float target : { 0.0f, 1.0f })
    {
        float level = 1.0f - target;
        for (int tick = 1; tick <= 12; ++tick)
        {
            level = InButton::fadeLampLevel(level, target);
            EXPECT_NE(level, target) << "tick " << tick << " towards " << target;
        }
        level = InButton::fadeLampLevel(level, target);
        EXPECT_EQ(level, target) << "0.7 to the 13th is below 0.01";
        EXPECT_EQ(InButton::fadeLampLevel(level, target), target);
    }
    EXPECT_FLOAT_EQ(InButton::fadeLampLevel(1.0f, 0.0f), 0.7f);
}

TEST(InButtonPainting, LampAndGlowFollowTheStateAndLevel)
{
    InButton button;
    placeLikeTheEditor(button);

    button.setToggleState(false, juce::dontSendNotification);
    const auto off = testing::paintToImage(button);
    button.setToggleState(true, juce::dontSendNotification);
    const auto on = testing::paintToImage(button);
    button.setLampLevel(0.5f);
    const auto half = testing::paintToImage(button);
    button.setLampLevel(0.0f);
    const auto dark = testing::paintToImage(button);

    const auto offLamp = pixel(off, lampPoint), onLamp = pixel(on, lampPoint), halfLamp = pixel(half, lampPoint);
    EXPECT_LT(offLamp.getBlue(), 0x70) << "off: the dark slate face";
    EXPECT_GT(onLamp.getBlue(), 0xe0) << "on: the lit lamp near its white-blue centre";
    EXPECT_GT(onLamp.getBlue(), onLamp.getRed());
    EXPECT_GT(halfLamp.getBlue(), offLamp.getBlue() + 0x30);
    EXPECT_LT(halfLamp.getBlue(), onLamp.getBlue() - 0x20);
    EXPECT_EQ(pixel(dark, lampPoint), offLamp) << "level 0 looks off";

    // The glow outside the bezel: blue, visible, and stronger at full level.
    EXPECT_EQ(pixel(off, glowPoint).getAlpha(), 0);
    const auto glow = pixel(on, glowPoint);
    EXPECT_GT(glow.getAlpha(), 0x20);
    EXPECT_GT(glow.getBlue(), glow.getRed());
    EXPECT_LT(pixel(half, glowPoint).getAlpha(), glow.getAlpha());
    EXPECT_EQ(pixel(on, { 2.0f, 2.0f }).getAlpha(), 0) << "the glow stays near the button";

    // The bezel is opaque light grey whatever the lamp does.
    EXPECT_EQ(pixel(off, { face.getX() + 0.8f, face.getCentreY() }), juce::Colour(0xffaeb4bd));
}

TEST(InButtonPainting, PressedFaceIsDarker)
{
    juce::Image up(juce::Image::ARGB, 92, 92, true), down(juce::Image::ARGB, 92, 92, true);
    {
        juce::Graphics g(up);
        InButton::paintFace(g, face, 1.0f, false);
    }
    {
        juce::Graphics g(down);
        InButton::paintFace(g, face, 1.0f, true);
    }
    const auto upLamp = pixel(up, lampPoint), downLamp = pixel(down, lampPoint);
    EXPECT_NEAR(downLamp.getBlue(), upLamp.getBlue() * (1.0 - 0x2e / 255.0), 2.0);
    EXPECT_EQ(pixel(down, glowPoint), pixel(up, glowPoint)) << "only the inner face darkens";
}

TEST(InButtonPainting, SmallFacesScaleDown)
{
    // A 12-unit face draws at s = 0.3 and keeps a visible lamp inside its bezel.
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    juce::Graphics g(image);
    InButton::paintFace(g, { 14.0f, 14.0f, 12.0f, 12.0f }, 1.0f, false);
    EXPECT_GT(image.getPixelAt(20, 19).getBlue(), 0xc0);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
}

//==============================================================================
// IN on reverbOn and POWER on masterBypass, attached as the editor attaches them.
TEST(InAndPower, MoveTogetherThroughTheProcessorFromEitherControl)
{
    CorvaneEffectsAudioProcessor processor;
    auto& state = processor.getParameterState();
    InButton in;
    placeLikeTheEditor(in);
    ChromeSwitch power;
    power.setBounds(0, 0, 116, 136);
    power.setSlot({ 40.0f, 40.0f, 36.0f, 56.0f });
    juce::AudioProcessorValueTreeState::ButtonAttachment inAttachment(state, ids::reverbOn, in);
    juce::AudioProcessorValueTreeState::ButtonAttachment powerAttachment(state, ids::masterBypass, power);
    power.snapPosition();

    ASSERT_TRUE(in.getToggleState());
    ASSERT_FALSE(power.getToggleState());

    // POWER clicked: bypass on, and IN follows off.
    power.pressAt({ 58.0f, 68.0f });
    power.releaseAt({ 58.0f, 68.0f });
    processor.handleUpdateNowIfNeeded();
    EXPECT_TRUE(power.getToggleState());
    EXPECT_FALSE(in.getToggleState());
    EXPECT_EQ(InButton::lampBrightness(in.getToggleState(), in.getLampLevel()), 0.0f) << "the lamp goes dark at once";

    // IN clicked on (a toggle button's click): bypass follows off.
    in.setToggleState(true, juce::sendNotificationSync);
    processor.handleUpdateNowIfNeeded();
    EXPECT_TRUE(in.getToggleState());
    EXPECT_FALSE(power.getToggleState());
    EXPECT_FALSE(state.getRawParameterValue(ids::masterBypass)->load() >= 0.5f);

    // POWER dragged down (on), then IN clicked off twice over.
    power.pressAt({ 58.0f, 68.0f });
    power.dragTo({ 58.0f, 80.0f });
    power.releaseAt({ 58.0f, 80.0f });
    processor.handleUpdateNowIfNeeded();
    EXPECT_FALSE(in.getToggleState());
    in.setToggleState(true, juce::sendNotificationSync);
    processor.handleUpdateNowIfNeeded();
    EXPECT_FALSE(power.getToggleState());
    EXPECT_TRUE(state.getRawParameterValue(ids::reverbOn)->load() >= 0.5f);
}
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The MIX padlock: where it sits, still clicks against moved ones, its drawing, and a locked
// mix kept through factory, user and sibling preset loads and through the host state.

#include "ControlTestSupport.h"
#include "editor/MixLock.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace corvane
{
namespace
{
// The padlock drawn 8 times larger, to read its shape back by pixels.
constexpr float zoom = 8.0f;

// Renders on a cleared, transparent 152 by 168 image, so any alpha read back comes from the
// padlock alone. The transform has to be set before painting, because paintPadlock works in the
// unscaled 19 by 21 units.
juce::Image drawn(bool locked, bool hovered)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(19 * zoom), juce::roundToInt(21 * zoom), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(zoom));
    MixLock::paintPadlock(g, 19.0f, 21.0f, locked, hovered);
    return image;
}

// Takes padlock units and rounds to the nearest enlarged pixel: (9.5, 4.35) reads pixel (76, 35).
juce::Colour at(const juce::Image& image, float x, float y)
{
    return image.getPixelAt(juce::roundToInt(x * zoom), juce::roundToInt(y * zoom));
}
} // namespace

TEST(MixLockGeometry, SitsFourUnitsRightOfTheLastPrintedValue)
{
    // The label's right edge is 1141.76, and 4 more gives 1145.76, which becomes 1145 and not the
    // rounded 1146. Its vertical centre is 570.78, and half the padlock's height above that is
    // 560.28, giving 560.
    EXPECT_EQ(MixLock::boundsBeside({ 1126.45f, 565.19f, 15.31f, 11.18f }), juce::Rectangle<int>(1145, 560, 19, 21));
    EXPECT_TRUE(MixLock::isStillClick({ 3.0f, 4.0f }, { 3.0f, 4.0f }));
    // There is no tolerance: even half a unit of movement makes it something other than a click.
    EXPECT_FALSE(MixLock::isStillClick({ 3.0f, 4.0f }, { 3.0f, 5.0f }));
    EXPECT_FALSE(MixLock::isStillClick({ 3.0f, 4.0f }, { 3.5f, 4.0f }));
}

TEST(MixLockPainting, OpenAmberBrightensOnHoverClosedLightDoesNot)
{
    // Hovering only raises the alpha from 0xb2 to full; the amber itself stays the same.
    EXPECT_EQ(MixLock::colourFor(false, false), juce::Colour(0xb2eba73a));
    EXPECT_EQ(MixLock::colourFor(false, true), juce::Colour(0xffeba73a));
    EXPECT_EQ(MixLock::colourFor(true, false), juce::Colour(0xfffff3cf));
    EXPECT_EQ(MixLock::colourFor(true, true), juce::Colour(0xfffff3cf));

    // Body from (4, 10.75) to (15, 19.25); shackle centred on x 9.5, its top at y 4.35
    // when closed and 1.35 when open; the right leg reaches down to the body only when closed.
    const auto open = drawn(false, false), hovered = drawn(false, true), closed = drawn(true, false);
    EXPECT_EQ(at(closed, 9.5f, 15.0f), juce::Colour(0xfffff3cf));
    // Only alpha is compared here. ARGB images store premultiplied colour, so the red, green and
    // blue of a translucent pixel can come back slightly rounded.
    EXPECT_EQ(at(open, 9.5f, 15.0f).getAlpha(), 0xb2);
    EXPECT_EQ(at(hovered, 9.5f, 15.0f), juce::Colour(0xffeba73a));

    // The closed shackle is drawn opaque and the open one peaks at 0xb2, so the limits 0x80 and
    // 0x60 each ask for just over half of the full strength.
    EXPECT_GT(at(closed, 9.5f, 4.35f).getAlpha(), 0x80) << "closed shackle top";
    EXPECT_EQ(at(closed, 9.5f, 1.35f).getAlpha(), 0) << "nothing above it";
    EXPECT_GT(at(open, 9.5f, 1.35f).getAlpha(), 0x60) << "open shackle lifted by 3";
    // This is almost where the closed shackle's top runs, so it also shows that opening moves the
    // shackle instead of drawing a second one.
    EXPECT_EQ(at(open, 9.5f, 4.5f).getAlpha(), 0) << "the open shackle's inside is empty";
    EXPECT_GT(at(closed, 13.0f, 9.5f).getAlpha(), 0x80) << "closed: right leg down to the body";
    EXPECT_EQ(at(open, 13.0f, 9.0f).getAlpha(), 0) << "open: the right leg is free";
    EXPECT_GT(at(open, 6.0f, 9.0f).getAlpha(), 0x60) << "open: the left leg still holds";
}

//==============================================================================
class MixLockWithLibrary : public testing::PresetFixture
{
protected:
    // The base fixture has to be set up first, because the padlock is built on its library.
    void SetUp() override
    {
        PresetFixture::SetUp();
        padlock = std::make_unique<MixLock>(library(), ids::reverbMix);
        padlock->setBounds(0, 0, 19, 21);
    }

    // Undoes SetUp in reverse, so the padlock is gone before the fixture it was built on is torn
    // down.
    void TearDown() override
    {
        padlock.reset();
        PresetFixture::TearDown();
    }

    // Held by pointer so that it can be created after the base SetUp and destroyed before the base
    // TearDown, which a plain member could not do.
    std::unique_ptr<MixLock> padlock;
};

TEST_F(MixLockWithLibrary, TogglesTheMixInTheLibrarysLockedSet)
{
    EXPECT_FALSE(padlock->isLocked());
    padlock->toggleLock();
    EXPECT_TRUE(padlock->isLocked());
    // The padlock's own answer is not enough: preset loads go through the library, so the lock has
    // to be visible there too.
    EXPECT_TRUE(library().isParameterLocked(ids::reverbMix));
    EXPECT_EQ(padlock->getTitle(), "Lock MIX");
    EXPECT_EQ(padlock->getTooltip(), "Lock MIX between presets");

    // Painted at normal size through the component, where pixel (9, 15) lies inside the padlock's
    // body. This ties the drawing to the library's lock state, not just to the flags passed to
    // paintPadlock.
    const auto locked = testing::paintToImage(*padlock);
    EXPECT_EQ(locked.getPixelAt(9, 15), juce::Colour(0xfffff3cf));
    padlock->toggleLock();
    EXPECT_FALSE(library().isParameterLocked(ids::reverbMix));
    EXPECT_EQ(testing::paintToImage(*padlock).getPixelAt(9, 15).getAlpha(), 0xb2);
}

TEST_F(MixLockWithLibrary, ALockedMixSurvivesFactoryUserAndSiblingPresetsAndTheHostState)
{
    set(ids::reverbMix, 20.0f);
    // Saves the mix at 20 before anything is locked. The sibling file holds 55 and the live value
    // becomes 100, so whichever value is read later shows where it came from.
    ASSERT_TRUE(library().savePreset("Mine").wasOk());
    const auto mine = presetFolder("Reverb").getChildFile("Mine.corvane-preset");
    ASSERT_TRUE(mine.existsAsFile());
    const auto sibling = write(presetFolder("Modulation").getChildFile("Pad.corvane-preset"),
                               presetXml("Corvane Modulation", "Pad", { { "reverbMix", "55" } }));

    set(ids::reverbMix, 100.0f);
    padlock->toggleLock();

    // The factory load is wrapped to return true so that all three share one signature.
    struct Case { const char* what; std::function<bool()> load; };
    const Case cases[] = {
        { "factory", [&] { library().loadFactoryPreset(1); return true; } },
        { "user file", [&] { return library().loadPresetFile(mine); } },
        { "sibling file", [&] { return library().loadPresetFile(sibling); } },
    };
    for (const auto& c : cases)
    {
        // A load that failed would leave the mix at 100 and look like a working lock, so success
        // is required before the value is checked.
        ASSERT_TRUE(c.load()) << c.what;
        EXPECT_FLOAT_EQ(get(ids::reverbMix), 100.0f) << c.what << " keeps the locked mix";
    }

    // Unlocked, the same loads set the mix again.
    padlock->toggleLock();
    library().loadFactoryPreset(1);
    // Confirms that this factory preset does change the mix; otherwise the locked factory case
    // above would prove nothing.
    EXPECT_NE(get(ids::reverbMix), 100.0f);
    ASSERT_TRUE(library().loadPresetFile(sibling));
    EXPECT_FLOAT_EQ(get(ids::reverbMix), 55.0f);
    ASSERT_TRUE(library().loadPresetFile(mine));
    EXPECT_FLOAT_EQ(get(ids::reverbMix), 20.0f);

    // The lock travels with the host state into another instance.
    padlock->toggleLock();
    // The lock is on again by now, so the saved block carries it. The second harness has its own
    // processor and library, and can only learn of the lock from that block.
    juce::MemoryBlock state;
    harness->processor.getStateInformation(state);
    testing::ProcessorHarness other;
    other.processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_TRUE(other.processor.getPresetLibrary().isParameterLocked(ids::reverbMix));
    // A padlock created after the restore must show the lock at once, without being toggled
    // itself.
    MixLock otherPadlock(other.processor.getPresetLibrary(), ids::reverbMix);
    EXPECT_TRUE(otherPadlock.isLocked());
}
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// The faceplate's look-and-feel, typeface and printed legend, drawn into images.

#include "editor/FaceplateLookAndFeel.h"
#include "editor/FaceplateResources.h"

#include <gtest/gtest.h>

namespace corvane
{
namespace
{
TEST(FaceplateTypeface, ComesFromTheCompiledInFont)
{
    const auto typeface = makeFaceplateTypeface();
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "Archivo Narrow");
    // Every user gets its own instance.
    EXPECT_NE(makeFaceplateTypeface().get(), typeface.get());
}

TEST(FontOptions, GivesHeightsInUnitsOrPointsAndTheKerning)
{
    const auto typeface = makeFaceplateTypeface();
    const juce::Font byHeight = compat::FontOptions(typeface).withHeight(15.0f);
    EXPECT_FLOAT_EQ(byHeight.getHeight(), 15.0f);
    EXPECT_EQ(byHeight.getTypefacePtr().get(), typeface.get());
    EXPECT_FLOAT_EQ(byHeight.getExtraKerningFactor(), 0.0f);

    const juce::Font legend = faceplate::legendFont(typeface);
    EXPECT_NEAR(legend.getHeightInPoints(), 12.0f, 1e-4f);
    EXPECT_FLOAT_EQ(legend.getExtraKerningFactor(), 0.28f);
    EXPECT_EQ(legend.getTypefacePtr().get(), typeface.get());
    // Points are smaller than the full height for this font: the two must differ.
    EXPECT_GT(legend.getHeight(), 12.0f);

    const juce::Font plain = compat::FontOptions();
    EXPECT_FLOAT_EQ(plain.getHeight(), 14.0f);
}

TEST(FaceplateLookAndFeel, StylesTheValueBubbleAndTooltips)
{
    const auto typeface = makeFaceplateTypeface();
    FaceplateLookAndFeel lookAndFeel(typeface);
    EXPECT_EQ(lookAndFeel.findColour(juce::BubbleComponent::backgroundColourId).getARGB(), 0xf01c262eu);
    EXPECT_EQ(lookAndFeel.findColour(juce::BubbleComponent::outlineColourId).getARGB(), 0xffeba73au);
    EXPECT_EQ(lookAndFeel.findColour(juce::TooltipWindow::textColourId).getARGB(), 0xffffd48au);

    juce::Slider slider;
    const auto font = lookAndFeel.getSliderPopupFont(slider);
    EXPECT_FLOAT_EQ(font.getHeight(), 15.0f);
    EXPECT_EQ(font.getTypefacePtr().get(), typeface.get());
    EXPECT_EQ(lookAndFeel.getSliderPopupPlacement(slider), juce::BubbleComponent::above);
}

// Counts the pixels close to a colour in columns [x0, x1).
int countNear(const juce::Image& image, juce::Colour colour, int x0, int x1)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = x0; x < std::min(x1, image.getWidth()); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            n += std::abs(c.getRed() - colour.getRed()) + std::abs(c.getGreen() - colour.getGreen())
                         + std::abs(c.getBlue() - colour.getBlue()) < 24 ? 1 : 0;
        }
    return n;
}

TEST(PrintedLegend, PrintsInAmberFromTheLeftAndTakesNoClicks)
{
    PrintedLegend legend("SERIAL CVR00027", makeFaceplateTypeface());
    legend.setBounds(0, 0, 300, 20);
    bool self = true, children = true;
    legend.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);

    juce::Image image(juce::Image::ARGB, 300, 20, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        legend.paintEntireComponent(g, false);
    }
    EXPECT_GT(countNear(image, faceplate::ink, 0, 40), 10);   // the first letters
    EXPECT_EQ(countNear(image, faceplate::ink, 200, 300), 0); // the line ends well before the bounds
    // Vertically centred: ink in the middle rows, none in the top and bottom two.
    juce::Image top = image.getClippedImage({ 0, 0, 300, 2 }), bottom = image.getClippedImage({ 0, 18, 300, 2 });
    EXPECT_EQ(countNear(top, faceplate::ink, 0, 300), 0);
    EXPECT_EQ(countNear(bottom, faceplate::ink, 0, 300), 0);
}
} // namespace
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the committed faceplate artwork against the layout it was made with: sizes, where
// the lit and alternate layers may hold pixels, the lever strips and the knob caps.

#include "editor/FaceplateLayout.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace corvane
{
namespace
{
// Decodes the embedded artwork and compares its pixels with the rectangles of the embedded layout.
// The layout counts in faceplate units: pixelBox scales its rectangles by assetScale into pixels,
// coverage turns a list of them into a mask, and countPixels counts the matches inside one box.
// The lever strips and the knob caps need no layout and are judged by their alpha centroid and by
// pixel differences. An unknown resource name gives an invalid image, which callers can tell with
// isValid().
juce::Image resourceImage(const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource(name, size);
    if (data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

const FaceplateLayout& shippedLayout()
{
    // Parsed on the first call and kept for the rest of the run, so references into its knobs stay
    // valid across tests.
    static const auto layout = FaceplateLayout::parse(
        juce::String::fromUTF8(BinaryData::layout_json, BinaryData::layout_jsonSize));
    return layout;
}

// The artwork pixels a rectangle in faceplate units touches, as the knob cuts them.
juce::Rectangle<int> pixelBox(juce::Rectangle<float> r, float scale)
{
    // Rounds outwards, so a pixel the rectangle only partly covers belongs to the box: at scale 2
    // an x range of 10.3 to 12.1 becomes 20.6 to 24.2, which gives pixels 20 to 24, a width of 5.
    const int x0 = static_cast<int>(std::floor(r.getX() * scale)), y0 = static_cast<int>(std::floor(r.getY() * scale));
    const int x1 = static_cast<int>(std::ceil(r.getRight() * scale)), y1 = static_cast<int>(std::ceil(r.getBottom() * scale));
    return { x0, y0, x1 - x0, y1 - y0 };
}

// A mask of the image's pixels, true inside any of the boxes.
std::vector<bool> coverage(const juce::Image& image, const std::vector<juce::Rectangle<int>>& boxes)
{
    // Row by row, so pixel (x, y) sits at y * width + x; the tests index the mask with the same
    // formula.
    std::vector<bool> inside(static_cast<size_t>(image.getWidth() * image.getHeight()), false);
    for (const auto& b : boxes)
    {
        // Clipping to the image keeps the index within the mask when a box reaches past an edge.
        // Overlapping boxes do no harm, since a pixel is merely set to true again.
        const auto c = b.getIntersection(image.getBounds());
        for (int y = c.getY(); y < c.getBottom(); ++y)
            for (int x = c.getX(); x < c.getRight(); ++x)
                inside[static_cast<size_t>(y * image.getWidth() + x)] = true;
    }
    return inside;
}

int countPixels(const juce::Image& image, juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& test)
{
    int n = 0;
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    // A box that misses the image clips to nothing and counts 0, so a "greater than" check on it
    // fails while an "equals 0" check passes.
    const auto c = area.getIntersection(image.getBounds());
    for (int y = c.getY(); y < c.getBottom(); ++y)
        for (int x = c.getX(); x < c.getRight(); ++x)
            n += test(bits.getPixelColour(x, y)) ? 1 : 0;
    return n;
}

bool litInk(juce::Colour c)
{
    // Blue is left out, so an opaque (255, 160, 0) counts as lit just as white does. The alpha
    // limit drops the faint pixels at the edges of the glyphs.
    return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 150;
}

TEST(Artwork, EveryImageHasItsExactSize)
{
    struct Case
    {
        const char* name;
        int width, height;
    };
    // The lever strips are 6000 by 240, which is 25 square frames of 240 side by side. The caps
    // are square, which the quarter-turn comparison of their alpha relies on.
    const Case cases[] = {
        { "panel_bg_jpg", 3200, 1440 },        { "panel_lit_png", 3200, 1440 },     { "panel_alt_png", 3200, 1440 },
        { "panel_lit_alt_png", 3200, 1440 },   { "panel_alt2_png", 3200, 1440 },    { "panel_lit_alt2_png", 3200, 1440 },
        { "cap_red_png", 260, 260 },           { "cap_dark_png", 258, 258 },        { "cap_blue_png", 258, 258 },
        { "cap_knurl_png", 174, 174 },         { "cap_light_png", 150, 150 },       { "toggle_vertical_png", 6000, 240 },
        { "toggle_horizontal_png", 6000, 240 },
    };
    for (const auto& c : cases)
    {
        const auto image = resourceImage(c.name);
        ASSERT_TRUE(image.isValid()) << c.name;
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
    }
}

// Lit layer i (0 primary, 1 and 2 the alternates) and the labels it lights.
std::vector<juce::Rectangle<float>> litLabels(int layer)
{
    std::vector<juce::Rectangle<float>> labels;
    for (const auto& knob : shippedLayout().knobs)
    {
        // Layer 0 has to be split off first, because the alternates are indexed by layer - 1.
        // Empty rectangles are copied along with the rest, and callers sort them out themselves.
        if (layer == 0)
            labels.insert(labels.end(), knob.labels.begin(), knob.labels.end());
        else if (knob.alternates[static_cast<size_t>(layer - 1)].present)
        {
            const auto& alt = knob.alternates[static_cast<size_t>(layer - 1)].labels;
            labels.insert(labels.end(), alt.begin(), alt.end());
        }
    }
    return labels;
}

TEST(Artwork, LitLayersHoldLitValuesOnlyInsideTheirLabels)
{
    const char* names[] = { "panel_lit_png", "panel_lit_alt_png", "panel_lit_alt2_png" };
    const auto scale = shippedLayout().assetScale;
    for (int layer = 0; layer < 3; ++layer)
    {
        SCOPED_TRACE(names[layer]);
        const auto image = resourceImage(names[layer]);
        ASSERT_TRUE(image.isValid());
        const auto labels = litLabels(layer);
        // With no labels the ink check further down would loop over nothing and pass.
        ASSERT_FALSE(labels.empty());

        std::vector<juce::Rectangle<int>> allowed;
        // The margin is added in faceplate units before scaling. A label of zero width and height
        // grows to a 4 by 4 box around its position, so the tick drawn at an unnamed step is not
        // counted as stray.
        for (const auto& label : labels)
            allowed.push_back(pixelBox(label.expanded(2.0f), scale));
        const auto inside = coverage(image, allowed);
        const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
        int stray = 0;
        // Even an alpha of 1 outside the mask counts as stray; the litInk limits play no part
        // here.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! inside[static_cast<size_t>(y * image.getWidth() + x)] && bits.getPixelColour(x, y).getAlpha() != 0)
                    ++stray;
        EXPECT_EQ(stray, 0) << "pixels outside every label rectangle grown by 2";

        for (const auto& label : labels)
        {
            // An empty rectangle has no area to count ink in; those of the third layer are covered
            // by UnnamedSizeStepsAreLitTicks.
            if (label.isEmpty())
                continue;
            EXPECT_GT(countPixels(image, pixelBox(label, scale), litInk), 4) << "no lit ink at " << label.toString();
        }
    }
}

TEST(Artwork, UnnamedSizeStepsAreLitTicks)
{
    const auto image = resourceImage("panel_lit_alt2_png");
    // alternates[1] belongs to panel_lit_alt2_png, the same pairing litLabels makes for layer 2.
    const auto& knob = *std::find_if(shippedLayout().knobs.begin(), shippedLayout().knobs.end(),
                                     [](const auto& k) { return k.param == "reverbDrip"; });
    int unnamed = 0;
    for (const auto& label : knob.alternates[1].labels)
    {
        if (! label.isEmpty())
            continue;
        ++unnamed;
        // An empty label still has a position, so the tick is looked for in a box of 4 by 4 units
        // centred on it.
        const auto area = juce::Rectangle<float>(4.0f, 4.0f).withCentre(label.getPosition());
        EXPECT_GT(countPixels(image, pixelBox(area, shippedLayout().assetScale), litInk), 2) << label.toString();
    }
    // The exact count also makes the test fail if the layout has no empty labels left, when the
    // loop would have checked nothing.
    EXPECT_EQ(unnamed, 2);
}

TEST(Artwork, AlternateArtChangesTheFaceplateOnlyInsideItsPatchesAndCoversThem)
{
    const auto background = resourceImage("panel_bg_jpg");
    const auto scale = shippedLayout().assetScale;
    const char* names[] = { "panel_alt_png", "panel_alt2_png" };
    // The index picks both the image and the knob's alternate, so names[] must keep the order of
    // the alternates array.
    for (size_t index = 0; index < 2; ++index)
    {
        SCOPED_TRACE(names[index]);
        const auto image = resourceImage(names[index]);
        ASSERT_TRUE(image.isValid());
        std::vector<juce::Rectangle<int>> patches;
        for (const auto& knob : shippedLayout().knobs)
            if (knob.alternates[index].present)
                for (const auto& p : knob.alternates[index].patches)
                    patches.push_back(pixelBox(p, scale));
        ASSERT_FALSE(patches.empty());

        const auto inside = coverage(image, patches);
        const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData bg(background, juce::Image::BitmapData::readOnly);
        int outsideChanged = 0, insideDifferent = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = bits.getPixelColour(x, y);
                if (! inside[static_cast<size_t>(y * image.getWidth() + x)])
                {
                    const auto b = bg.getPixelColour(x, y);
                    // The background is a JPEG, so equal art may differ slightly in value. The
                    // three channel differences are summed: 8 + 8 + 7 = 23 still counts as the
                    // same, 8 + 8 + 8 = 24 as changed. Fully transparent pixels pass whatever
                    // their colour.
                    const bool same = std::abs(c.getRed() - b.getRed()) + std::abs(c.getGreen() - b.getGreen())
                                          + std::abs(c.getBlue() - b.getBlue()) < 24;
                    outsideChanged += c.getAlpha() != 0 && ! same ? 1 : 0;
                }
                else
                {
                    const auto b = bg.getPixelColour(x, y);
                    // Red alone is compared, with a limit far above the 24 allowed outside. More
                    // than 500 such pixels are needed over all patches together, not in each one.
                    insideDifferent += std::abs(c.getRed() - b.getRed()) > 60 ? 1 : 0;
                }
            }
        EXPECT_EQ(outsideChanged, 0);
        EXPECT_GT(insideDifferent, 500) << "the alternate art shows other printing than the background";
        // One translucent pixel in a patch is enough to fail, since the printing underneath would
        // show through it.
        for (const auto& p : patches)
            EXPECT_EQ(countPixels(image, p, [](juce::Colour c) { return c.getAlpha() != 255; }), 0)
                << "patch not opaque: " << p.toString();
    }
}

// Alpha-weighted centre of a region of an image.
juce::Point<double> alphaCentroid(const juce::Image& image, juce::Rectangle<int> area)
{
    // Unlike countPixels this does not clip, so the area must lie within the image. The result is
    // relative to the area's top-left corner.
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    double sum = 0, sx = 0, sy = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const double a = bits.getPixelColour(x, y).getAlpha();
            sum += a;
            // The half pixel measures from pixel centres, so an evenly opaque image 260 wide has
            // its centre at exactly 130.
            sx += a * (x + 0.5 - area.getX());
            sy += a * (y + 0.5 - area.getY());
        }
    // A fully transparent area has no weight to divide by and gives (0, 0).
    return sum > 0 ? juce::Point<double>(sx / sum, sy / sum) : juce::Point<double>();
}

TEST(Artwork, LeverStripsHoldTwentyFiveDistinctFramesMovingOneWay)
{
    for (const bool vertical : { true, false })
    {
        const auto strip = resourceImage(vertical ? "toggle_vertical_png" : "toggle_horizontal_png");
        ASSERT_TRUE(strip.isValid());
        const int f = strip.getHeight();
        // Frames are square, so the height gives the frame size: 25 * 240 = 6000.
        ASSERT_EQ(strip.getWidth(), 25 * f);
        // While the lever points at the camera its outline hides inside the nut's, so the
        // outline's centre may rest for a few frames, but never moves back.
        double previous = -1.0, first = 0.0;
        // Stays invalid until the first frame has been stored, so frame 0 is compared with
        // nothing.
        juce::Image last;
        for (int i = 0; i < 25; ++i)
        {
            SCOPED_TRACE((vertical ? "vertical frame " : "horizontal frame ") + std::to_string(i));
            // getClippedImage shares the strip's pixels; the copy gives each frame its own,
            // starting at (0, 0).
            const auto frame = strip.getClippedImage({ i * f, 0, f, f }).createCopy();
            // Up, or left, is where the lever starts; the centroid travels down, or right.
            const auto c = alphaCentroid(frame, frame.getBounds());
            const double along = vertical ? c.y : c.x;
            // The start value of -1 lets frame 0 pass. After that 0.01 pixel absorbs rounding,
            // while a real step back fails.
            EXPECT_GE(along, previous - 0.01);
            if (i == 0)
                first = along;
            previous = along;
            if (last.isValid())
            {
                int differing = 0;
                const juce::Image::BitmapData a(frame, juce::Image::BitmapData::readOnly), b(last, juce::Image::BitmapData::readOnly);
                for (int y = 0; y < f; ++y)
                    for (int x = 0; x < f; ++x)
                        differing += a.getPixelColour(x, y) != b.getPixelColour(x, y) ? 1 : 0;
                // Catches a frame repeated in the strip, which the centroid check alone would
                // accept because it allows the centre to rest.
                EXPECT_GT(differing, 20);
            }
            last = frame;
        }
        // previous now holds frame 24, so this is the whole travel in pixels of a 240-pixel frame.
        EXPECT_GT(previous - first, 20.0) << "the lever travels from one end to the other";
    }
}

TEST(Artwork, CapsAreCentredAndRoundSoTheyCanTurn)
{
    for (const char* name : { "cap_red_png", "cap_dark_png", "cap_blue_png", "cap_knurl_png" })
    {
        SCOPED_TRACE(name);
        const auto cap = resourceImage(name);
        ASSERT_TRUE(cap.isValid());
        const auto c = alphaCentroid(cap, cap.getBounds());
        // The limit is one pixel either way, around 130 for the red cap and 87 for the knurled
        // one. A cap further off would wobble when turned.
        EXPECT_NEAR(c.x, cap.getWidth() / 2.0, 1.0);
        EXPECT_NEAR(c.y, cap.getHeight() / 2.0, 1.0);

        // Alpha turned by a quarter and a half against itself.
        const juce::Image::BitmapData bits(cap, juce::Image::BitmapData::readOnly);
        const int n = cap.getWidth();
        double diff = 0, total = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const double a = bits.getPixelColour(x, y).getAlpha();
                // With n = 260, pixel (10, 20) is compared with (239, 10) for the quarter turn and
                // with (249, 239) for the half turn.
                const double quarter = bits.getPixelColour(n - 1 - y, x).getAlpha();
                const double half = bits.getPixelColour(n - 1 - x, n - 1 - y).getAlpha();
                diff += std::abs(a - quarter) + std::abs(a - half);
                // Each pixel enters diff twice, once per turn, so its alpha is counted twice here
                // too. The ratio is then the mean relative difference, held under 2 %.
                total += 2 * a;
            }
        EXPECT_LT(diff / total, 0.02);
    }
}
} // namespace
} // namespace corvane

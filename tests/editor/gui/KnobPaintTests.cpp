// SPDX-License-Identifier: GPL-3.0-or-later
// The faceplate knob's painting, read back from snapshots of a window: the cap's pointer
// angle, the lit value, the alternate artwork over the primary printing. With the variable
// CORVANE_SNAPSHOT_DIR set, the snapshots are also written there as PNG files to look at.

#include "KnobBench.h"
#include "editor/FaceplateLookAndFeel.h"

#include <cmath>

namespace corvane::testing
{
namespace
{
// Checks what the knob draws by counting and locating coloured pixels in snapshots. A test sets a
// parameter, takes a snapshot of the knob's area, converts faceplate positions to its pixels with
// inSnapshot and looks there for the known TestArt colours, or compares two snapshots where the
// shipped artwork has no known colours. The scale is pixels per faceplate unit, and snapshots read
// through inSnapshot must be taken at this same scale or the positions will be wrong.
constexpr float snapshotScale = 2.0f;

bool near(juce::Colour c, juce::uint32 argb, int tolerance = 60)
{
    // Adds up the red, green and blue differences and ignores alpha. The default of 60 allows for
    // blended edges and still separates the bright test colours, but not dark ones: the panel
    // 30302c and the cap body 202020 are only 44 apart.
    const juce::Colour e(argb);
    return std::abs(c.getRed() - e.getRed()) + std::abs(c.getGreen() - e.getGreen()) + std::abs(c.getBlue() - e.getBlue()) < tolerance;
}

bool whitish(juce::Colour c)
{
    // All three channels must be bright, so the lit colour and both alternate colours fail, each
    // having a channel at 0.
    return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150;
}

// A faceplate rectangle in the pixels of a knob's snapshot.
juce::Rectangle<int> inSnapshot(FaceplateKnob& knob, juce::Rectangle<float> r)
{
    // A snapshot starts at the knob's top left corner, so that is taken off before scaling. The
    // result grows outwards to whole pixels, so partly covered edges count: 10.3 to 20.2 units
    // become 20.6 to 40.4, then pixels 20 to 41.
    return ((r - knob.getPosition().toFloat()) * snapshotScale).getSmallestIntegerContainer();
}

juce::Point<float> inSnapshot(FaceplateKnob& knob, juce::Point<float> p)
{
    // Keeps the fraction, which the angle measurement needs; a caller that reads a pixel rounds it
    // itself.
    return (p - knob.getPosition().toFloat()) * snapshotScale;
}

int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour)
{
    int n = 0;
    // A label or patch may reach beyond the knob's bounds, so only the part inside the image is
    // read. An area wholly outside counts 0.
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            n += near(image.getPixelAt(x, y), colour) ? 1 : 0;
    return n;
}

// Angle (degrees clockwise from up) of the green pointer pixels' centroid around a point.
double measuredPointerDegrees(const juce::Image& image, juce::Point<float> centre, int& pixels)
{
    // Plain sums are enough, since the angle depends only on their ratio. With no green pixels the
    // result is a meaningless 180, so callers must check the pixel count first.
    double sx = 0.0, sy = 0.0;
    pixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near(image.getPixelAt(x, y), TestArt::pointer, 120))
            {
                // Half a pixel is added to measure from pixel centres; without it the centroid
                // would lean up and to the left.
                sx += x + 0.5 - centre.x;
                sy += y + 0.5 - centre.y;
                ++pixels;
            }
    // Image y grows downwards, so it is negated: straight up gives 0, right gives 90 and left
    // gives -90.
    return std::atan2(sx, -sy) * 180.0 / juce::MathConstants<double>::pi;
}

// Which printed values of a scale show the lit colour.
std::vector<int> litLabels(FaceplateKnob& knob, const juce::Image& shot, const std::vector<juce::Rectangle<float>>& labels)
{
    std::vector<int> lit;
    // Grown by 1 unit, as TestArt::litLayer does when it paints the boxes, so that an empty tick
    // becomes 2 by 2 units and can be found. One matching pixel is enough to call a value lit.
    for (size_t i = 0; i < labels.size(); ++i)
        if (countPixels(shot, inSnapshot(knob, labels[i].expanded(1.0f)), TestArt::lit) > 0)
            lit.push_back(static_cast<int>(i));
    return lit;
}

TEST(KnobPainting, ThePointerShowsThePositionAndTheValueAtItIsLit)
{
    struct Case
    {
        float mix;
        double degrees;
        int litLabel;
    };
    // The pointer sweeps 270 degrees from -135, so 37 gives -135 + 0.37 x 270 = -35.1. The nearest
    // printed value is lit: 37 is 12 from 25 but 13 from 50, so label 1.
    const Case cases[] = { { 0.0f, -135.0, 0 }, { 50.0f, 0.0, 2 }, { 100.0f, 135.0, 4 }, { 37.0f, -35.1, 1 } };
    KnobBench bench { "reverbMix" };
    auto& knob = bench.knob("reverbMix");
    for (const auto& c : cases)
    {
        // Tests run on the JUCE message thread, where the attachment moves the slider before this
        // returns, so no pumping is needed before the snapshot.
        bench.set("reverbMix", c.mix);
        const auto shot = bench.snapshot("reverbMix", snapshotScale);
        keepForLooking(shot, "mix-" + juce::String(juce::roundToInt(c.mix)));
        int pixels = 0;
        const double degrees = measuredPointerDegrees(shot, inSnapshot(knob, KnobBench::centreOf("reverbMix")), pixels);
        EXPECT_GT(pixels, 100) << c.mix;
        EXPECT_NEAR(degrees, c.degrees, 2.0) << "mix " << c.mix;
        // Comparing the whole list also fails when a second value stays lit.
        EXPECT_EQ(litLabels(knob, shot, knobSpecFor("reverbMix").labels), std::vector<int> { c.litLabel }) << "mix " << c.mix;
    }
}

TEST(KnobPainting, AlternatesPatchOverThePrimaryPrintingAndLightTheirOwnValues)
{
    struct Case
    {
        const char* knob;
        int alternate;
        const char* param;
        float value;
        int litLabel;
    };
    // The lit label is an index into the active scale's own labels. Room size is marked every 2.5,
    // so 7.5 is index 3.
    const Case cases[] = {
        { "reverbDrip", 0, "reverbDrip", 10.0f, 5 },
        { "reverbDrip", 1, "reverbDensity", 4.0f, 2 },
        { "reverbDrip", 2, "roomSize", 7.5f, 3 },     // the tick between BOOTH and ROOM
        { "reverbDecay", 0, "reverbDecay", 0.0f, 0 },
        { "reverbDecay", 1, "hallDecay", 3.0f, 3 },
        { "reverbDecay", 2, "roomDecay", 5.0f, 5 },
    };
    for (const auto& c : cases)
    {
        KnobBench bench { c.knob };
        auto& knob = bench.knob(c.knob);
        // The bench starts on the primary scale, so alternate 0 needs no change of target.
        if (c.alternate > 0)
            bench.retarget(c.knob, c.alternate, c.param);
        bench.set(c.param, c.value);
        const auto shot = bench.snapshot(c.knob, snapshotScale);
        const auto name = juce::String(c.knob) + "-alternate" + juce::String(c.alternate);
        keepForLooking(shot, name);

        const auto& spec = knobSpecFor(c.knob);
        const auto& labels = c.alternate == 0 ? spec.labels : spec.alternates[static_cast<size_t>(c.alternate - 1)].labels;
        EXPECT_EQ(litLabels(knob, shot, labels), std::vector<int> { c.litLabel }) << name;

        const juce::uint32 art = c.alternate == 1 ? TestArt::alt1 : TestArt::alt2;
        int artPixels = 0;
        // Searches the patches of both alternates and counts a pixel again where patches overlap,
        // so the total is only a measure of presence, not an area.
        for (const auto& alt : spec.alternates)
            for (const auto& patch : alt.patches)
                artPixels += countPixels(shot, inSnapshot(knob, patch), art);
        if (c.alternate == 0)
            EXPECT_EQ(artPixels, 0) << name;
        else
            EXPECT_GT(artPixels, 1000) << name;

        // The primary printing: visible on the primary scale, hidden under an alternate.
        for (size_t i = 0; i < spec.labels.size(); ++i)
        {
            const auto at = inSnapshot(knob, spec.labels[i].getCentre()).toInt();
            const auto colour = shot.getPixelAt(at.x, at.y);
            // One primary value is lit and so shows the lit colour in place of white.
            if (c.alternate == 0)
                EXPECT_TRUE(whitish(colour) || near(colour, TestArt::lit)) << name << " label " << i;
            else
                EXPECT_FALSE(whitish(colour)) << name << " primary label " << i << " shows through";
        }
    }
}

// Pixels of an area that differ clearly between two snapshots of the same size.
int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    // Clipped to the first image only, which is why both must have the same size.
    const auto clipped = area.getIntersection(a.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            // The threshold of 30 on the summed channel differences ignores slight changes in
            // shade.
            n += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) + std::abs(p.getBlue() - q.getBlue()) > 30 ? 1 : 0;
        }
    return n;
}

TEST(KnobLook, TheShippedArtworkTurnsLightsAndPatches)
{
    {
        const auto& labels = knobSpecFor("reverbMix").labels;
        KnobBench shipped { { "reverbMix" }, Artwork::shipped };
        auto& knob = shipped.knob("reverbMix");
        std::vector<juce::Image> shots;
        for (float mix : { 0.0f, 50.0f, 100.0f })
        {
            shipped.set("reverbMix", mix);
            shots.push_back(shipped.snapshot("reverbMix", snapshotScale));
            keepForLooking(shots.back(), "shipped-mix-" + juce::String(juce::roundToInt(mix)));
        }
        // 60 units around the centre make a 120 pixel square on the cap, where the turning pointer
        // must change more than 200 pixels.
        const auto disc = inSnapshot(knob, juce::Rectangle<float>(60.0f, 60.0f).withCentre(KnobBench::centreOf("reverbMix")));
        EXPECT_GT(differingPixels(shots[0], shots[1], disc), 200) << "the cap turns";
        // The lit value moves with the knob: "0" lit at 0 and not at 50, "50" the other way.
        EXPECT_GT(differingPixels(shots[0], shots[1], inSnapshot(knob, labels[0])), 20);
        EXPECT_GT(differingPixels(shots[0], shots[1], inSnapshot(knob, labels[2])), 20);
        // "100" is lit in neither snapshot, so not one clearly different pixel is allowed there.
        EXPECT_EQ(differingPixels(shots[0], shots[1], inSnapshot(knob, labels[4])), 0);
    }

    for (const char* param : { "reverbDrip", "reverbDecay" })
    {
        KnobBench bench { { param }, Artwork::shipped };
        const auto& spec = knobSpecFor(param);
        // The primary parameter comes first, so one index serves as alternate number, parameter
        // and snapshot.
        const juce::String alternates[] = { param, spec.alternates[0].param, spec.alternates[1].param };
        std::vector<juce::Image> shots;
        for (int i = 0; i < 3; ++i)
        {
            if (i > 0)
                bench.retarget(param, i, alternates[i]);
            shots.push_back(bench.snapshot(param, snapshotScale));
            keepForLooking(shots.back(), "shipped-" + juce::String(param) + "-alternate" + juce::String(i));
        }
        // Each alternate prints something else in its patches than the primary scale.
        auto& knob = bench.knob(param);
        for (int i = 1; i < 3; ++i)
        {
            int changed = 0;
            // Only the patches are compared, so a change elsewhere, such as the cap turning to
            // another default, does not count.
            for (const auto& patch : spec.alternates[static_cast<size_t>(i - 1)].patches)
                changed += differingPixels(shots[0], shots[static_cast<size_t>(i)], inSnapshot(knob, patch));
            EXPECT_GT(changed, 500) << param << " alternate " << i;
        }
    }

    // This block checks nothing and is skipped unless the pictures are wanted.
    if (juce::SystemStats::getEnvironmentVariable("CORVANE_SNAPSHOT_DIR", {}).isNotEmpty())
    {
        // The whole faceplate with every knob at its default, to look at.
        KnobBench all { { "springLowCut", "reverbHighCut", "reverbDwell", "reverbTone", "reverbDrip", "reverbType", "reverbModSpeed",
                          "reverbMod", "platePreDelay", "reverbDuck", "reverbDecay", "reverbMix", "reverbWidth", "outputGain" },
                        Artwork::shipped };
        keepForLooking(all.faceplate.createComponentSnapshot(all.faceplate.getLocalBounds()), "shipped-faceplate");
    }
}

TEST(KnobPainting, AKnobWithoutImagesDrawsNothingButDoesNotFail)
{
    const auto& spec = knobSpecFor("reverbWidth");
    LayoutHost host;
    // The empty images are invalid juce::Image objects, and the knob has no parent or window; the
    // snapshot paints it straight into memory.
    FaceplateKnob knob(spec, host.state.getParameter(spec.param), {}, {}, {}, 2.0f);
    const auto shot = knob.createComponentSnapshot(knob.getLocalBounds());
    int drawn = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            drawn += shot.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_EQ(drawn, 0);
}
} // namespace
} // namespace corvane::testing

namespace corvane::testing
{
namespace
{
TEST(KnobPainting, TheValueBubbleSitsAboveTheKnobInSlateWithAnAmberOutline)
{
    // Declared before the bench so that it outlives the components using it, even when the
    // assertion below returns early and skips the reset at the end.
    FaceplateLookAndFeel lookAndFeel(makeFaceplateTypeface());
    KnobBench bench { { "reverbMix" }, Artwork::shipped };
    bench.faceplate.setLookAndFeel(&lookAndFeel);
    auto& knob = bench.knob("reverbMix");
    // With the faceplate as parent, the bubble is a child component: its bounds are in faceplate
    // units, comparable with the knob's centre, and it appears in the faceplate's snapshot.
    knob.setPopupDisplayEnabled(true, true, &bench.faceplate, 1500);

    const auto centre = KnobBench::centreOf("reverbMix");
    // JUCE asks the system where the pointer is before it shows a hover bubble: move the
    // real pointer there.
    juce::Desktop::setMousePosition(bench.faceplate.localPointToGlobal(centre.translated(5.0f, 5.0f)).roundToInt());
    KnobBench::pump(100);
    // The first move stopped 5 units off, so this one is a real movement even if the pointer was
    // already on the centre.
    juce::Desktop::setMousePosition(bench.faceplate.localPointToGlobal(centre).roundToInt());
    // The pointer's arrival reaches the window through the X server: on a loaded machine it
    // can take longer than one short pump.
    auto* bubble = knob.getCurrentPopupDisplay();
    // Stops as soon as the bubble exists and gives up after 30 more pumps.
    for (int wait = 0; wait < 30 && bubble == nullptr; ++wait)
    {
        KnobBench::pump(100);
        bubble = knob.getCurrentPopupDisplay();
    }
    // Must be an assertion that ends the test, since the pointer is used on the next line.
    ASSERT_NE(bubble, nullptr) << "hovering shows the bubble";
    const auto area = bubble->getBounds();
    // y grows downwards, so a smaller bottom edge means the bubble ends above the centre.
    EXPECT_LT(area.getBottom(), centre.y) << area.toString();
    EXPECT_NEAR(area.getCentreX(), centre.x, 2.0f) << area.toString();

    const auto shot = bench.faceplate.createComponentSnapshot(area, true, 1.0f);
    keepForLooking(shot, "value-bubble");
    // At scale 1 a pixel is a unit, so the limits follow the bubble's size: 40 by 24 would need
    // over 120 background pixels and over 40 outline pixels.
    EXPECT_GT(countPixels(shot, shot.getBounds(), faceplate::bubbleBackground.getARGB()), area.getWidth() * area.getHeight() / 8);
    EXPECT_GT(countPixels(shot, shot.getBounds(), faceplate::bubbleOutline.getARGB()), area.getWidth());

    // Detaches the look before it is destroyed; JUCE requires that no component still uses it
    // then.
    bench.faceplate.setLookAndFeel(nullptr);
}
} // namespace
} // namespace corvane::testing

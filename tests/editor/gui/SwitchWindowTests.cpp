// SPDX-License-Identifier: GPL-3.0-or-later
// The POWER lever, the IN button and the MIX padlock in a window on the shipped faceplate photograph, driven
// through the window's peer as the platform drives them: the real mouse path, the timer's
// animation, the processor linking the two, and the pictures of each state. With
// CORVANE_SNAPSHOT_DIR set, the pictures are written there to look at.

#include "WindowTestSupport.h"
#include "common/GestureCounter.h"
#include "core/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "editor/ChromeSwitch.h"
#include "editor/FaceplateLayout.h"
#include "editor/InButton.h"
#include "editor/MixLock.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace corvane::testing
{
namespace
{
const FaceplateLayout& layout()
{
    static const auto parsed = FaceplateLayout::parse(juce::String::fromUTF8(BinaryData::layout_json, BinaryData::layout_jsonSize));
    return parsed;
}

// The faceplate photograph at one pixel per unit.
class PhotoFaceplate : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff140d10));
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(juce::ImageCache::getFromMemory(BinaryData::panel_bg_jpg, BinaryData::panel_bg_jpgSize), getLocalBounds().toFloat());
    }
};

// A window with the faceplate and its lever, button and padlock placed and attached as the editor
// places and attaches them.
class SwitchBench : public PeerPointer
{
public:
    SwitchBench() : PeerPointer(faceplate)
    {
        faceplate.setSize(juce::roundToInt(layout().width), juce::roundToInt(layout().height));
        auto& state = processor.getParameterState();

        const auto& buttonSpec = layout().buttons.front();
        in.setBounds(buttonSpec.rect.expanded(26.0f).getSmallestIntegerContainer());
        in.setFace(buttonSpec.rect - in.getPosition().toFloat());
        faceplate.addAndMakeVisible(in);
        inAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, buttonSpec.param, in);

        const auto& switchSpec = layout().switches.front();
        power.setBounds(switchSpec.slot.expanded(40.0f).getSmallestIntegerContainer());
        power.setSlot(switchSpec.slot - power.getPosition().toFloat());
        power.setStrip(juce::ImageCache::getFromMemory(BinaryData::toggle_vertical_png, BinaryData::toggle_vertical_pngSize));
        faceplate.addAndMakeVisible(power);
        powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, switchSpec.param, power);
        power.snapPosition();

        for (const auto& knob : layout().knobs)
            if (knob.param == ids::reverbMix)
                padlock.setBounds(MixLock::boundsBeside(knob.labels.back()));
        faceplate.addAndMakeVisible(padlock);

        faceplate.addToDesktop(0);
        faceplate.setTopLeftPosition(10, 10);
        faceplate.setVisible(true);
        pump(100);
    }

    ~SwitchBench()
    {
        inAttachment.reset();
        powerAttachment.reset();
        faceplate.removeFromDesktop();
    }

    bool value(const char* id) { return processor.getParameterState().getRawParameterValue(id)->load() >= 0.5f; }
    juce::RangedAudioParameter& parameter(const char* id) { return *processor.getParameterState().getParameter(id); }

    // Faceplate points of the lever's slot centre and the button's face centre.
    static juce::Point<float> leverCentre() { return layout().switches.front().slot.getCentre(); }
    static juce::Point<float> buttonCentre() { return layout().buttons.front().rect.getCentre(); }

    juce::Image shot(juce::Component& c) { return faceplate.createComponentSnapshot(c.getBounds(), true, 1.0f); }

    CorvaneEffectsAudioProcessor processor;
    PhotoFaceplate faceplate;
    InButton in;
    ChromeSwitch power;
    MixLock padlock { processor.getPresetLibrary(), ids::reverbMix };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> inAttachment, powerAttachment;
};

// How far a snapshot departs from the bare faceplate: the mean of |R|+|G|+|B| differences
// over an area of the snapshot.
double difference(const juce::Image& withLever, const juce::Image& bare, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++n)
        {
            const auto a = withLever.getPixelAt(x, y), b = bare.getPixelAt(x, y);
            sum += std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue());
        }
    return n > 0 ? sum / n : 0.0;
}

double differenceAt(const juce::Image& withLever, const juce::Image& bare, juce::Point<float> p)
{
    return difference(withLever, bare, juce::Rectangle<int>(5, 5).withCentre(p.toInt()));
}

// Pumps events until the lever rests at `target`, for at most a second.
void settle(ChromeSwitch& lever, float target)
{
    for (int i = 0; i < 50 && lever.getLeverPosition() != target; ++i)
        PeerPointer::pump(20);
}
} // namespace

TEST(SwitchWindow, ClicksAndDragsOnTheLeverThroughTheMousePathLinkIn)
{
    SwitchBench bench;
    const auto centre = SwitchBench::leverCentre();
    struct Case { float travel; bool before, after; const char* what; };
    const Case cases[] = {
        { 0.0f, false, true, "a click turns POWER off (bypass on)" },
        { 3.0f, true, false, "a 3-unit drag is a click" },
        { 5.0f, false, true, "5 units down turns it on, no toggle on release" },
        { 5.0f, true, true, "5 units down when on leaves it on" },
        { -8.0f, true, false, "8 units up turns it off" },
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(bench.value(ids::masterBypass), c.before) << c.what;
        GestureCounter gestures(bench.parameter(ids::masterBypass));
        if (c.travel == 0.0f)
            bench.click(centre);
        else
            bench.drag(centre, centre.translated(0.0f, c.travel));
        PeerPointer::pump(50);
        settle(bench.power, c.after ? 1.0f : -1.0f);

        EXPECT_EQ(bench.value(ids::masterBypass), c.after) << c.what;
        EXPECT_EQ(bench.value(ids::reverbOn), ! c.after) << c.what << ": IN follows POWER";
        EXPECT_EQ(bench.in.getToggleState(), ! c.after) << c.what;
        EXPECT_EQ(gestures.begins, c.before != c.after ? 1 : 0) << c.what;
        EXPECT_EQ(gestures.ends, gestures.begins) << c.what;
        EXPECT_LE(gestures.maxOpen, 1) << c.what;
        EXPECT_EQ(bench.power.getLeverPosition(), c.after ? 1.0f : -1.0f) << c.what << ": the timer finished the throw";
    }

    // A press beside the hit area does nothing.
    bench.click(centre.translated(31.0f, 0.0f));
    PeerPointer::pump(50);
    EXPECT_FALSE(bench.value(ids::masterBypass));
}

TEST(SwitchWindow, TheInButtonClicksAsAToggleAndPowerFollows)
{
    SwitchBench bench;
    GestureCounter gestures(bench.parameter(ids::reverbOn));
    bench.click(SwitchBench::buttonCentre());
    PeerPointer::pump(120);
    EXPECT_FALSE(bench.value(ids::reverbOn));
    EXPECT_TRUE(bench.value(ids::masterBypass));
    EXPECT_TRUE(bench.power.getToggleState());
    settle(bench.power, 1.0f);
    EXPECT_EQ(bench.power.getLeverPosition(), 1.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    bench.click(SwitchBench::buttonCentre().translated(22.0f, 0.0f)); // 2 units beyond the face: still the button
    PeerPointer::pump(120);
    EXPECT_TRUE(bench.value(ids::reverbOn));
    EXPECT_FALSE(bench.value(ids::masterBypass));

    bench.click(SwitchBench::buttonCentre().translated(24.0f, 0.0f)); // 4 units beyond: missed
    PeerPointer::pump(50);
    EXPECT_TRUE(bench.value(ids::reverbOn));
}

TEST(SwitchWindow, PicturesOfTheLeverAndTheButtonInEachState)
{
    SwitchBench bench;
    bench.power.setVisible(false);
    const auto bare = bench.shot(bench.power);
    bench.power.setVisible(true);

    // Up (ON): the lever is drawn above the slot's centre; down (OFF): below; mid-travel
    // (four ticks of eight) it points at the viewer.
    const auto up = bench.shot(bench.power);
    keepForLooking(up, "power-up-on");
    bench.power.setToggleState(true, juce::sendNotificationSync);
    for (int tick = 0; tick < 4; ++tick)
        bench.power.advanceAnimation();
    const auto mid = bench.shot(bench.power);
    keepForLooking(mid, "power-mid-travel");
    settle(bench.power, 1.0f);
    const auto down = bench.shot(bench.power);
    keepForLooking(down, "power-down-off");

    // The lever's tip, found in the strip itself: 6 pixels inside the first frame's top-most
    // opaque row and the last frame's bottom-most one, mapped into the slot as drawn.
    const auto strip = juce::ImageCache::getFromMemory(BinaryData::toggle_vertical_png, BinaryData::toggle_vertical_pngSize);
    const int frame = strip.getHeight(), lastFrame = strip.getWidth() / frame - 1;
    const auto opaqueRows = [&](int index) {
        int first = -1, last = -1;
        for (int y = 0; y < frame; ++y)
            for (int x = 0; x < frame; ++x)
                if (strip.getPixelAt(index * frame + x, y).getAlpha() > 128)
                {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
        return juce::Range<int>(first, last + 1);
    };
    const auto centre = bench.power.getSlot().getCentre();
    const float frameTop = centre.y - 0.5f * 0.45f * static_cast<float>(frame);
    const auto tipUp = juce::Point<float>(centre.x, frameTop + 0.45f * static_cast<float>(opaqueRows(0).getStart() + 6));
    const auto tipDown = juce::Point<float>(centre.x, frameTop + 0.45f * static_cast<float>(opaqueRows(lastFrame).getEnd() - 6));
    EXPECT_GT(differenceAt(up, bare, tipUp), 30.0);
    EXPECT_LT(differenceAt(up, bare, tipDown), 5.0);
    EXPECT_GT(differenceAt(down, bare, tipDown), 30.0);
    EXPECT_LT(differenceAt(down, bare, tipUp), 5.0);
    EXPECT_LT(differenceAt(mid, bare, tipUp), 5.0) << "mid-travel the lever points at the viewer";
    EXPECT_LT(differenceAt(mid, bare, tipDown), 5.0);
    EXPECT_GT(differenceAt(mid, bare, centre), 30.0) << "over the nut";

    // Held: the lever is drawn at 0.92 opacity over the faceplate, so it departs from the
    // bare faceplate 0.92 times as much.
    bench.press(SwitchBench::leverCentre());
    const auto held = bench.shot(bench.power);
    keepForLooking(held, "power-held");
    const auto all = bare.getBounds();
    EXPECT_NEAR(difference(held, bare, all) / difference(down, bare, all), 0.92, 0.015) << "the pressed look shows";
    bench.release(SwitchBench::leverCentre().translated(40.0f, 0.0f)); // let go beside it: no toggle
    PeerPointer::pump(50);
    EXPECT_TRUE(bench.value(ids::masterBypass));
    EXPECT_NEAR(difference(bench.shot(bench.power), bare, all) / difference(down, bare, all), 1.0, 0.005);

    // IN on and off; bypass on has taken IN off already.
    const auto inOff = bench.shot(bench.in);
    keepForLooking(inOff, "in-off");
    bench.power.setToggleState(false, juce::sendNotificationSync);
    PeerPointer::pump(100);
    const auto inOn = bench.shot(bench.in);
    keepForLooking(inOn, "in-on");
    const auto c = bench.in.getFace().getCentre().toInt();
    EXPECT_GT(inOn.getPixelAt(c.x, c.y - 4).getBlue(), 0xd0);
    EXPECT_LT(inOff.getPixelAt(c.x, c.y - 4).getBlue(), 0x70);
    const auto glow = bench.in.getFace().getTopLeft().toInt().translated(-5, 20);
    EXPECT_GT(inOn.getPixelAt(glow.x, glow.y).getBlue(), inOff.getPixelAt(glow.x, glow.y).getBlue() + 8) << "the glow lights the panel";
}
TEST(SwitchWindow, ThePadlockLightsUnderThePointerAndLocksOnAStillClick)
{
    SwitchBench bench;
    auto& library = bench.processor.getPresetLibrary();
    const auto centre = bench.padlock.getBounds().toFloat().getCentre();
    const auto body = [&](const juce::Image& shot) { return shot.getPixelAt(9, 15); };

    // Hovering is judged from where the platform's pointer really is, so move the X pointer.
    const auto hover = [&](juce::Point<float> p) {
        juce::Desktop::setMousePosition(bench.faceplate.localPointToGlobal(p).toInt());
        bench.move(p);
        PeerPointer::pump(80);
    };
    hover(centre.translated(0.0f, -40.0f));
    const auto open = bench.shot(bench.padlock);
    keepForLooking(open, "padlock-open");
    hover(centre);
    const auto hovered = bench.shot(bench.padlock);
    keepForLooking(hovered, "padlock-hovered");
    EXPECT_GT(body(hovered).getBrightness(), body(open).getBrightness() + 0.05f) << "amber brightens under the pointer";
    EXPECT_NEAR(body(hovered).getHue(), juce::Colour(0xffeba73a).getHue(), 0.02f);

    // A press that moves before the release changes nothing.
    bench.press(centre);
    bench.dragTo(centre.translated(1.0f, 0.0f));
    bench.release(centre.translated(1.0f, 0.0f));
    PeerPointer::pump(50);
    EXPECT_FALSE(library.isParameterLocked(ids::reverbMix));

    bench.click(centre);
    PeerPointer::pump(50);
    EXPECT_TRUE(library.isParameterLocked(ids::reverbMix));
    const auto locked = bench.shot(bench.padlock);
    keepForLooking(locked, "padlock-locked");
    EXPECT_GT(body(locked).getBrightness(), 0.9f) << "locked: the light cream colour";
    hover(centre.translated(0.0f, -40.0f));
    EXPECT_EQ(body(bench.shot(bench.padlock)), body(locked)) << "no hover change while locked";

    bench.click(centre);
    PeerPointer::pump(50);
    EXPECT_FALSE(library.isParameterLocked(ids::reverbMix));
}
} // namespace corvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// The whole editor on a real processor: bindings that follow the reverb type, the lamp, the
// duck ring, window sizes, the plain fallback, and opening and closing it many times.

#include "common/GestureCounter.h"
#include "common/TemporaryHome.h"
#include "WindowTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "core/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

namespace corvane
{
namespace
{
using testing::ProcessorHarness;

// Checks the editor in two ways: the pure sizing, scale and smoothing rules are called directly
// with numbers, and the whole editor is run against a real processor. In the second kind a test
// sets parameters or runs audio through the harness, calls the editor's tick by hand, and then
// reads what the knobs, lamp or ring show. Tests that need a mouse, a menu or a dialog also put
// the editor on the desktop and pump the message loop, so that queued events are handled before
// the next check.
void pump(int ms)
{
    testing::PeerPointer::pump(ms);
}

struct EditorFixture : ::testing::Test
{
    // Declared first, so the temporary home exists before the processor is built and outlives both
    // the processor and the editor.
    testing::TemporaryHome home;
    ProcessorHarness harness;
    std::unique_ptr<CorvaneEffectsAudioProcessorEditor> editor;

    // The new editor is built before the assignment deletes an old one, so a test that opens twice
    // resets the pointer first.
    void open() { editor = std::make_unique<CorvaneEffectsAudioProcessorEditor>(harness.processor.getEditorContext()); }
    float normalised(const juce::String& id) { return harness.processor.getParameterState().getParameter(id)->getValue(); }
};

TEST(EditorWindowRules, SizesAndLimitsKeepTheFaceplateProportion)
{
    // The window is taller than the 720 faceplate by 54 units, which makes 774.
    const float aspect = editorwindow::aspectRatio(1600.0f, 720.0f);
    EXPECT_FLOAT_EQ(aspect, 1600.0f / 774.0f);
    struct Case
    {
        int percent, width, height;
    };
    // 100 % is 1200 wide, and the height follows from the proportion: at 125 %, 1500 * 774 / 1600
    // = 725.6, so 726. At 100 % the exact height is 580.5, and 580 is expected.
    for (const auto& c : { Case { 100, 1200, 580 }, Case { 125, 1500, 726 }, Case { 150, 1800, 871 } })
    {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(editorwindow::sizeForPercent(1600.0f, aspect, c.percent), (editorwindow::Size { c.width, c.height }));
    }
    // The limits keep the same proportion: 1000 wide gives 483.75, so 484, and 2400 gives exactly
    // 1161.
    const auto limits = editorwindow::sizeLimits(1600.0f, aspect);
    EXPECT_EQ(limits.minimum, (editorwindow::Size { 1000, 484 }));
    EXPECT_EQ(limits.maximum, (editorwindow::Size { 2400, 1161 }));
}

TEST(EditorWindowRules, RawTypeValuesChooseScalesAtTheirThresholds)
{
    // The DRIP knob: density from 0.5, size from 2.5.
    const std::array<float, 3> drip { 0.5f, 2.5f, 1.0e9f };
    // The DECAY knob: hall decay from 1.5, room decay from 2.5.
    const std::array<float, 3> decay { 1.5f, 2.5f, 1.0e9f };
    struct Case
    {
        float raw;
        int drip, decay, mode;
    };
    // A threshold belongs to the scale above it: 0.49 still gives drip scale 0, and 0.5 gives 1.
    // The mode index is rounded instead, with halves going to the even number, so 0.5 gives 0
    // while 1.5 and 2.5 both give 2. Values out of range are held at 0 and 6.
    for (const auto& c : { Case { 0.0f, 0, 0, 0 }, Case { 0.49f, 0, 0, 0 }, Case { 0.5f, 1, 0, 0 }, Case { 1.0f, 1, 0, 1 },
                           Case { 1.5f, 1, 1, 2 }, Case { 2.0f, 1, 1, 2 }, Case { 2.5f, 2, 2, 2 }, Case { 3.0f, 2, 2, 3 },
                           Case { 9.0f, 2, 2, 6 }, Case { -1.0f, 0, 0, 0 } })
    {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(editorwindow::alternateIndexFor(c.raw, drip, true, false), c.drip);
        EXPECT_EQ(editorwindow::alternateIndexFor(c.raw, decay, true, false), c.decay);
        EXPECT_EQ(editorwindow::modeIndex(c.raw), c.mode);
    }
    // NaN compares false with everything, so it needs a defined result of its own before it can
    // serve as an index.
    EXPECT_EQ(editorwindow::modeIndex(std::nanf("")), 0);
}

TEST(EditorWindowRules, DuckDisplayRisesFastAndFallsSlowly)
{
    // One tick towards 1 covers 1 - exp(-3.33) of the way; back down only 1 - exp(-0.222).
    EXPECT_NEAR(editorwindow::smoothDuckDisplay(0.0f, 1.0f), 1.0f - std::exp(-0.033333335f / 0.01f), 1e-6f);
    // About 0.80 is left after one falling tick, whereas one rising tick already covers about
    // 0.96.
    EXPECT_NEAR(editorwindow::smoothDuckDisplay(1.0f, 0.0f), std::exp(-0.033333335f / 0.15f), 1e-6f);
}

TEST_F(EditorFixture, KnobsFollowTheReverbTypeToTheirParametersAndScales)
{
    open();
    ASSERT_TRUE(editor->hasFaceplate());
    struct Case
    {
        int type;
        const char *lowCut, *preDelay, *drip, *decay;
        int dripScale, decayScale;
    };
    // Knobs are looked up by their primary id, whatever they drive at the moment. The low cut has
    // a parameter for each type; the pre-delay has one for type 0 and another shared by types 1 to
    // 3. Drip and decay switch at different types, so type 1 has drip on scale 1 but decay still
    // on scale 0.
    const Case cases[] = {
        { 3, "roomLowCut", "platePreDelay", "roomSize", "roomDecay", 2, 2 },
        { 2, "hallLowCut", "platePreDelay", "reverbDensity", "hallDecay", 1, 1 },
        { 1, "plateLowCut", "platePreDelay", "reverbDensity", "reverbDecay", 1, 0 },
        { 0, "springLowCut", "springPreDelay", "reverbDrip", "reverbDecay", 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        harness.set("reverbType", static_cast<float>(c.type));
        // The tick brings the knobs into line with the new type; calling it here avoids waiting
        // for a timer.
        editor->tick();
        EXPECT_EQ(editor->boundParameterOf("springLowCut"), c.lowCut);
        EXPECT_EQ(editor->boundParameterOf("platePreDelay"), c.preDelay);
        EXPECT_EQ(editor->boundParameterOf("reverbDrip"), c.drip);
        EXPECT_EQ(editor->boundParameterOf("reverbDecay"), c.decay);
        EXPECT_EQ(editor->findKnob("reverbDrip")->getActiveAlternate(), c.dripScale);
        EXPECT_EQ(editor->findKnob("reverbDecay")->getActiveAlternate(), c.decayScale);

        // The knob shows and edits the new parameter, and double-click returns to its default.
        for (const char* id : { c.lowCut, c.preDelay, c.drip, c.decay })
        {
            SCOPED_TRACE(id);
            // Searches by what each knob drives now: under type 3, roomLowCut leads back to the
            // knob whose primary id is springLowCut.
            auto* knob = [&]() -> FaceplateKnob* {
                for (const char* primary : { "springLowCut", "platePreDelay", "reverbDrip", "reverbDecay" })
                    if (editor->boundParameterOf(primary) == id)
                        return editor->findKnob(primary);
                return nullptr;
            }();
            ASSERT_NE(knob, nullptr);
            auto* param = harness.processor.getParameterState().getParameter(id);
            // The tolerance grows with the value, because a float carries relative precision:
            // about 0.1 is allowed at 1000, but only 0.0001 near 0.
            EXPECT_NEAR(knob->getValue(), harness.get(id), 1e-4 * (1.0 + std::abs(harness.get(id))));
            EXPECT_NEAR(knob->getDoubleClickReturnValue(), param->convertFrom0to1(param->getDefaultValue()),
                        1e-4 * (1.0 + std::abs(knob->getDoubleClickReturnValue())));
            // Does what a double-click would do. The synchronous notification means the parameter
            // has its new value before the next line reads it.
            knob->setValue(knob->getDoubleClickReturnValue(), juce::sendNotificationSync);
            EXPECT_NEAR(param->getValue(), param->getDefaultValue(), 1e-5f);
        }
    }
}

TEST_F(EditorFixture, AKnobHeldInAGestureIsRetargetedOnlyWhenLetGo)
{
    // Set before opening, so that the knob starts out on springLowCut, the parameter whose
    // gestures are counted below.
    harness.set("reverbType", 0.0f);
    open();
    editor->addToDesktop(0);
    editor->setVisible(true);
    pump(100);

    auto& lowCut = *editor->findKnob("springLowCut");
    auto& springCut = *harness.processor.getParameterState().getParameter("springLowCut");
    testing::GestureCounter gestures(springCut);

    // Press on the knob's disc: the attachment opens a gesture on springLowCut.
    const float scale = static_cast<float>(editor->getWidth()) / 1600.0f;
    // The centre is given in faceplate units, so the preset bar's height is added before scaling
    // to window pixels; at a width of 1200 the scale is 0.75.
    const auto centre = (lowCut.getSpec().centre + juce::Point<float>(0.0f, editorwindow::presetBarHeight)) * scale;
    ASSERT_NE(editor->getPeer(), nullptr);
    testing::PeerPointer pointer(*editor);
    const auto heldAt = centre - juce::Point<float>(0.0f, 20.0f);
    pointer.press(centre);
    pointer.dragTo(heldAt);
    // The rest of the test means something only if the knob is really held, so an unopened gesture
    // stops it here.
    ASSERT_EQ(gestures.open, 1);

    // The type changes under the held knob: it keeps driving springLowCut.
    harness.set("reverbType", 3.0f);
    editor->tick();
    EXPECT_EQ(editor->boundParameterOf("springLowCut"), "springLowCut");

    // Let go: the gesture closes, then the next tick re-targets.
    pointer.release(heldAt);
    EXPECT_EQ(gestures.open, 0);
    EXPECT_EQ(gestures.begins, gestures.ends);
    editor->tick();
    EXPECT_EQ(editor->boundParameterOf("springLowCut"), "roomLowCut");
    editor->removeFromDesktop();
}

TEST_F(EditorFixture, LampFollowsPowerInThirteenTicks)
{
    open();
    ASSERT_FALSE(editor->getButtons().empty());
    EXPECT_FLOAT_EQ(editor->getLampLevel(), 1.0f);

    // The lamp starts fully lit, so power goes off first and then on again; both directions must
    // take the same number of ticks.
    for (const float bypass : { 1.0f, 0.0f })
    {
        SCOPED_TRACE(bypass);
        harness.set("masterBypass", bypass);
        const float target = 1.0f - bypass;
        int ticks = 0;
        // The exact comparison requires the level to land on its target and not just come close.
        // The cap of 100 ends the loop if it never does.
        while (editor->getLampLevel() != target && ticks < 100)
        {
            editor->tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, 13);
        EXPECT_FLOAT_EQ(editor->getButtons().front()->getLampLevel(), target);
    }
}

TEST_F(EditorFixture, DuckRingFollowsTheDuckedPlatePresetOnALoudSignal)
{
    // The preset is found by name, so its place in the list may change; -1 remains if it is
    // missing and fails the assertion below.
    int duckedPlate = -1;
    for (int i = 0; i < harness.processor.getNumPrograms(); ++i)
        if (harness.processor.getProgramName(i) == "Ducked Plate")
            duckedPlate = i;
    ASSERT_GE(duckedPlate, 0);
    harness.processor.getPresetLibrary().loadFactoryPreset(duckedPlate);
    harness.prepare(48000.0, 512);
    open();
    EXPECT_FLOAT_EQ(editor->getDuckDisplay(), 0.0f);

    // A loud signal drives the ducking to its full amount.
    harness.run(harness.constant(4800, 0.5f), 512);
    ASSERT_GT(harness.processor.getReverbDuckAmount(), 0.99f);
    editor->tick();
    const float firstTick = editor->getDuckDisplay();
    // With the ducking at nearly 1, the first tick from 0 shows the same 0.964 as the rule tested
    // above.
    EXPECT_NEAR(firstTick, 1.0f - std::exp(-0.033333335f / 0.01f), 1e-3f);
    for (int i = 0; i < 10; ++i)
        editor->tick();
    EXPECT_GT(editor->getDuckDisplay(), 0.99f);

    // Silence lets the ring fall back slowly.
    harness.run(harness.constant(48000, 0.0f), 512);
    editor->tick();
    // One falling tick from nearly 1 leaves about 0.8, so a ring that dropped at the fast rate
    // would fail here. The 100 ticks that follow are ample to bring it under 0.01.
    EXPECT_GT(editor->getDuckDisplay(), 0.7f);
    for (int i = 0; i < 100; ++i)
        editor->tick();
    EXPECT_LT(editor->getDuckDisplay(), 0.01f);
}

TEST_F(EditorFixture, OpensAtTheStoredSizeAndTheSizeMenuStoresIt)
{
    open();
    // No size has been chosen yet, so the width of either 100 % or 125 % is accepted.
    const int firstWidth = editor->getWidth();
    EXPECT_TRUE(firstWidth == 1200 || firstWidth == 1500) << firstWidth;

    editor->chooseWindowSize(150);
    EXPECT_EQ(editor->getWidth(), 1800);
    EXPECT_EQ(editor->getHeight(), 871);
    // Destroying the editor shows that the size read after reopening comes from storage and not
    // from the old window.
    editor.reset();

    open();
    EXPECT_EQ(editor->getWidth(), 1800);
    EXPECT_EQ(editor->getWindowPercent(), 150);

    // A corner drag keeps the proportion and the limits.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    // One wish is too wide, one is too narrow, and one is within the width limits but off the
    // proportion.
    for (const auto& wanted : { juce::Rectangle<int>(0, 0, 3000, 500), juce::Rectangle<int>(0, 0, 700, 900),
                                juce::Rectangle<int>(0, 0, 1333, 600) })
    {
        auto bounds = wanted;
        // The four flags name the edges being dragged, in the order top, left, bottom, right; this
        // is a drag of the bottom right corner.
        constrainer->checkBounds(bounds, editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds(true),
                                 false, false, true, true);
        EXPECT_GE(bounds.getWidth(), 1000);
        EXPECT_LE(bounds.getWidth(), 2400);
        // The tolerance leaves room for rounding to whole pixels: 1000 by 484 is 2.0661 against
        // 2.0672.
        EXPECT_NEAR(static_cast<double>(bounds.getWidth()) / bounds.getHeight(), 1600.0 / 774.0, 0.005);
    }
}

TEST_F(EditorFixture, TheUpdateNoticeSitsUnderTheSerialLineAndStaysEmptyWithoutANewerRelease)
{
    open();
    EXPECT_EQ(editor->getUpdateTag().getBounds(), juce::Rectangle<int>(74, 115, 230, 20));
    EXPECT_EQ(editor->getUpdateTag().getParentComponent(), &editor->getFaceplate());
    pump(50);
    EXPECT_FALSE(editor->getUpdateTag().isShown());
    // The point lies inside the 230 by 20 bounds, so an empty notice must refuse it and let clicks
    // reach what is beneath.
    EXPECT_FALSE(editor->getUpdateTag().hitTest(10, 10));
}

TEST_F(EditorFixture, ALayoutThatCannotDriveAFaceplateGivesThePlainEditor)
{
    // The layouts fail at different stages: no text, text that is not JSON, a zero width, and
    // valid JSON whose knob names an unknown parameter.
    for (const char* text : { "", "not json", R"({"width": 0, "height": 720, "scale": 2})",
                              R"({"width": 1600, "height": 720, "scale": 2, "knobs": [{"param": "noSuchParameter"}]})" })
    {
        SCOPED_TRACE(text);
        CorvaneEffectsAudioProcessorEditor plain(harness.processor.getEditorContext(), text);
        EXPECT_FALSE(plain.hasFaceplate());
        EXPECT_GT(plain.getWidth(), 0);
        // Resizing and ticking must also work when there are no faceplate parts to lay out or
        // update.
        plain.setSize(800, 600);
        plain.tick();
    }
}

TEST_F(EditorFixture, OpeningAndClosingManyTimesWhileTheTypeChangesIsSafe)
{
    harness.prepare(48000.0, 256);
    for (int i = 0; i < 50; ++i)
    {
        harness.set("reverbType", static_cast<float>(i % 4));
        // The caller owns the returned editor, so it is destroyed at the end of each pass and the
        // next pass builds a new one.
        std::unique_ptr<juce::AudioProcessorEditor> opened(harness.processor.createEditorIfNeeded());
        ASSERT_NE(opened, nullptr);
        // Five of the fifty passes also open a real window, which covers closing with a native
        // peer attached.
        if (i % 10 == 0)
        {
            opened->addToDesktop(0);
            opened->setVisible(true);
            pump(20);
        }
    }
}

TEST_F(EditorFixture, ClosingWithAMenuADialogOrHelpOpenIsSafe)
{
    const std::function<void(presets::PresetBar&)> openers[] = {
        [](presets::PresetBar& bar) { bar.openPresetMenu(); },
        [](presets::PresetBar& bar) { bar.openOptionsMenu(); },
        [](presets::PresetBar& bar) { bar.openSaveDialog(); },
        [](presets::PresetBar& bar) { bar.openHelp(); },
    };
    for (size_t i = 0; i < std::size(openers); ++i)
    {
        SCOPED_TRACE(i);
        open();
        editor->addToDesktop(0);
        editor->setVisible(true);
        pump(30);
        openers[i](editor->getPresetBar());
        // Gives the menu, dialog or panel time to appear before the editor is destroyed. The pump
        // after the reset then runs whatever is still queued, which is when a callback into the
        // deleted bar would show itself.
        pump(60);
        editor.reset();
        pump(60);
        // Menus and help go with the editor; a save dialog stays, but no longer reaches the
        // bar, and touches neither the preset nor the files.
        EXPECT_EQ(harness.processor.getPresetLibrary().getPresets().size(), 12u);
        // It would hold the pointer for the window tests that follow: dismiss it as a user would.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(60);
        // Cancelling the save dialog must not add a preset, so the count is checked again after
        // its callbacks have run.
        EXPECT_EQ(harness.processor.getPresetLibrary().getPresets().size(), 12u);
    }
}

// Screenshots of the whole editor for each type and size, written when asked for.
TEST_F(EditorFixture, WritesScreenshotsWhenAskedFor)
{
    if (juce::SystemStats::getEnvironmentVariable("CORVANE_SNAPSHOT_DIR", {}).isEmpty())
        GTEST_SKIP() << "set CORVANE_SNAPSHOT_DIR to a folder to write screenshots";
    open();
    const char* names[] = { "spring", "plate", "hall", "room" };
    for (int percent : { 100, 125, 150 })
        for (int type = 0; type < 4; ++type)
        {
            harness.set("reverbType", static_cast<float>(type));
            editor->chooseWindowSize(percent);
            // Without the tick, the picture could still show the knobs and scales of the previous
            // type.
            editor->tick();
            // The component is painted straight into an image, so no desktop window is needed.
            testing::keepForLooking(editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f),
                                    juce::String("editor-") + names[type] + "-" + juce::String(percent));
        }
}
} // namespace
} // namespace corvane

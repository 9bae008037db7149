// SPDX-License-Identifier: GPL-3.0-or-later
// The editor for keyboard and screen-reader users, in a real window: Tab walks every control
// in faceplate order and each stop says its role, title and value as JUCE's accessibility
// layer hands them to a screen reader; the key table and the screen reader's value actions
// move the right parameter by the right step inside one host gesture; Escape closes the help
// panel and gives the focus back to its button; a control added without a title or outside
// the focus order is caught. With CORVANE_SNAPSHOT_DIR set, screenshots of the focus mark.

#include "common/GestureCounter.h"
#include "common/TemporaryHome.h"
#include "WindowTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "core/ProcessorHarness.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace corvane
{
namespace
{
using testing::ProcessorHarness;
using Role = juce::AccessibilityRole;

void pump(int ms)
{
    testing::PeerPointer::pump(ms);
}

juce::String roleName(Role role)
{
    switch (role)
    {
    case Role::button: return "button";
    case Role::toggleButton: return "toggle";
    case Role::slider: return "slider";
    case Role::comboBox: return "combo box";
    case Role::dialogWindow: return "dialog";
    case Role::staticText: return "text";
    default: return "role " + juce::String(static_cast<int>(role));
    }
}

// What a screen reader hears of a component: role, title, value and whether it is checked.
struct Spoken
{
    juce::String role, title, value;
    bool checked = false;
};

Spoken speak(juce::Component* c)
{
    if (c == nullptr)
        return { "nothing focused", {}, {} };
    auto* handler = c->getAccessibilityHandler();
    if (handler == nullptr)
        return { "no handler", {}, {} };
    Spoken spoken { roleName(handler->getRole()), handler->getTitle(), {} };
    if (auto* value = handler->getValueInterface())
        spoken.value = value->getCurrentValueAsString();
    spoken.checked = handler->getCurrentState().isChecked();
    return spoken;
}

juce::String describe(juce::Component* c)
{
    const auto s = speak(c);
    return s.role + " \"" + s.title + "\" \"" + s.value + "\"";
}

bool markShown(juce::Component* c)
{
    if (auto* knob = dynamic_cast<FaceplateKnob*>(c))
        return knob->isFocusMarkShown();
    if (auto* lever = dynamic_cast<ChromeSwitch*>(c))
        return lever->isFocusMarkShown();
    if (auto* button = dynamic_cast<InButton*>(c))
        return button->isFocusMarkShown();
    if (auto* padlock = dynamic_cast<MixLock*>(c))
        return padlock->isFocusMarkShown();
    return true; // the preset bar's parts paint their mark themselves; the screenshots show it
}

// Interactive components of a window that a screen reader or the keyboard could not reach or
// could not name: anything that takes the keyboard focus or offers an accessibility action or
// value must be titled and in the window's focus order.
juce::StringArray unreachableOrUntitled(CorvaneEffectsAudioProcessorEditor& editor)
{
    const auto order = editor.getFocusOrder();
    juce::StringArray problems;
    std::function<void(juce::Component&)> visit = [&](juce::Component& parent) {
        for (auto* c : parent.getChildren())
        {
            if (! c->isShowing())
                continue;
            auto* handler = c->getAccessibilityHandler();
            const bool ignored = handler == nullptr || handler->isIgnored();
            const bool interactive = ! ignored
                                     && (c->getWantsKeyboardFocus() || handler->getValueInterface() != nullptr
                                         || handler->getActions().contains(juce::AccessibilityActionType::press)
                                         || handler->getActions().contains(juce::AccessibilityActionType::toggle));
            const auto name = c->getName() + " (" + juce::String(typeid(*c).name()) + ")";
            if (interactive && std::find(order.begin(), order.end(), c) == order.end())
                problems.add(name + " is outside the focus order");
            if (interactive && handler->getTitle().isEmpty())
                problems.add(name + " has no title");
            visit(*c);
        }
    };
    visit(editor);
    for (auto* c : order)
        if (auto* handler = c->getAccessibilityHandler(); handler != nullptr && ! handler->isIgnored() && handler->getTitle().isEmpty())
            problems.add(c->getName() + " in the focus order has no title");
    return problems;
}

struct AccessibleEditor : ::testing::Test
{
    testing::TemporaryHome home;
    ProcessorHarness harness;
    std::unique_ptr<CorvaneEffectsAudioProcessorEditor> editor;

    void show(int percent = 100)
    {
        editor = std::make_unique<CorvaneEffectsAudioProcessorEditor>(harness.processor.getEditorContext());
        editor->chooseWindowSize(percent);
        editor->addToDesktop(0);
        editor->setTopLeftPosition(0, 0);
        editor->setVisible(true);
        pump(150);
        // A new window may take a moment to get the X server's focus.
        for (int attempt = 0; attempt < 20 && ! editor->hasKeyboardFocus(false); ++attempt)
        {
            editor->grabKeyboardFocus();
            pump(50);
        }
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump(30);
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        pump(30);
    }

    void press(const juce::KeyPress& key)
    {
        ASSERT_NE(editor->getPeer(), nullptr);
        editor->getPeer()->handleKeyPress(key);
    }
    void press(int keyCode, juce::ModifierKeys mods = {}) { press(juce::KeyPress(keyCode, mods, 0)); }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    juce::RangedAudioParameter& param(const juce::String& id) { return *harness.processor.getParameterState().getParameter(id); }
    float normalised(const juce::String& id) { return param(id).getValue(); }
    void setNormalised(const juce::String& id, float v) { param(id).setValueNotifyingHost(v); }

    // Focuses a control as the keyboard would, so its mark shows.
    static void focusByKeyboard(juce::Component& c)
    {
        const keyboard::KeyboardMove move;
        c.grabKeyboardFocus();
    }
};

TEST(AccessibilityRules, TheFaceplateOrderGoesSectionBySectionRowByRow)
{
    // Two sections; a control on the first's second row, two on its first row (out of order),
    // one in the second section and one outside both (it comes last).
    const std::vector<juce::Rectangle<float>> sections { { 300, 0, 200, 400 }, { 0, 0, 250, 400 } };
    const std::vector<juce::Point<float>> centres { { 100, 300 }, { 200, 110 }, { 100, 90 }, { 400, 50 }, { 50, 600 }, { 120, 330 } };
    const std::vector<size_t> expected { 2, 1, 0, 5, 3, 4 };
    EXPECT_EQ(editorwindow::focusOrder(sections, centres), expected);
}

TEST(AccessibilityRules, KeyTableAndSteps)
{
    struct Case
    {
        juce::KeyPress key;
        keyboard::Action action;
    };
    using K = juce::KeyPress;
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier), ctrl(juce::ModifierKeys::ctrlModifier);
    const Case cases[] = {
        { K(K::upKey), keyboard::Action::stepUp },         { K(K::rightKey, shift, 0), keyboard::Action::stepUp },
        { K(K::downKey), keyboard::Action::stepDown },     { K(K::leftKey), keyboard::Action::stepDown },
        { K(K::pageUpKey), keyboard::Action::pageUp },     { K(K::pageDownKey), keyboard::Action::pageDown },
        { K(K::homeKey), keyboard::Action::home },         { K(K::endKey), keyboard::Action::end },
        { K(K::deleteKey), keyboard::Action::toDefault },  { K(K::backspaceKey), keyboard::Action::toDefault },
        { K(K::spaceKey), keyboard::Action::press },       { K(K::returnKey), keyboard::Action::press },
        { K(K::escapeKey), keyboard::Action::close },      { K(K::escapeKey, shift, 0), keyboard::Action::none },
        { K(K::upKey, ctrl, 0), keyboard::Action::none },  { K(K::tabKey), keyboard::Action::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.action, keyboard::actionFor(c.key)) << c.key.getTextDescription();

    // Page steps: a tenth in whole positions of a stepped parameter, at least one.
    EXPECT_DOUBLE_EQ(knob::pageStepFor(4), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(knob::pageStepFor(2), 1.0);
    EXPECT_DOUBLE_EQ(knob::pageStepFor(41), 4.0 / 40.0);
    EXPECT_DOUBLE_EQ(knob::pageStepFor(101), 0.1);
    EXPECT_DOUBLE_EQ(knob::pageStepFor(0), 0.1);
}

TEST_F(AccessibleEditor, TabWalksEveryControlInFaceplateOrderAndEachSaysWhatItIs)
{
    show();
    struct Stop
    {
        const char *role, *title, *value;
    };
    // Defaults: factory preset "Default", the hall type, MIX unlocked, the effect on.
    const Stop stops[] = {
        { "button", "Previous preset", "" },
        { "combo box", "Preset", "Default" },
        { "button", "Next preset", "" },
        { "button", "Save", "" },
        { "button", "Options", "" },
        { "button", "Help", "" },
        { "slider", "Low cut, hall", "100 Hz" },
        { "slider", "High cut", "8.00 kHz" },
        { "slider", "Mode", "Hall" },
        { "slider", "Density, plate and hall", "7.0" },
        { "slider", "Mod speed", "50 %" },
        { "slider", "Pre-delay, plate, hall and room", "20 ms" },
        { "slider", "Decay, hall", "4.00 s" },
        { "slider", "Dwell", "5.0" },
        { "slider", "Tone", "5.0" },
        { "slider", "Mod amount", "0 %" },
        { "slider", "Duck", "0.0 dB" },
        { "slider", "Mix", "30 %" },
        { "toggle", "Lock MIX", "" },
        { "toggle", "In", "On" },
        { "slider", "Width", "100 %" },
        { "slider", "Level", "0.0 dB" },
        { "toggle", "Power", "On" },
    };
    ASSERT_EQ(focused(), editor.get());
    for (const auto& stop : stops)
    {
        press(juce::KeyPress::tabKey);
        SCOPED_TRACE(stop.title);
        auto* c = focused();
        const auto heard = speak(c);
        EXPECT_EQ(heard.role, stop.role) << describe(c);
        EXPECT_EQ(heard.title, stop.title) << describe(c);
        EXPECT_EQ(heard.value, stop.value) << describe(c);
        EXPECT_TRUE(markShown(c)) << describe(c);
    }
    // The walk wraps round, and Shift+Tab goes back.
    press(juce::KeyPress::tabKey);
    EXPECT_EQ(speak(focused()).title, "Previous preset");
    press(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(speak(focused()).title, "Power");
    press(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(speak(focused()).title, "Level");

    // The screen reader's own view of the window lists the same controls in the same order.
    auto* windowHandler = editor->getAccessibilityHandler();
    ASSERT_NE(windowHandler, nullptr);
    juce::StringArray heardTitles, walkedTitles;
    for (auto* child : windowHandler->getChildren())
        heardTitles.add(child->getTitle());
    for (const auto& stop : stops)
        walkedTitles.add(stop.title);
    EXPECT_EQ(heardTitles, walkedTitles);

    // A click puts the focus on a knob without a mark.
    auto* mix = editor->findKnob("reverbMix");
    const float scale = static_cast<float>(editor->getWidth()) / 1600.0f;
    testing::PeerPointer pointer(*editor);
    pointer.click((mix->getSpec().centre + juce::Point<float>(0.0f, editorwindow::presetBarHeight)) * scale);
    EXPECT_EQ(focused(), mix);
    EXPECT_FALSE(mix->isFocusMarkShown());
}

TEST_F(AccessibleEditor, AKnobThatFollowsTheTypeNamesTheParameterItNowDrives)
{
    show();
    struct Case
    {
        int type;
        const char *lowCut, *preDelay, *drip, *decay;
    };
    const Case cases[] = {
        { 0, "Low cut, spring", "Pre-delay, spring", "Drip, spring", "Decay, spring and plate" },
        { 1, "Low cut, plate", "Pre-delay, plate, hall and room", "Density, plate and hall", "Decay, spring and plate" },
        { 3, "Low cut, room", "Pre-delay, plate, hall and room", "Size, room", "Decay, room" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        harness.set("reverbType", static_cast<float>(c.type));
        editor->tick();
        EXPECT_EQ(speak(editor->findKnob("springLowCut")).title, c.lowCut);
        EXPECT_EQ(speak(editor->findKnob("platePreDelay")).title, c.preDelay);
        EXPECT_EQ(speak(editor->findKnob("reverbDrip")).title, c.drip);
        EXPECT_EQ(speak(editor->findKnob("reverbDecay")).title, c.decay);
    }
}

TEST_F(AccessibleEditor, KeysMoveTheFocusedKnobInItsOwnStepsAsOneGestureEach)
{
    show();
    using K = juce::KeyPress;
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
    struct Case
    {
        const char* knob;  // the knob's primary parameter (the hall type is on)
        const char* param; // the parameter it drives now
        float start;       // real value
        juce::KeyPress key;
        float expected;    // real value
    };
    const Case cases[] = {
        { "reverbType", "reverbType", 1.0f, K(K::upKey), 2.0f },
        { "reverbType", "reverbType", 1.0f, K(K::leftKey), 0.0f },
        { "reverbType", "reverbType", 1.0f, K(K::pageUpKey), 2.0f },
        { "reverbType", "reverbType", 1.0f, K(K::endKey), 3.0f },
        { "reverbType", "reverbType", 1.0f, K(K::homeKey), 0.0f },
        { "reverbType", "reverbType", 0.0f, K(K::deleteKey), 2.0f },
        { "reverbMix", "reverbMix", 50.0f, K(K::upKey), 52.0f },
        { "reverbMix", "reverbMix", 50.0f, K(K::upKey, shift, 0), 51.0f }, // 0.4 % is finer than 1 %: one interval
        { "reverbMix", "reverbMix", 50.0f, K(K::pageDownKey), 40.0f },
        { "reverbMix", "reverbMix", 50.0f, K(K::endKey), 100.0f },
        { "reverbMix", "reverbMix", 50.0f, K(K::backspaceKey), 30.0f },
        { "outputGain", "outputGain", 0.0f, K(K::pageUpKey), 2.4f },
        { "outputGain", "outputGain", 0.0f, K(K::downKey), -0.5f }, // 0.48 dB, snapped to the 0.1 dB grid
        { "springLowCut", "hallLowCut", 20.0f, K(K::endKey), 1000.0f },
        { "springLowCut", "hallLowCut", 1000.0f, K(K::deleteKey), 100.0f },
        { "reverbDecay", "hallDecay", 4.0f, K(K::homeKey), 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.param) + " from " + juce::String(c.start) + " by " + c.key.getTextDescription());
        harness.set(c.param, c.start);
        auto* knob = editor->findKnob(c.knob);
        ASSERT_NE(knob, nullptr);
        ASSERT_EQ(editor->boundParameterOf(c.knob), c.param);
        focusByKeyboard(*knob);
        ASSERT_EQ(focused(), knob);
        testing::GestureCounter gestures(param(c.param));
        press(c.key);
        EXPECT_NEAR(harness.get(c.param), c.expected, 1e-3f * (1.0f + std::abs(c.expected)));
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        EXPECT_EQ(gestures.maxOpen, 1);
        // The knob shows the new value at once, and says it as the host does.
        EXPECT_NEAR(knob->getValue(), harness.get(c.param), 1e-3 * (1.0 + std::abs(c.expected)));
        EXPECT_EQ(speak(knob).value, knob::hostText(param(c.param)));
    }
}

TEST_F(AccessibleEditor, ScreenReaderActionsStepLikeTheKeysAndSwitchesAsClicksDo)
{
    show();
    // Value actions: a screen reader's increment is the current value plus the range's step.
    struct Case
    {
        const char *knob, *param;
        float start, afterIncrement;
    };
    for (const auto& c : { Case { "reverbType", "reverbType", 0.0f, 1.0f }, Case { "reverbMix", "reverbMix", 30.0f, 32.0f },
                           Case { "reverbWidth", "reverbWidth", 100.0f, 104.0f } })
    {
        SCOPED_TRACE(c.param);
        harness.set(c.param, c.start);
        auto* value = editor->findKnob(c.knob)->getAccessibilityHandler()->getValueInterface();
        ASSERT_NE(value, nullptr);
        testing::GestureCounter gestures(param(c.param));
        const auto range = value->getRange();
        ASSERT_TRUE(range.isValid());
        value->setValue(value->getCurrentValue() + range.getInterval());
        EXPECT_NEAR(harness.get(c.param), c.afterIncrement, 1e-3f);
        value->setValue(value->getCurrentValue() - range.getInterval());
        EXPECT_NEAR(harness.get(c.param), c.start, 1e-3f);
        EXPECT_EQ(gestures.begins, 2);
        EXPECT_EQ(gestures.ends, 2);
        EXPECT_EQ(gestures.maxOpen, 1);
    }
    // Typed values in the host's words.
    auto* decay = editor->findKnob("reverbDecay")->getAccessibilityHandler()->getValueInterface();
    decay->setValueAsString("2.00 s");
    EXPECT_EQ(decay->getCurrentValueAsString(), "2.00 s");

    // Switches: POWER is on while the bypass is off; toggling it is one complete gesture,
    // and IN moves with it.
    auto* lever = editor->getSwitches().front().get();
    auto* leverHandler = lever->getAccessibilityHandler();
    EXPECT_TRUE(speak(lever).checked);
    {
        testing::GestureCounter gestures(param("masterBypass"));
        ASSERT_TRUE(leverHandler->getActions().invoke(juce::AccessibilityActionType::toggle));
        EXPECT_EQ(harness.get("masterBypass"), 1.0f);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
    }
    EXPECT_FALSE(speak(lever).checked);
    EXPECT_EQ(speak(lever).value, "Off");
    pump(150); // the processor links IN to POWER on its own timer
    EXPECT_EQ(harness.get("reverbOn"), 0.0f);

    // Space on the lever throws it back; Enter on IN switches the effect out again.
    focusByKeyboard(*lever);
    press(juce::KeyPress::spaceKey);
    EXPECT_EQ(harness.get("masterBypass"), 0.0f);
    pump(150);
    EXPECT_EQ(harness.get("reverbOn"), 1.0f);
    auto* in = editor->getButtons().front().get();
    focusByKeyboard(*in);
    {
        testing::GestureCounter gestures(param("reverbOn"));
        press(juce::KeyPress::returnKey);
        EXPECT_EQ(harness.get("reverbOn"), 0.0f);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
    }

    // The padlock: the screen reader's press and Space both lock and unlock.
    auto* padlock = editor->getMixLock();
    auto& library = harness.processor.getPresetLibrary();
    ASSERT_TRUE(padlock->getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_TRUE(library.isParameterLocked("reverbMix"));
    EXPECT_TRUE(speak(padlock).checked);
    focusByKeyboard(*padlock);
    press(juce::KeyPress::spaceKey);
    EXPECT_FALSE(library.isParameterLocked("reverbMix"));

    // The preset name opens the preset list, by Space and by the screen reader's press.
    auto* name = editor->getPresetBar().getParts()[1];
    focusByKeyboard(*name);
    press(juce::KeyPress::spaceKey);
    pump(100);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    pump(50);
    ASSERT_TRUE(name->getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::showMenu));
    pump(100);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    pump(50);

    // The arrows step through the presets.
    auto* nextPreset = editor->getPresetBar().getParts()[2];
    focusByKeyboard(*nextPreset);
    press(juce::KeyPress::returnKey);
    EXPECT_NE(library.getCurrentName(), "Default");
}

TEST_F(AccessibleEditor, KeyChangesMarkThePresetModifiedUnlessMixIsLocked)
{
    show();
    auto& library = harness.processor.getPresetLibrary();
    auto* name = editor->getPresetBar().getParts()[1];
    auto* mix = editor->findKnob("reverbMix");
    auto* tone = editor->findKnob("reverbTone");
    struct Case
    {
        bool locked;
        FaceplateKnob* knob;
        bool modified;
    };
    for (const auto& c : { Case { false, mix, true }, Case { true, mix, false }, Case { true, tone, true } })
    {
        SCOPED_TRACE(speak(c.knob).title + (c.locked ? ", MIX locked" : ""));
        library.setParameterLocked("reverbMix", c.locked);
        library.loadFactoryPreset(0);
        ASSERT_FALSE(library.isPresetModified());
        focusByKeyboard(*c.knob);
        press(juce::KeyPress::upKey);
        EXPECT_EQ(library.isPresetModified(), c.modified);
        EXPECT_EQ(speak(name).value, c.modified ? library.getCurrentName() + ", modified" : library.getCurrentName());
    }
}

TEST_F(AccessibleEditor, EscapeClosesHelpAndGivesTheFocusBackToTheHelpButton)
{
    show();
    auto* helpButton = editor->getPresetBar().getParts().back();
    focusByKeyboard(*helpButton);
    press(juce::KeyPress::spaceKey);
    auto* panel = editor->getPresetBar().getHelpPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());

    // The panel is a dialog that keeps the focus on its close button, and it is all a screen
    // reader finds while it is open; its text lists the keys.
    EXPECT_EQ(focused(), &panel->getCloseButton());
    EXPECT_EQ(speak(focused()).title, "Close help");
    EXPECT_EQ(speak(panel).role, "dialog");
    press(juce::KeyPress::tabKey);
    EXPECT_EQ(focused(), &panel->getCloseButton());
    ASSERT_EQ(editor->getAccessibilityHandler()->getChildren().size(), 1u);
    EXPECT_EQ(editor->getAccessibilityHandler()->getChildren().front(), panel->getAccessibilityHandler());
    const auto text = panel->getText().getPlainText();
    for (const char* key : { "Tab and Shift+Tab", "Arrow keys", "Page Up and Page Down", "Home and End", "Delete or Backspace",
                             "Space or Enter", "Escape" })
        EXPECT_TRUE(text.contains(key)) << key;

    press(juce::KeyPress::escapeKey);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(focused(), helpButton);
    pump(50);

    // Opened again and closed by the screen reader's press on the cross: the same.
    focusByKeyboard(*helpButton);
    press(juce::KeyPress::returnKey);
    panel = editor->getPresetBar().getHelpPanel();
    ASSERT_TRUE(panel->getCloseButton().getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(focused(), helpButton);
}

TEST_F(AccessibleEditor, EveryControlIsTitledAndInTheFocusOrder)
{
    show();
    EXPECT_EQ(unreachableOrUntitled(*editor), juce::StringArray()) << unreachableOrUntitled(*editor).joinIntoString("\n");

    // The check catches a control added without a title or outside the order.
    juce::Slider stray;
    stray.setName("stray");
    stray.setBounds(10, 10, 50, 50);
    editor->getFaceplate().addAndMakeVisible(stray);
    const auto problems = unreachableOrUntitled(*editor);
    EXPECT_TRUE(problems.contains("stray (" + juce::String(typeid(stray).name()) + ") is outside the focus order"))
        << problems.joinIntoString("\n");
    EXPECT_TRUE(problems.contains("stray (" + juce::String(typeid(stray).name()) + ") has no title"))
        << problems.joinIntoString("\n");
    editor->getFaceplate().removeChildComponent(&stray);
}

// Screenshots of the focus mark on a knob, on the lever and in the preset bar at 100 % and
// 150 %, written when asked for.
TEST_F(AccessibleEditor, WritesFocusMarkScreenshotsWhenAskedFor)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable("CORVANE_SNAPSHOT_DIR", {});
    if (folder.isEmpty())
        GTEST_SKIP() << "set CORVANE_SNAPSHOT_DIR to a folder to write screenshots";
    for (const int percent : { 100, 150 })
    {
        show(percent);
        struct Shot
        {
            const char* name;
            juce::Component* target;
        };
        const Shot shots[] = {
            { "knob", editor->findKnob("reverbDecay") },
            { "lever", editor->getSwitches().front().get() },
            { "presetbar", editor->getPresetBar().getParts()[1] },
            { "help", editor->getPresetBar().getParts().back() },
        };
        const auto grab = [&](const juce::String& name) {
            editor->repaint();
            pump(250);
            const auto file = juce::File(folder).getChildFile(name + "-" + juce::String(percent) + ".png");
            const auto crop = juce::String(editor->getWidth()) + "x" + juce::String(editor->getHeight()) + "+0+0";
            std::system(("import -window root -crop " + crop + " '" + file.getFullPathName() + "'").toRawUTF8());
        };
        for (const auto& shot : shots)
        {
            focusByKeyboard(*shot.target);
            EXPECT_EQ(focused(), shot.target) << shot.name;
            grab(juce::String("focus-") + shot.name);
        }
        // The help panel opened from the keyboard, with the focus on its cross and the keys listed.
        press(juce::KeyPress::spaceKey);
        grab("help-open");
        press(juce::KeyPress::escapeKey);
        editor->removeFromDesktop();
        editor.reset();
        pump(50);
    }
}
} // namespace
} // namespace corvane

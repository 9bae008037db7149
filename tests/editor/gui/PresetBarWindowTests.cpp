// SPDX-License-Identifier: GPL-3.0-or-later
// The preset bar in a real window, scaled as the editor scales it: the preset menu, Save as
// with a typed name, replacing, deleting, the arrows and the help panel, driven by the X
// server's own pointer and keyboard (xdotool); menus and dialogs outliving the bar; the help
// panel following the editor's size. With CORVANE_SNAPSHOT_DIR set, screenshots are kept.

#include "WindowTestSupport.h"
#include "common/TemporaryHome.h"
#include "core/ProcessorHarness.h"
#include "editor/FaceplateResources.h"
#include "presets/PresetBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace corvane::testing
{
namespace
{
using presets::PresetBar;

bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0
           && juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

// The bar at the top of an editor-like window of 1600 x 774 units shown at `scale`.
struct BarBench
{
    static constexpr float layoutWidth = 1600.0f, layoutHeight = 774.0f, barHeight = 54.0f;

    TemporaryHome home; // before the processor, so its preset folders lie inside
    ProcessorHarness harness;
    juce::Component window;
    std::unique_ptr<PresetBar> bar;
    int changes = 0;

    explicit BarBench(float scale = 0.75f)
    {
        library().onChanged = [this] { ++changes; };
        bar = std::make_unique<PresetBar>(library(), makeFaceplateTypeface());
        bar->setBounds(0, 0, static_cast<int>(layoutWidth), static_cast<int>(barHeight));
        window.addAndMakeVisible(*bar);
        window.setOpaque(true);
        setScale(scale);
        window.addToDesktop(0);
        window.setTopLeftPosition(20, 20);
        window.setVisible(true);
        pump(150);
    }

    ~BarBench()
    {
        dismissDialogs();
        bar.reset();
        window.removeFromDesktop();
        pump(50);
    }

    // Resizes the window and scales the bar to it, as the editor does (each axis on its own).
    void setScale(float scale)
    {
        window.setSize(juce::roundToInt(layoutWidth * scale), juce::roundToInt(layoutHeight * scale));
        bar->setTransform(juce::AffineTransform::scale(static_cast<float>(window.getWidth()) / layoutWidth,
                                                       static_cast<float>(window.getHeight()) / layoutHeight));
    }

    presets::PresetLibrary& library() { return harness.processor.getPresetLibrary(); }
    juce::File ownFolder() { return library().getPresetFolder(library().getProductName()); }

    static void pump(int ms) { PeerPointer::pump(ms); }

    juce::Point<int> screenPoint(juce::Point<float> barPoint) const
    {
        return bar->localPointToGlobal(barPoint).roundToInt();
    }

    static void xdotool(const juce::String& arguments)
    {
        ASSERT_EQ(std::system(("xdotool " + arguments).toRawUTF8()), 0) << arguments;
        pump(60);
    }

    static void clickScreen(juce::Point<int> p)
    {
        juce::ModifierKeys::currentModifiers = {};
        xdotool("mousemove " + juce::String(p.x) + " " + juce::String(p.y));
        xdotool("click 1");
        pump(150);
    }

    void clickBar(juce::Point<float> barPoint) { clickScreen(screenPoint(barPoint)); }

    // The on-screen centre of the open menu's item with this text, or (-1, -1).
    static juce::Point<int> menuItem(const juce::String& text)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* top = desktop.getComponent(i);
            for (auto* child : top->getChildren())
                if (auto* handler = child->getAccessibilityHandler())
                    if (handler->getTitle() == text && child->isShowing())
                        return child->getScreenBounds().getCentre();
        }
        return { -1, -1 };
    }

    static juce::AlertWindow* dialog()
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
        return dynamic_cast<juce::AlertWindow*>(modal);
    }

    static juce::Button* dialogButton(const juce::String& text)
    {
        if (auto* alert = dialog())
            for (auto* child : alert->getChildren())
                if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getButtonText() == text)
                    return button;
        return nullptr;
    }

    static void clickDialogButton(const juce::String& text)
    {
        auto* button = dialogButton(text);
        ASSERT_NE(button, nullptr) << text;
        clickScreen(button->getScreenBounds().getCentre());
    }

    static void dismissDialogs()
    {
        while (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0))
        {
            modal->exitModalState(0);
            pump(50);
        }
        juce::PopupMenu::dismissAllActiveMenus();
    }

    // The screen as the user sees it, kept when CORVANE_SNAPSHOT_DIR is set.
    static void screenshot(const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable("CORVANE_SNAPSHOT_DIR", {});
        if (folder.isEmpty())
            return;
        const auto file = juce::File(folder).getChildFile(name + ".png");
        std::system(("import -window root -crop 1240x700+0+0 '" + file.getFullPathName() + "'").toRawUTF8());
    }
};

TEST(PresetBarWindow, MenuSaveAsReplaceDeleteArrowsAndHelpThroughARealPointer)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and an X display";
    BarBench bench;
    const auto geometry = bench.bar->getGeometry();

    // The preset menu, then a pick.
    bench.clickBar(geometry.nameBox.getCentre());
    const auto vocal = BarBench::menuItem("Vocal Plate");
    ASSERT_NE(vocal.x, -1) << "the preset menu did not open";
    BarBench::screenshot("preset-bar-menu");
    BarBench::clickScreen(vocal);
    EXPECT_EQ(bench.library().getCurrentName(), "Vocal Plate");
    EXPECT_EQ(bench.changes, 1);

    // The arrows step.
    bench.clickBar(geometry.nextArrow.getCentre());
    EXPECT_EQ(bench.library().getCurrentIndex(), 4);
    bench.clickBar(geometry.previousArrow.getCentre());
    EXPECT_EQ(bench.library().getCurrentIndex(), 3);

    // SAVE on a factory preset asks for a name; type one and confirm.
    bench.harness.set("reverbMix", 33.0f);
    bench.clickBar(geometry.saveButton.getCentre());
    ASSERT_NE(BarBench::dialog(), nullptr);
    EXPECT_EQ(BarBench::dialog()->getTextEditorContents("name"), "");
    // Without a window manager, a new window has the keyboard only once clicked.
    BarBench::clickScreen(BarBench::dialog()->getTextEditor("name")->getScreenBounds().getCentre());
    BarBench::xdotool("type --delay 20 'My Verb'");
    EXPECT_EQ(BarBench::dialog()->getTextEditorContents("name"), "My Verb");
    BarBench::clickDialogButton("Save");
    const auto mine = bench.ownFolder().getChildFile("My Verb.corvane-preset");
    EXPECT_TRUE(mine.existsAsFile());
    EXPECT_EQ(bench.library().getCurrentName(), "My Verb");

    // Save as another name through the options menu, then back onto "My Verb": replace.
    bench.clickBar(geometry.optionsButton.getCentre());
    BarBench::clickScreen(BarBench::menuItem("Save as..."));
    ASSERT_NE(BarBench::dialog(), nullptr);
    EXPECT_EQ(BarBench::dialog()->getTextEditorContents("name"), "My Verb");
    BarBench::dialog()->getTextEditor("name")->setText("Second");
    BarBench::clickDialogButton("Save");
    EXPECT_EQ(bench.library().getCurrentName(), "Second");
    bench.harness.set("reverbMix", 44.0f);
    bench.clickBar(geometry.optionsButton.getCentre());
    BarBench::clickScreen(BarBench::menuItem("Save as..."));
    BarBench::dialog()->getTextEditor("name")->setText("My Verb");
    BarBench::clickDialogButton("Save");
    ASSERT_NE(BarBench::dialog(), nullptr);
    EXPECT_EQ(BarBench::dialog()->getName(), "Replace preset");
    BarBench::clickDialogButton("Replace");
    EXPECT_EQ(bench.library().getCurrentName(), "My Verb");
    EXPECT_TRUE(mine.loadFileAsString().contains("\"reverbMix\" value=\"44"));

    // SAVE on the current user file overwrites without a dialog.
    bench.harness.set("reverbMix", 55.0f);
    bench.clickBar(geometry.saveButton.getCentre());
    EXPECT_EQ(BarBench::dialog(), nullptr);
    EXPECT_TRUE(mine.loadFileAsString().contains("\"reverbMix\" value=\"55"));

    // Delete the current preset.
    bench.clickBar(geometry.optionsButton.getCentre());
    BarBench::clickScreen(BarBench::menuItem("Delete \"My Verb\""));
    ASSERT_NE(BarBench::dialog(), nullptr);
    EXPECT_EQ(BarBench::dialog()->getName(), "Delete preset");
    BarBench::clickDialogButton("Delete");
    EXPECT_FALSE(mine.exists());
    EXPECT_EQ(bench.library().getCurrentName(), "");
    EXPECT_TRUE(bench.ownFolder().getChildFile("Second.corvane-preset").existsAsFile());

    // A damaged file from the menu: "Preset not loaded", nothing changes.
    bench.library().loadFactoryPreset(3);
    ASSERT_TRUE(bench.ownFolder().getChildFile("Broken.corvane-preset").replaceWithText("<CorvanePreset"));
    bench.clickBar(geometry.nameBox.getCentre());
    BarBench::clickScreen(BarBench::menuItem("Broken"));
    ASSERT_NE(BarBench::dialog(), nullptr);
    EXPECT_EQ(BarBench::dialog()->getName(), "Preset not loaded");
    BarBench::clickDialogButton("OK");
    EXPECT_EQ(bench.library().getCurrentName(), "Vocal Plate");

    // A file gone between the menu and the confirmation: the delete fails with its message.
    const auto second = bench.ownFolder().getChildFile("Second.corvane-preset");
    ASSERT_TRUE(bench.library().loadPresetFile(second));
    bench.clickBar(geometry.optionsButton.getCentre());
    BarBench::clickScreen(BarBench::menuItem("Delete \"Second\""));
    ASSERT_TRUE(second.deleteFile());
    BarBench::clickDialogButton("Delete");
    ASSERT_NE(BarBench::dialog(), nullptr);
    EXPECT_EQ(BarBench::dialog()->getName(), "Preset");
    BarBench::clickDialogButton("OK");
    EXPECT_EQ(BarBench::dialog(), nullptr);

    // Help: opens over the whole window, a click in the card keeps it, Escape closes it.
    bench.clickBar(geometry.helpCircle.getCentre());
    auto* panel = bench.bar->getHelpPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 1600, 774));
    BarBench::screenshot("preset-bar-help");
    bench.clickBar({ 400.0f, 300.0f });
    EXPECT_TRUE(panel->isVisible());
    BarBench::xdotool("key Escape");
    EXPECT_FALSE(panel->isVisible());

    // A click outside the card closes a new panel; so does its cross.
    bench.clickBar(geometry.helpCircle.getCentre());
    panel = bench.bar->getHelpPanel();
    bench.clickBar({ 10.0f, 200.0f });
    EXPECT_FALSE(panel->isVisible());
    BarBench::pump(50);
    EXPECT_EQ(panel->getParentComponent(), nullptr);
    bench.clickBar(geometry.helpCircle.getCentre());
    panel = bench.bar->getHelpPanel();
    bench.clickBar(bench.bar->getHelpPanel()->getBounds().toFloat().getTopRight() + juce::Point<float>(-76.0f, 60.0f));
    EXPECT_FALSE(panel->isVisible());
}

TEST(PresetBarWindow, ShiftEscapeKeepsHelpOpen)
{
    BarBench bench;
    bench.bar->openHelp();
    auto* panel = bench.bar->getHelpPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel->isVisible());
}

TEST(PresetBarWindow, HelpPanelFollowsTheEditorsSizeWhileOpen)
{
    BarBench bench(0.5f);
    bench.bar->openHelp();
    auto* panel = bench.bar->getHelpPanel();
    ASSERT_NE(panel, nullptr);
    for (const float scale : { 0.5f, 0.75f, 0.625f })
    {
        bench.setScale(scale);
        BarBench::pump(30);
        EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 1600, 774)) << scale;
        EXPECT_EQ(panel->getBoundsInParent(), bench.window.getLocalBounds()) << scale;
    }
    // The text is laid out for the viewport: 1460 wide less the scroll bar's room.
    EXPECT_EQ(panel->getText().getWidth(), 1448);
    EXPECT_GT(panel->getText().getHeight(), 100);
}

TEST(PresetBarWindow, MenusAndDialogsThatOutliveTheBarDoNothing)
{
    auto bench = std::make_unique<BarBench>();
    bench->library().loadFactoryPreset(3);
    const auto values = bench->harness.processor.getParameterState().copyState().toXmlString();

    // The preset menu, open as the editor closes.
    bench->bar->openPresetMenu();
    BarBench::pump(100);
    bench->bar.reset();
    BarBench::pump(100);
    juce::PopupMenu::dismissAllActiveMenus();
    BarBench::pump(50);

    // A save dialog confirmed after the editor closed writes nothing.
    bench->bar = std::make_unique<PresetBar>(bench->library(), makeFaceplateTypeface());
    bench->window.addAndMakeVisible(*bench->bar);
    bench->bar->openSaveDialog();
    auto* alert = BarBench::dialog();
    ASSERT_NE(alert, nullptr);
    alert->getTextEditor("name")->setText("Orphan");
    bench->bar.reset();
    alert->exitModalState(1);
    BarBench::pump(100);
    EXPECT_FALSE(bench->ownFolder().getChildFile("Orphan.corvane-preset").exists());
    EXPECT_EQ(bench->library().getCurrentName(), "Vocal Plate");
    EXPECT_EQ(bench->harness.processor.getParameterState().copyState().toXmlString(), values);
    bench.reset();
}

TEST(PresetBarWindow, ScreenshotsOfALongNameAndAModifiedPreset)
{
    BarBench bench(0.75f);
    bench.library().setCurrentPreset("An Extremely Long Preset Name That Will Not Fit The Box At All", -1, {});
    bench.bar->repaint();
    BarBench::pump(300);
    keepForLooking(bench.window.createComponentSnapshot(bench.window.getLocalBounds()), "preset-bar-long-name");
    bench.library().loadFactoryPreset(3);
    bench.harness.set("reverbDecay", 7.0f);
    BarBench::pump(300); // the bar looks for changes every 200 ms
    const auto shot = bench.window.createComponentSnapshot({ 0, 0, 1200, 41 });
    keepForLooking(shot, "preset-bar-modified");
    EXPECT_TRUE(bench.library().isPresetModified());
}
} // namespace
} // namespace corvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// The update notice on a window: what it shows and what takes clicks are the same, it shows
// only after the once-a-second poll has seen the answer, hover brightens it and a click opens
// the download page. The checks here answer from a fake fetch and never reach the network.

#include "KnobBench.h"
#include "editor/FaceplateLookAndFeel.h"
#include "editor/UpdateTag.h"
#include "update/UpdateCheck.h"

namespace corvane::testing
{
namespace
{
// An update check whose fetch answers at once with the given version of this product.
struct AnsweringCheck
{
    explicit AnsweringCheck(const juce::String& latestVersion)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("corvane-update-tag", "")),
          check(ProductInfo::thisBuild(), folder.getChildFile("update-check.txt"), "https://corvane.invalid",
                [latestVersion](const juce::URL&, const juce::String& productName, const std::function<bool()>&) {
                    return productName + " " + latestVersion + "\n";
                })
    {
    }
    ~AnsweringCheck()
    {
        check.stopCheck();
        folder.deleteRecursively();
    }

    // Waits, without running the event loop, until the check has answered.
    bool waitForAnswer()
    {
        for (int i = 0; i < 500 && (check.isChecking() || ! check.hasStarted()); ++i)
            juce::Thread::sleep(2);
        return ! check.isChecking();
    }

    juce::File folder;
    UpdateCheck check;
};

// A window with a click-counting faceplate and the tag where the editor puts it.
struct TagBench
{
    struct Faceplate : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
        void mouseDown(const juce::MouseEvent&) override { ++clicks; }
        int clicks = 0;
    };

    explicit TagBench(UpdateCheck* check) : tag(check, makeFaceplateTypeface())
    {
        faceplate.setSize(400, 200);
        tag.setBounds(74, 115, 230, 20);
        tag.setPageOpener([this](const juce::URL& url) { opened.add(url.toString(false)); });
        faceplate.addAndMakeVisible(tag);
        faceplate.addToDesktop(0);
        faceplate.setTopLeftPosition(40, 40);
        faceplate.setVisible(true);
    }
    ~TagBench() { faceplate.removeFromDesktop(); }

    void send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        faceplate.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, time += 30);
    }
    void click(juce::Point<float> from, juce::Point<float> to)
    {
        send(from, {});
        send(from, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        send(to, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        send(to, {});
    }

    // Pixels of the tag's area in a colour.
    int inkPixels(juce::Colour colour)
    {
        const auto shot = faceplate.createComponentSnapshot(tag.getBounds());
        int n = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto c = shot.getPixelAt(x, y);
                n += std::abs(c.getRed() - colour.getRed()) + std::abs(c.getGreen() - colour.getGreen())
                             + std::abs(c.getBlue() - colour.getBlue()) < 12 ? 1 : 0;
            }
        return n;
    }

    juce::Point<float> tagCentre() const { return tag.getBounds().toFloat().getCentre().withX(100.0f); }

    Faceplate faceplate;
    UpdateTag tag;
    juce::StringArray opened;
    juce::int64 time = juce::Time::currentTimeMillis() + 100000;
};

TEST(UpdateTag, ShowsAndTakesClicksOnlyOnceThePollHasSeenTheAnswer)
{
    AnsweringCheck answering("9.9.9");
    TagBench bench(&answering.check);
    ASSERT_TRUE(answering.waitForAnswer());
    ASSERT_TRUE(answering.check.isUpdateAvailable());

    // The answer is in, but the poll has not run: nothing shown, nothing clickable.
    EXPECT_FALSE(bench.tag.isShown());
    EXPECT_FALSE(bench.tag.hitTest(20, 10));
    EXPECT_EQ(bench.inkPixels(faceplate::ink), 0);
    bench.click(bench.tagCentre(), bench.tagCentre());
    EXPECT_EQ(bench.faceplate.clicks, 1) << "the click reaches the faceplate";
    EXPECT_TRUE(bench.opened.isEmpty());

    KnobBench::pump(UpdateTag::pollIntervalMs + 200);
    EXPECT_TRUE(bench.tag.isShown());
    EXPECT_FALSE(bench.tag.isPolling()) << "the poll stops once the notice is shown";
    EXPECT_TRUE(bench.tag.hitTest(20, 10));
    EXPECT_GT(bench.inkPixels(faceplate::ink), 30);

    // A click opens the download page; a press that moved does not.
    bench.click(bench.tagCentre(), bench.tagCentre());
    EXPECT_EQ(bench.faceplate.clicks, 1);
    ASSERT_EQ(bench.opened.size(), 1);
    EXPECT_EQ(bench.opened[0], answering.check.getDownloadPageUrl().toString(false));
    EXPECT_TRUE(bench.opened[0].endsWith("/download/reverb/")) << bench.opened[0];
    bench.click(bench.tagCentre(), bench.tagCentre().translated(30.0f, 0.0f));
    EXPECT_EQ(bench.opened.size(), 1);
}

TEST(UpdateTag, HoveringBrightensTheNotice)
{
    AnsweringCheck answering("9.9.9");
    TagBench bench(&answering.check);
    ASSERT_TRUE(answering.waitForAnswer());
    KnobBench::pump(UpdateTag::pollIntervalMs + 200);
    ASSERT_TRUE(bench.tag.isShown());

    const auto bright = faceplate::ink.brighter(0.25f);
    EXPECT_EQ(bright.getARGB(), 0xffecb965u);
    EXPECT_EQ(bench.inkPixels(bright), 0);
    // Hover goes by where the system says the pointer is: move the real pointer, and send the
    // move to the window as the system would.
    const auto hover = [&bench](juce::Point<float> p) {
        juce::Desktop::setMousePosition(bench.faceplate.localPointToGlobal(p).roundToInt());
        KnobBench::pump(100);
        bench.send(p, {});
    };
    hover(bench.tagCentre().translated(-3.0f, 0.0f));
    hover(bench.tagCentre());
    EXPECT_GT(bench.inkPixels(bright), 30);
    EXPECT_EQ(bench.inkPixels(faceplate::ink), 0);
    hover({ 20.0f, 180.0f });
    EXPECT_EQ(bench.inkPixels(bright), 0);
    EXPECT_GT(bench.inkPixels(faceplate::ink), 30);
}

TEST(UpdateTag, WithoutANewerReleaseOrWithoutACheckItStaysEmptyAndLetsClicksThrough)
{
    AnsweringCheck answering(ProductInfo::thisBuild().version);
    TagBench noNewer(&answering.check);
    ASSERT_TRUE(answering.waitForAnswer());
    KnobBench::pump(UpdateTag::pollIntervalMs + 200);
    EXPECT_FALSE(noNewer.tag.isShown());
    EXPECT_TRUE(noNewer.tag.isPolling());
    EXPECT_EQ(noNewer.inkPixels(faceplate::ink), 0);
    noNewer.click(noNewer.tagCentre(), noNewer.tagCentre());
    EXPECT_EQ(noNewer.faceplate.clicks, 1);
    EXPECT_TRUE(noNewer.opened.isEmpty());

    TagBench none(nullptr);
    EXPECT_FALSE(none.tag.isPolling());
    EXPECT_FALSE(none.tag.hitTest(20, 10));
    none.click(none.tagCentre(), none.tagCentre());
    EXPECT_EQ(none.faceplate.clicks, 1);
}
} // namespace
} // namespace corvane::testing

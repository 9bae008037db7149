// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/UpdateTag.h"

#include "editor/FaceplateLookAndFeel.h"
#include "update/UpdateCheck.h"

#include <algorithm>

namespace corvane
{
namespace
{
// Brightening of the notice while the pointer is over it.
constexpr float hoverBrightening = 0.25f;
// The focus mark reaches this far past the end of the printed text.
constexpr float markPadUnits = 4.0f;
} // namespace

// The browser launcher is only the default opener, so setPageOpener can replace it before anything
// is clicked.
UpdateTag::UpdateTag(UpdateCheck* updateCheck, juce::Typeface::Ptr face)
    : check(updateCheck),
      typeface(std::move(face)),
      openPage([](const juce::URL& url) { url.launchInDefaultBrowser(); })
{
    // paint() picks its colour from isMouseOver(), so the pointer entering or leaving has to
    // trigger a repaint.
    setRepaintsOnMouseActivity(true);
    if (check != nullptr)
    {
        check->startUpdateCheck();
        // The first poll comes one interval later, so even an update that is already known appears
        // after about a second.
        startTimer(pollIntervalMs);
    }
}

UpdateTag::~UpdateTag()
{
    stopTimer();
}

void UpdateTag::timerCallback()
{
    const bool available = check != nullptr && check->isUpdateAvailable();
    if (available != shown)
    {
        shown = available;
        // Focusability and title change together with the flag, before the accessibility event
        // below, so a screen reader that queries again finds the finished button.
        setWantsKeyboardFocus(shown);
        setTitle(shown ? "Update available" : juce::String());
        repaint();
        // JUCE returns null here when the component has no handler, for example while it is not in
        // a window.
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent(juce::AccessibilityEvent::structureChanged);
    }
    // Ending the poll makes the notice permanent: no later tick can set the flag back to false.
    if (shown)
        stopTimer();
}

bool UpdateTag::hitTest(int, int)
{
    // While this is false, JUCE passes the mouse to whatever lies behind the tag.
    return shown;
}

void UpdateTag::paint(juce::Graphics& g)
{
    if (! shown)
        return;
    g.setColour(isMouseOver() ? faceplate::ink.brighter(hoverBrightening) : faceplate::ink);
    g.setFont(faceplate::legendFont(typeface));
    g.drawText("UPDATE AVAILABLE", getLocalBounds(), juce::Justification::centredLeft, false);
    if (focusMark.isShown(*this))
    {
        const juce::Font font = faceplate::legendFont(typeface);
        const float textWidth = font.getStringWidthFloat("UPDATE AVAILABLE");
        // The outline hugs the text but stays inside the component: text 90 wide gives 94 in a tag
        // 200 wide, but 80 in one 80 wide.
        const auto area = getLocalBounds().toFloat().withWidth(std::min(static_cast<float>(getWidth()), textWidth + markPadUnits));
        keyboard::drawFocusOutline(g, area, keyboard::markCornerUnits, keyboard::markThicknessUnits);
    }
}

void UpdateTag::mouseUp(const juce::MouseEvent& e)
{
    // A press that turns into a drag does not open the page.
    if (! e.mouseWasDraggedSinceMouseDown())
        openDownloadPage();
}

void UpdateTag::openDownloadPage()
{
    // Clicks, keys and the screen reader's press action all end here, so this one test covers them
    // all.
    if (shown && check != nullptr && openPage)
        openPage(check->getDownloadPageUrl());
}

bool UpdateTag::keyPressed(const juce::KeyPress& key)
{
    // Returning false leaves other keys, such as Tab, to the parent components and focus
    // traversal.
    if (keyboard::actionFor(key) != keyboard::Action::press)
        return false;
    openDownloadPage();
    return true;
}

void UpdateTag::focusGained(FocusChangeType cause)
{
    focusMark.gained(*this, cause);
}

void UpdateTag::focusLost(FocusChangeType)
{
    focusMark.lost(*this);
}

namespace
{
// The notice for screen readers: a button once shown, nothing before.
class AccessibleNotice : public juce::AccessibilityHandler
{
public:
    explicit AccessibleNotice(UpdateTag& notice)
        : juce::AccessibilityHandler(notice, juce::AccessibilityRole::button,
                                     juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press,
                                                                            [&notice] { notice.openDownloadPage(); })),
          tag(notice)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState();
        // The state is computed on each query, so the same handler serves both before and after
        // the notice appears.
        return tag.isShown() ? state : state.withIgnored();
    }

    juce::String getHelp() const override { return "Opens the download page"; }

private:
    UpdateTag& tag;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> UpdateTag::createAccessibilityHandler()
{
    return std::make_unique<AccessibleNotice>(*this);
}
} // namespace corvane

#include "editor/UpdateTag.h"

#include "editor/FaceplateLookAndFeel.h"
#include "update/UpdateCheck.h"

namespace corvane
{
namespace
{
// Brightening of the notice while the pointer is over it.
constexpr float hoverBrightening = 0.25f;
} // namespace

UpdateTag::UpdateTag(UpdateCheck* updateCheck, juce::Typeface::Ptr face)
    : check(updateCheck),
      typeface(std::move(face)),
      openPage([](const juce::URL& url) { url.launchInDefaultBrowser(); })
{
    setRepaintsOnMouseActivity(true);
    if (check != nullptr)
    {
        check->startUpdateCheck();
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
        repaint();
    }
    if (shown)
        stopTimer();
}

bool UpdateTag::hitTest(int, int)
{
    return shown;
}

void UpdateTag::paint(juce::Graphics& g)
{
    if (! shown)
        return;
    g.setColour(isMouseOver() ? faceplate::ink.brighter(hoverBrightening) : faceplate::ink);
    g.setFont(faceplate::legendFont(typeface));
    g.drawText("UPDATE AVAILABLE", getLocalBounds(), juce::Justification::centredLeft, false);
}

void UpdateTag::mouseUp(const juce::MouseEvent& e)
{
    if (shown && check != nullptr && ! e.mouseWasDraggedSinceMouseDown() && openPage)
        openPage(check->getDownloadPageUrl());
}
} // namespace corvane

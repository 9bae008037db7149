// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane
{
class UpdateCheck;

// The "UPDATE AVAILABLE" line under the serial number. It starts the process's update check,
// polls it once a second until a newer release is known, then shows the notice for good;
// clicking the notice opens the product's download page. What is drawn and what takes clicks
// is the same: nothing, until the poll has shown the notice. Once shown it is a button for the
// keyboard (Space or Enter) and for screen readers too; before, neither can find it.
class UpdateTag : public juce::Component, private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 1000;

    // `check` may be null (no check in this process): the tag then stays empty and clickless.
    UpdateTag(UpdateCheck* check, juce::Typeface::Ptr typeface);
    ~UpdateTag() override;

    bool isShown() const noexcept { return shown; }
    bool isPolling() const { return isTimerRunning(); }

    // How the download page is opened; the system's browser unless replaced (tests must).
    void setPageOpener(std::function<void(const juce::URL&)> opener) { openPage = std::move(opener); }

    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Opens the download page, as a click on the notice does; nothing while it is hidden.
    void openDownloadPage();

private:
    void timerCallback() override;

    UpdateCheck* check;
    juce::Typeface::Ptr typeface;
    bool shown = false;  // the notice is on screen; only the poll sets it
    std::function<void(const juce::URL&)> openPage;
    keyboard::FocusMark focusMark;
};
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For the window tests: pointer and wheel events sent through a desktop window's peer as the
// platform would send them, pumping the platform event loop, and keeping snapshots to look at.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace juce
{
// JUCE's own single step of the platform event loop (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace corvane::testing
{
// With the variable CORVANE_SNAPSHOT_DIR set, writes the image there as name.png.
inline void keepForLooking(const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable("CORVANE_SNAPSHOT_DIR", {});
    if (folder.isEmpty())
        return;
    const juce::File file = juce::File(folder).getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

class PeerPointer
{
public:
    // `desktopWindow` must be on the desktop before the first event is sent.
    explicit PeerPointer(juce::Component& desktopWindow) : window(desktopWindow) {}

    // Pointer events in the window's units (an unscaled window: faceplate units).
    void move(juce::Point<float> p, juce::ModifierKeys mods = {}) { send(p, mods); }
    void press(juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        send(p, mods);
        send(p, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
    }
    void dragTo(juce::Point<float> p, juce::ModifierKeys mods = {}) { send(p, mods.withFlags(juce::ModifierKeys::leftButtonModifier)); }
    void release(juce::Point<float> p, juce::ModifierKeys mods = {}) { send(p, mods.withoutMouseButtons()); }
    void click(juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        press(p, mods);
        release(p, mods);
    }
    // A drag in steps of at most 5 units, as a real pointer reports it.
    void drag(juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        press(from, mods);
        const int steps = std::max(1, static_cast<int>(std::ceil(from.getDistanceFrom(to) / 5.0f)));
        for (int i = 1; i <= steps; ++i)
            dragTo(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)), mods);
        release(to, mods);
    }
    void wheel(juce::Point<float> p, float deltaX, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        window.getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p, nextTime(), details);
    }

    // Runs the platform event loop for about `ms` milliseconds.
    static void pump(int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(2);
    }

protected:
    // One clock for every bench, so a click never pairs with one of an earlier test.
    static juce::int64& clock()
    {
        static juce::int64 t = juce::Time::currentTimeMillis();
        return t;
    }
    static juce::int64 nextTime() { return clock() += 30; }

    // Keyboard modifiers reach mouse events through JUCE's global modifier state, which the
    // platform layer keeps up to date; set it as the platform would.
    void send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                           nextTime());
    }

    juce::Component& window;
};
} // namespace corvane::testing

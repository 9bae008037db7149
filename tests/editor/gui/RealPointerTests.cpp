// SPDX-License-Identifier: GPL-3.0-or-later
// Once, the knob turned by the X server's own pointer (xdotool), to show that the events a
// real pointer produces give the same result as the synthesised ones of the other tests.

#include "KnobBench.h"

#include <cstdlib>

namespace corvane::testing
{
namespace
{
bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0
           && juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

void xdotool(const juce::String& arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments).toRawUTF8()), 0) << arguments;
    KnobBench::pump(40);
}

TEST(RealPointer, AnXdotoolDragTurnsTheKnobAsTheSynthesisedDragDoes)
{
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool and an X display";

    KnobBench bench { "reverbMix" };
    const auto centre = KnobBench::centreOf("reverbMix");

    bench.set("reverbMix", 50.0f);
    bench.drag(centre, centre.translated(0.0f, -55.0f));
    const float synthesised = bench.value("reverbMix");
    EXPECT_FLOAT_EQ(synthesised, 75.0f);

    bench.set("reverbMix", 50.0f);
    juce::ModifierKeys::currentModifiers = {};
    GestureCounter gestures(bench.parameter("reverbMix"));
    const auto screen = bench.faceplate.localPointToGlobal(centre).roundToInt();
    xdotool("mousemove " + juce::String(screen.x) + " " + juce::String(screen.y));
    xdotool("mousedown 1");
    for (int step = 1; step <= 11; ++step)
        xdotool("mousemove " + juce::String(screen.x) + " " + juce::String(screen.y - 5 * step));
    xdotool("mouseup 1");
    KnobBench::pump(200);

    EXPECT_FLOAT_EQ(bench.value("reverbMix"), synthesised);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
}
} // namespace
} // namespace corvane::testing

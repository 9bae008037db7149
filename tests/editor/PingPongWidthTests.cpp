// SPDX-License-Identifier: GPL-3.0-or-later
// The delay's ping-pong width link: choosing mode 1 by hand opens the width fully, inside its
// own gesture; automation, other modes and a missing parameter leave the width alone.

#include "common/BareProcessor.h"
#include "common/GestureCounter.h"
#include "editor/PingPongWidth.h"

#include <gtest/gtest.h>

namespace corvane
{
// Sets up a mode from 0 to 3 and a width from 0 to 100 on a bare host, and lets the link under
// test join them. The tests move the mode with or without an open gesture, which is all that tells
// a hand from automation here, and then read the width back. The width starts at 30, so a link
// that did nothing can be told from one that opened it to 100.
class PingPongWidthLink : public ::testing::Test
{
protected:
    PingPongWidthLink()
        : mode(host.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID { "delayMode", 1 }, "Mode", 0, 3, 0))),
          width(host.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "delayWidth", 1 }, "Width",
                                                                      juce::NormalisableRange<float>(0.0f, 100.0f), 30.0f)))
    {
    }

    void chooseMode(int value, bool byHand)
    {
        if (byHand)
            mode.beginChangeGesture();
        // The host side takes normalised values: mode 1 of 0 to 3 goes in as 1/3.
        mode.setValueNotifyingHost(mode.convertTo0to1(static_cast<float>(value)));
        if (byHand)
            mode.endChangeGesture();
    }

    testing::BareProcessor host;
    juce::AudioParameterInt& mode;
    juce::AudioParameterFloat& width;
    // Declared last, so it is destroyed before the host that took the parameters.
    PingPongWidth link;
};

TEST_F(PingPongWidthLink, ModeOneByHandOpensTheWidthInItsOwnGesture)
{
    ASSERT_TRUE(link.attach(&mode, &width));

    struct Case { int mode; bool byHand; float widthBefore, widthAfter; int widthGestures; const char* what; };
    const Case cases[] = {
        { 1, true, 30.0f, 100.0f, 1, "mode 1 by hand opens the width" },
        { 1, false, 30.0f, 30.0f, 0, "automation to mode 1 does not" },
        { 2, true, 30.0f, 30.0f, 0, "other modes do not" },
        { 1, true, 100.0f, 100.0f, 0, "an already open width is left without a gesture" },
    };
    for (const auto& c : cases)
    {
        // Without this reset, choosing mode 1 in two cases running would be no change of mode.
        chooseMode(0, false);
        width.setValueNotifyingHost(width.convertTo0to1(c.widthBefore));

        // Counting starts once the width is in place, so the set-up write is not counted.
        testing::GestureCounter gestures(width);
        chooseMode(c.mode, c.byHand);
        EXPECT_FLOAT_EQ(width.get(), c.widthAfter) << c.what;
        EXPECT_EQ(gestures.begins, c.widthGestures) << c.what;
        EXPECT_EQ(gestures.ends, c.widthGestures) << c.what;
        EXPECT_EQ(gestures.changes, c.widthGestures) << c.what << ": the host hears the change";
    }
}

TEST_F(PingPongWidthLink, AttachesOnlyWhenBothParametersExistAndDetachesCleanly)
{
    EXPECT_FALSE(link.attach(&mode, nullptr));
    EXPECT_FALSE(link.attach(nullptr, &width));
    EXPECT_FALSE(link.isAttached());
    chooseMode(1, true);
    EXPECT_FLOAT_EQ(width.get(), 30.0f);

    ASSERT_TRUE(link.attach(&mode, &width));
    link.detach();
    // The mode is still 1 from the refused attachments above; it has to leave 1 before it can be
    // chosen again.
    chooseMode(0, false);
    chooseMode(1, true);
    EXPECT_FLOAT_EQ(width.get(), 30.0f) << "detached, it no longer listens";
}
} // namespace corvane

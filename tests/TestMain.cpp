// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/OfflineUpdateCheck.h"
#include "common/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its message manager for parameter listeners and async updates.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const corvane::testing::TemporaryHome home;
    corvane::test::installOfflineUpdateCheck();
    return RUN_ALL_TESTS();
}

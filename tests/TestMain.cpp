#include "common/TemporaryHome.h"
#include "update/Shared.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its message manager for parameter listeners and async updates.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const corvane::testing::TemporaryHome home;

    // No test reaches the vendor's site: a context made in a test gets an update check whose
    // fetch fails at once and whose cache path leads nowhere that exists.
    corvane::Shared::setUpdateCheckFactory([] {
        const auto nowhere = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getNonexistentChildFile("corvane-offline-update-check", "");
        return std::make_unique<corvane::UpdateCheck>(
            corvane::ProductInfo::thisBuild(), nowhere.getChildFile("update-check.txt"), "http://127.0.0.1",
            [](const juce::URL&, const juce::String&, const std::function<bool()>&) { return juce::String(); });
    });
    return RUN_ALL_TESTS();
}

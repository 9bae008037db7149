// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's window tests run inside a JUCE application (windows under an X server without
// a window manager need one); the tests run from its initialise and it quits with their result.

#include "common/OfflineUpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class GuiTestApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "Corvane editor tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String&) override
    {
        setApplicationReturnValue(RUN_ALL_TESTS());
        quit();
    }
    void shutdown() override {}
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}
};

juce::JUCEApplicationBase* createApplication()
{
    return new GuiTestApplication();
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    corvane::test::installOfflineUpdateCheck();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}

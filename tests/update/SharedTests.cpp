// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoopbackHttpServer.h"
#include "UpdateTestSupport.h"

#include "plugin/PluginProcessor.h"
#include "update/Shared.h"

namespace corvane::test
{
namespace
{
// Makes the contexts created while it lives use `factory`, and restores the previous one.
class ScopedUpdateCheckFactory
{
public:
    // The setter hands back the factory it replaces, which is kept for the destructor to put back,
    // so nested instances unwind in reverse order.
    explicit ScopedUpdateCheckFactory(Shared::UpdateCheckFactory factory)
        : previous(Shared::setUpdateCheckFactory(std::move(factory)))
    {
    }
    ~ScopedUpdateCheckFactory() { Shared::setUpdateCheckFactory(std::move(previous)); }

private:
    Shared::UpdateCheckFactory previous;
};

using SharedTest = UpdateTest;

TEST_F(SharedTest, ProcessorsOfOneProcessShareOneContextWhileAnyLives)
{
    // Weak, so that the test observes the context's lifetime without prolonging it.
    std::weak_ptr<Shared> first;
    {
        CorvaneEffectsAudioProcessor a;
        auto b = std::make_unique<CorvaneEffectsAudioProcessor>();
        EXPECT_EQ(&a.getSharedContext(), &b->getSharedContext());

        // The shared pointer returned here dies with the statement, leaving the two processors as
        // the owners under test.
        first = Shared::getShared();
        EXPECT_EQ(first.lock().get(), &a.getSharedContext());

        b.reset();
        EXPECT_FALSE(first.expired()) << "one processor still holds it";
    }
    EXPECT_TRUE(first.expired()) << "the last processor released it";

    // An expired weak pointer never revives, so this holds even if the new context lands at the
    // old address.
    CorvaneEffectsAudioProcessor later;
    EXPECT_TRUE(first.expired());
    EXPECT_NE(later.getSharedContext().getUpdateCheck(), nullptr);
}

TEST_F(SharedTest, AContextWithoutAnUpdateCheckIgnoresTheStart)
{
    // Declared before the processor, so it is in place when the context is created and outlives
    // it.
    const ScopedUpdateCheckFactory none([] { return std::unique_ptr<UpdateCheck>(); });
    CorvaneEffectsAudioProcessor processor;
    auto& shared = processor.getSharedContext();

    EXPECT_EQ(shared.getUpdateCheck(), nullptr);
    shared.startUpdateCheck();
    EXPECT_FALSE(shared.isUpdateAvailable());
}

// Destroying the last processor destroys the context, which stops a fetch that is waiting on
// an unresponsive server well within the 6 s limit.
TEST_F(SharedTest, DestroyingTheLastProcessorStopsARunningCheck)
{
    // Declared first because the factory's lambda holds a reference to it.
    LoopbackHttpServer server(LoopbackHttpServer::Behaviour::neverAnswer);
    const auto cache = cacheFile;
    const ScopedUpdateCheckFactory loopback([&server, cache] {
        return std::make_unique<UpdateCheck>(
            ProductInfo::thisBuild(), cache, server.address(),
            [](const juce::URL& url, const juce::String& name, const std::function<bool()>& shouldStop) {
                // A 30 s connection time-out and a 60 s deadline cannot end the fetch within the 3
                // s allowed below, so only the stop can.
                return update::fetchVersions(url, name, shouldStop, { 30000, 60000, 5 });
            });
    });

    auto first = std::make_unique<CorvaneEffectsAudioProcessor>();
    auto second = std::make_unique<CorvaneEffectsAudioProcessor>();
    first->getSharedContext().startUpdateCheck();
    // Reaches the same context as the first start, hence the single connection expected at the
    // end.
    second->getSharedContext().startUpdateCheck();
    // Without an accepted connection, the reset below might not interrupt a fetch in progress.
    ASSERT_TRUE(server.waitForConnection(std::chrono::seconds(5)));

    // A borrowed pointer, valid only until the second processor goes.
    const auto* check = first->getSharedContext().getUpdateCheck();
    first.reset();
    EXPECT_TRUE(check->isChecking()) << "the second processor keeps the check alive";

    const auto start = std::chrono::steady_clock::now();
    second.reset();
    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_FALSE(cacheFile.exists());
}
} // namespace
} // namespace corvane::test

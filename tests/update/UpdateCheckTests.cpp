// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoopbackHttpServer.h"
#include "UpdateTestSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <mutex>

namespace corvane::test
{
namespace
{
using Behaviour = LoopbackHttpServer::Behaviour;

const ProductInfo reverb { "reverb", "Corvane Reverb", "1.2.0" };

// A fetch that asks the loopback server with the given limits.
UpdateCheck::Fetch fetchWith(update::FetchLimits limits)
{
    return [limits](const juce::URL& url, const juce::String& name, const std::function<bool()>& shouldStop) {
        return update::fetchVersions(url, name, shouldStop, limits);
    };
}

// Starts the check and waits (at most `limit`) for its thread to finish.
void runToEnd(UpdateCheck& check, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    check.startUpdateCheck();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (check.isChecking() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(check.isChecking()) << "the check did not finish in time";
}

std::string filler(size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += "Corvane Effects 2.0\n";
    return text.substr(0, bytes);
}

// What the server says, and what the check makes of it.
struct ReplyCase
{
    const char* name;
    Behaviour behaviour;
    int status;
    std::string body;
    bool updateAvailable;
    bool cached;
};

const ReplyCase replyCases[] = {
    { "newer", Behaviour::reply, 200, newerVersionsText, true, true },
    { "same", Behaviour::reply, 200, "Corvane Reverb 1.2\n", false, true },
    { "not found", Behaviour::reply, 404, newerVersionsText, false, false },
    { "no line for us", Behaviour::reply, 200, "Corvane Effects 9.0\nCorvane Reverberator 9.0\n", false, false },
    { "empty body", Behaviour::reply, 200, "", false, false },
    { "megabyte body", Behaviour::reply, 200, newerVersionsText + filler(1 << 20), true, true },
    // The body is cut before it is searched: a line past the cut is never seen.
    { "line past the cut", Behaviour::reply, 200, filler(4096) + newerVersionsText, false, false },
    // A version cut at the limit ("1.10" cut to "1.1") is not read as a shorter one.
    { "line cut at the limit", Behaviour::reply, 200, filler(4096 - 19) + "\nCorvane Reverb 1.10\n", false, false },
    { "endless body", Behaviour::endlessBody, 200, "", false, false },
    { "binary garbage around our line", Behaviour::reply, 200, "\xff\xfe\x80\n" "Corvane Reverb 1.2.1\n\xc3\x28\n", true, true },
    { "version too long for 64 bits", Behaviour::reply, 200, "Corvane Reverb 1.99999999999999999999999\n", false, true },
};

class ServerReplyTest : public UpdateTest, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(ServerReplyTest, SetsTheFlagAndCachesOnlyAGoodAnswer)
{
    const auto& c = GetParam();
    LoopbackHttpServer server(c.behaviour, c.status, c.body);
    UpdateCheck check(reverb, cacheFile, server.address());

    const auto start = std::chrono::steady_clock::now();
    runToEnd(check);

    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_EQ(check.isUpdateAvailable(), c.updateAvailable);
    EXPECT_EQ(cacheFile.existsAsFile(), c.cached);
    if (c.cached)
    {
        const auto content = cacheFile.loadFileAsString();
        EXPECT_LE(content.fromFirstOccurrenceOf("\n", false, false).getNumBytesAsUTF8(), 4096u);
        EXPECT_TRUE(content.contains("Corvane Reverb "));
    }
    EXPECT_EQ(server.connectionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerReplyTest, ::testing::ValuesIn(replyCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

using FetchTest = UpdateTest;

// The reply is read up to the limit and the connection closed: an endless body ends the fetch
// with the lines before the cut.
TEST_F(FetchTest, AnEndlessBodyIsCutAndTheConnectionClosed)
{
    LoopbackHttpServer server(Behaviour::endlessBody);
    const auto url = juce::URL(server.address() + "/downloads/versions.txt");

    // The endless body is all 'x': no product line, so the fetch fails, having closed early.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(update::fetchVersions(url, "Corvane Reverb", {}).isEmpty());
    EXPECT_LT(secondsSince(start), 3.0);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.clientHungUp() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server.clientHungUp());
}

TEST_F(FetchTest, AServerThatNeverAnswersIsGivenUpOnAtTheTimeOut)
{
    LoopbackHttpServer server(Behaviour::neverAnswer);
    const auto url = juce::URL(server.address() + "/downloads/versions.txt");

    // The connection time-out also bounds waiting for the first byte; the deadline is far off.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(update::fetchVersions(url, "Corvane Reverb", {}, { 1000, 20000, 5 }).isEmpty());
    EXPECT_LT(secondsSince(start), 4.0);
    EXPECT_EQ(server.connectionCount(), 1);
}

// A byte a second keeps a connection time-out from ever firing; the deadline ends the fetch,
// even though by then the product's line may have arrived whole.
TEST_F(FetchTest, AServerThatDripsIsGivenUpOnAtTheDeadline)
{
    LoopbackHttpServer server(Behaviour::drip, 200, newerVersionsText);
    const auto url = juce::URL(server.address() + "/downloads/versions.txt");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(update::fetchVersions(url, "Corvane Reverb", {}, { 5000, 2000, 5 }).isEmpty());
    const auto seconds = secondsSince(start);
    EXPECT_GT(seconds, 1.9);
    EXPECT_LT(seconds, 4.0);
}

TEST_F(FetchTest, NothingListensAndTheFetchFails)
{
    int port = 0;
    {
        LoopbackHttpServer closed(Behaviour::neverAnswer);
        port = std::stoi(closed.address().substr(closed.address().rfind(':') + 1));
    }
    const auto url = juce::URL("http://127.0.0.1:" + juce::String(port) + "/downloads/versions.txt");
    EXPECT_TRUE(update::fetchVersions(url, "Corvane Reverb", {}, { 1000, 3000, 5 }).isEmpty());
}

using UpdateCheckTest = UpdateTest;

// Stopping the check (as destroying the last processor does) cancels a fetch that is waiting
// on the server, well within the stop limit, and leaves the flag and the cache alone.
TEST_F(UpdateCheckTest, AStopDuringTheFetchReturnsPromptly)
{
    LoopbackHttpServer server(Behaviour::neverAnswer);
    auto check = std::make_unique<UpdateCheck>(reverb, cacheFile, server.address(), fetchWith({ 30000, 60000, 5 }));

    check->startUpdateCheck();
    ASSERT_TRUE(server.waitForConnection(std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(check->isChecking());

    const auto start = std::chrono::steady_clock::now();
    check.reset();
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_FALSE(cacheFile.exists());
}

// A fetch that only notices the stop after it has an answer must not publish it.
TEST_F(UpdateCheckTest, AnAnswerArrivingAfterTheStopIsDropped)
{
    std::atomic<bool> fetching { false };
    UpdateCheck check(reverb, cacheFile, "http://127.0.0.1",
                      [&](const juce::URL&, const juce::String&, const std::function<bool()>& shouldStop) {
                          fetching = true;
                          while (!shouldStop())
                              std::this_thread::sleep_for(std::chrono::milliseconds(5));
                          return juce::String(newerVersionsText);
                      });
    check.startUpdateCheck();
    while (!fetching)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    EXPECT_TRUE(check.stopCheck());
    EXPECT_FALSE(check.isUpdateAvailable());
    EXPECT_FALSE(cacheFile.exists());
}

// Counts the fetches of a fake network and notes the thread each ran on.
struct FakeNetwork
{
    juce::String reply = newerVersionsText;
    std::atomic<int> calls { 0 };
    std::mutex mutex;
    juce::String threadName;
    bool onMessageThread = true;

    UpdateCheck::Fetch fetch()
    {
        return [this](const juce::URL&, const juce::String&, const std::function<bool()>&) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                if (auto* thread = juce::Thread::getCurrentThread())
                    threadName = thread->getThreadName();
            }
            ++calls;
            return reply;
        };
    }
};

TEST_F(UpdateCheckTest, AFreshCacheAnswersAtOnceWithoutTheThread)
{
    writeCacheText(juce::String(nowMs() - 1000) + "\n" + newerVersionsText);
    FakeNetwork network;
    UpdateCheck check(reverb, cacheFile, "http://127.0.0.1", network.fetch());

    check.startUpdateCheck();
    EXPECT_TRUE(check.isUpdateAvailable());
    EXPECT_FALSE(check.isChecking());
    EXPECT_EQ(network.calls.load(), 0);
}

TEST_F(UpdateCheckTest, AStaleCacheIsRefreshedOnTheCheckThread)
{
    writeCacheText(juce::String(nowMs() - 2 * 86400000LL) + "\nCorvane Reverb 1.2.0\n");
    FakeNetwork network;
    UpdateCheck check(reverb, cacheFile, "http://127.0.0.1", network.fetch());

    const auto before = nowMs();
    runToEnd(check);
    EXPECT_TRUE(check.isUpdateAvailable());
    EXPECT_EQ(network.calls.load(), 1);
    EXPECT_FALSE(network.onMessageThread);
    EXPECT_EQ(network.threadName, "Corvane update check");

    juce::String text;
    EXPECT_TRUE(update::readCache(cacheFile, text, nowMs()));
    EXPECT_EQ(text, newerVersionsText);
    EXPECT_GE(cacheFile.loadFileAsString().upToFirstOccurrenceOf("\n", false, false).getLargeIntValue(), before);
}

TEST_F(UpdateCheckTest, AFailedFetchKeepsTheOldCacheAndItsAnswer)
{
    const auto stale = juce::String(nowMs() - 2 * 86400000LL) + "\n" + newerVersionsText;
    writeCacheText(stale);
    FakeNetwork network;
    network.reply = {};
    UpdateCheck check(reverb, cacheFile, "http://127.0.0.1", network.fetch());

    runToEnd(check);
    EXPECT_EQ(network.calls.load(), 1);
    EXPECT_TRUE(check.isUpdateAvailable());
    EXPECT_EQ(cacheFile.loadFileAsString(), stale);
}

TEST_F(UpdateCheckTest, ASecondStartDoesNotFetchAgain)
{
    LoopbackHttpServer server(Behaviour::reply, 200, newerVersionsText);
    UpdateCheck check(reverb, cacheFile, server.address());

    runToEnd(check);
    ASSERT_TRUE(cacheFile.deleteFile()); // even with no cache to answer from
    runToEnd(check);
    EXPECT_TRUE(check.isUpdateAvailable());
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_FALSE(cacheFile.exists());
}

// Starting never waits for the network: the message thread returns at once while the fetch
// is still blocked.
TEST_F(UpdateCheckTest, StartingNeverBlocksTheMessageThread)
{
    LoopbackHttpServer server(Behaviour::neverAnswer);
    UpdateCheck check(reverb, cacheFile, server.address(), fetchWith({ 30000, 60000, 5 }));

    const auto start = std::chrono::steady_clock::now();
    check.startUpdateCheck();
    EXPECT_LT(secondsSince(start), 0.2);
    EXPECT_TRUE(check.hasStarted());
    EXPECT_FALSE(check.isUpdateAvailable());
}

TEST(UpdateCheckAddresses, FollowTheSiteAddressAndTheProduct)
{
    UpdateCheck check(reverb, juce::File(), "https://example.test");
    EXPECT_EQ(check.getVersionsUrl().toString(false), "https://example.test/downloads/versions.txt");
    EXPECT_EQ(check.getDownloadPageUrl().toString(false), "https://example.test/download/reverb/");

    const auto shipped = UpdateCheck::createDefault();
    EXPECT_TRUE(shipped->getVersionsUrl().toString(false).startsWith("https://"));
    EXPECT_EQ(shipped->getProduct().name, "Corvane Reverb");
    EXPECT_EQ(shipped->getProduct().version, "1.2.0");
    const auto applicationData = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    EXPECT_EQ(shipped->getCacheFile(), applicationData.getChildFile("Corvane Audio").getChildFile("update-check.txt"));
    EXPECT_TRUE(applicationData.isAChildOf(juce::File(std::getenv("HOME")))) << "tests run with a temporary home folder";
    EXPECT_FALSE(shipped->hasStarted());
}
} // namespace
} // namespace corvane::test

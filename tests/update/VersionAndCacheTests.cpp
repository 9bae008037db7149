// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateTestSupport.h"

#include <thread>

namespace corvane::test
{
namespace
{
// Tests how the update check finds this product's version in a list, orders two versions, and
// reads and writes its cache file. Tables of cases feed the parameterised tests, so one more row
// is one more test. The cache tests run in the fixture's own empty folder and pass a fixed "now"
// to the read and write calls, which lets them test the one-day limit to the millisecond without
// waiting. The later tests cover what a table cannot: missing, oversized and blocked files, a link
// in the cache's place, and a reader running while the cache is rewritten.
struct FindVersionCase
{
    const char* name;
    const char* text;
    // Empty when no line holds a usable version.
    const char* expected;
};

// Each name goes through caseName, which replaces spaces and hyphens only. It must otherwise
// consist of letters, digits and underscores and stay unique, or gtest rejects the suite.
const FindVersionCase findVersionCases[] = {
    { "plain line", "Corvane Reverb 1.2.1", "1.2.1" },
    { "among other products", "Corvane Effects 2.0\nCorvane Reverb 1.3\nCorvane Modulation 4.1", "1.3" },
    { "white space at both ends", "  \t Corvane Reverb 1.2.1 \t \r\n", "1.2.1" },
    { "windows line ends", "Corvane Effects 2.0\r\nCorvane Reverb 1.4.0\r\n", "1.4.0" },
    { "name only begins with ours", "Corvane Reverberator 9.9\nCorvane Reverb2 9.9", "" },
    { "name in another case", "corvane reverb 9.9", "" },
    { "a letter in the version", "Corvane Reverb v1.3", "" },
    { "a letter later in the version", "Corvane Reverb 1.3b", "" },
    { "a bad line before a good one", "Corvane Reverb 1.x\nCorvane Reverb 1.5", "1.5" },
    { "the first good line wins", "Corvane Reverb 1.5\nCorvane Reverb 1.6", "1.5" },
    { "dots and no digit", "Corvane Reverb ...", "" },
    { "no version", "Corvane Reverb \nCorvane Reverb", "" },
    { "empty text", "", "" },
    { "forty-digit token", "Corvane Reverb 1.2345678901234567890123456789012345678901", "1.2345678901234567890123456789012345678901" },
};

class FindVersionTest : public ::testing::TestWithParam<FindVersionCase>
{
};

TEST_P(FindVersionTest, FindsTheVersionOfExactlyThisProduct)
{
    // The product name is fixed, so the rows vary the list around it.
    EXPECT_EQ(update::findVersion(GetParam().text, "Corvane Reverb"), juce::String(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FindVersionTest, ::testing::ValuesIn(findVersionCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

struct IsNewerCase
{
    const char* candidate;
    const char* current;
    bool newer;
};

// "1.2" against "1.2.0" is false in both directions, so a missing number counts as 0. "1.10" over
// "1.9" rules out a comparison as text. The last two rows sit on either side of the largest signed
// 64-bit value: that value still compares, one more does not.
const IsNewerCase isNewerCases[] = {
    { "1.2.1", "1.2.0", true },
    { "1.2.0", "1.2.1", false },
    { "1.2.0", "1.2.0", false },
    { "1.2", "1.2.0", false },
    { "1.2.0", "1.2", false },
    { "1.2.0.1", "1.2", true },
    { "1.10", "1.9", true },
    { "1.9", "1.10", false },
    { "2", "1.99.99", true },
    { "01.2.1", "1.2.0", true },
    { "1..3", "1.0.2", true }, // an empty number counts as 0
    { "", "1.2.0", false },
    { "1.2.1", "", false },
    // Too large for 64 bits: not a version we can compare, so never newer.
    { "1.2345678901234567890123456789012345678901", "1.2.0", false },
    { "1.9223372036854775808", "1.2.0", false },
    { "1.9223372036854775807", "1.2.0", true },
};

class IsNewerTest : public ::testing::TestWithParam<IsNewerCase>
{
};

TEST_P(IsNewerTest, ComparesNumberByNumber)
{
    const auto& c = GetParam();
    // These cases have no names of their own, so the message carries the pair that failed.
    EXPECT_EQ(update::isNewer(c.candidate, c.current), c.newer) << c.candidate << " against " << c.current;
}

INSTANTIATE_TEST_SUITE_P(Cases, IsNewerTest, ::testing::ValuesIn(isNewerCases));

// The cache file's content against its expected freshness and text, read at a fixed "now".
struct CacheCase
{
    const char* name;
    // Owns its characters, because stamped() returns a temporary that a plain pointer would
    // outlive.
    std::string content;
    bool fresh;
    const char* text;
};

// Stands in for the real clock, so rows one millisecond apart cannot drift across the limit.
constexpr std::int64_t cacheNowMs = 1800000000000;

// Builds a cache file's content: the stamp in decimal, a line feed, then the text. The stamp lies
// ageMs before cacheNowMs, so a negative age puts it in the future: -60000 gives 1800000060000.
std::string stamped(std::int64_t ageMs, const char* text)
{
    return std::to_string(cacheNowMs - ageMs) + "\n" + text;
}

// A cache is fresh while its age is at least 0 and below 86400000 ms, which is 24 hours. Freshness
// and text are separate results: a stale or unreadable stamp still hands back the text after the
// first line feed. Digits before garbage count, so "1799999999000abc" is one second old and fresh.
const CacheCase cacheCases[] = {
    { "just fresh", stamped(86399999, "Corvane Reverb 1.2.1\n"), true, "Corvane Reverb 1.2.1\n" },
    { "just stale", stamped(86400000, "Corvane Reverb 1.2.1\n"), false, "Corvane Reverb 1.2.1\n" },
    { "written now", stamped(0, "x"), true, "x" },
    { "stamp zero", "0\nCorvane Reverb 1.2.1", false, "Corvane Reverb 1.2.1" },
    { "empty stamp", "\nCorvane Reverb 1.2.1", false, "Corvane Reverb 1.2.1" },
    { "garbage stamp", "yesterday\nCorvane Reverb 1.2.1", false, "Corvane Reverb 1.2.1" },
    { "negative stamp", "-5\nx", false, "x" },
    { "no line feed", std::to_string(cacheNowMs), true, "" },
    { "empty file", "", false, "" },
    { "stamp in the future", stamped(-60000, "x"), false, "x" },
    { "stamp too large for 64 bits", "99999999999999999999999\nx", false, "x" },
    { "digits then garbage", std::to_string(cacheNowMs - 1000) + "abc\nx", true, "x" },
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one from UpdateTest.
class CacheTest : public UpdateTest, public ::testing::WithParamInterface<CacheCase>
{
};

TEST_P(CacheTest, ReadsFreshnessAndText)
{
    writeCacheText(juce::String::fromUTF8(GetParam().content.data(), static_cast<int>(GetParam().content.size())));

    // Starts filled, so the rows that expect empty text fail if readCache leaves its argument
    // untouched.
    juce::String text = "left over";
    EXPECT_EQ(update::readCache(cacheFile, text, cacheNowMs), GetParam().fresh);
    EXPECT_EQ(text, juce::String(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, CacheTest, ::testing::ValuesIn(cacheCases),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

using CacheFileTest = UpdateTest;

TEST_F(CacheFileTest, AMissingFileIsStaleAndEmpty)
{
    juce::String text = "left over";
    EXPECT_FALSE(update::readCache(cacheFile, text, cacheNowMs));
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(CacheFileTest, WriteThenReadGivesTheTextBack)
{
    const juce::String versions = "Corvane Effects 2.0\nCorvane Reverb 1.2.1\n";
    update::writeCache(cacheFile, versions, cacheNowMs);

    // Checks the bytes on disk as well, since the round trip alone would pass with any format that
    // both functions agree on.
    EXPECT_EQ(cacheFile.loadFileAsString(), juce::String(cacheNowMs) + "\n" + versions);
    juce::String text;
    EXPECT_TRUE(update::readCache(cacheFile, text, cacheNowMs + 1000));
    EXPECT_EQ(text, versions);
    // Only the cache itself is left in the folder: the temporary file was moved into place.
    EXPECT_EQ(cacheFile.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// A file larger than any cache we write was not written by us: it is ignored, and reading it
// stops at the bound (a device that never ends reads no further).
TEST_F(CacheFileTest, AnOversizedOrEndlessFileIsStaleAndEmpty)
{
    const auto freshStamp = std::to_string(cacheNowMs) + "\n";
    // 1000 lines of 19 bytes and a 14-byte stamp line make 19014 bytes. The stamp is fresh, so
    // size is the one reason left to reject the file.
    writeCacheText(juce::String(freshStamp) + juce::String::repeatedString("Corvane Reverb 9.9\n", 1000));
    juce::String text;
    EXPECT_FALSE(update::readCache(cacheFile, text, cacheNowMs));
    EXPECT_TRUE(text.isEmpty());

    ASSERT_TRUE(cacheFile.deleteFile());
    // The device reports no length of its own, so a check of the file size would let it through;
    // the read itself has to be bounded.
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(cacheFile, true));
    EXPECT_FALSE(update::readCache(cacheFile, text, cacheNowMs));
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(CacheFileTest, AnUnwritableFolderIsIgnoredSilently)
{
    // The cache's folder cannot be made: a plain file stands where it would go.
    const auto blocker = folder.getChildFile("Corvane Audio");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));

    update::writeCache(cacheFile, "Corvane Reverb 1.2.1\n", cacheNowMs);
    EXPECT_FALSE(cacheFile.exists());
    EXPECT_EQ(blocker.loadFileAsString(), "not a folder");
}

// Writing replaces the file in one step, so a reader in another process sees the old cache
// or the new one, never a cut one; a link in the cache's place is replaced, not written through.
TEST_F(CacheFileTest, AReaderNeverSeesAHalfWrittenCache)
{
    // Round 12 gives 4000 times "2", then a line ending in 1.2.12. The long run of digits makes a
    // partly written file easy to tell by its length or its missing last line feed.
    const auto bodyOf = [](int round) {
        return juce::String::repeatedString(juce::String(round % 10), 4000) + "\nCorvane Reverb 1.2." + juce::String(round) + "\n";
    };
    // A complete cache must exist before the reader starts, since a missing file loads as empty
    // text and would count as torn.
    update::writeCache(cacheFile, bodyOf(0), cacheNowMs);

    std::atomic<bool> writing { true };
    std::atomic<int> torn { 0 };
    std::thread reader([&] {
        while (writing)
        {
            const auto content = cacheFile.loadFileAsString();
            const auto body = content.fromFirstOccurrenceOf("\n", false, false);
            if (!content.startsWith(juce::String(cacheNowMs) + "\n") || body.length() < 4000 || !body.endsWithChar('\n'))
                ++torn;
        }
    });
    for (int round = 1; round <= 300; ++round)
        update::writeCache(cacheFile, bodyOf(round), cacheNowMs);
    // Must come before join(), which otherwise waits for a loop that does not end.
    writing = false;
    reader.join();

    EXPECT_EQ(torn.load(), 0);

    const auto elsewhere = folder.getChildFile("user-file.txt");
    ASSERT_TRUE(elsewhere.replaceWithText("keep me"));
    ASSERT_TRUE(cacheFile.deleteFile());
    ASSERT_TRUE(elsewhere.createSymbolicLink(cacheFile, true));
    update::writeCache(cacheFile, "Corvane Reverb 1.2.1\n", cacheNowMs);
    // Both checks are needed: the target would also stay unchanged if the write had failed, and
    // the vanished link shows that a new file took its place.
    EXPECT_EQ(elsewhere.loadFileAsString(), "keep me");
    EXPECT_FALSE(cacheFile.isSymbolicLink());
}
} // namespace
} // namespace corvane::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateCheck.h"

#include "core/ProductInfo.h"
#include "core/TextFromBytes.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvane
{
// Decides whether a newer release exists from a short text list of products and versions, taken
// from a disk cache while that is fresh and from the network otherwise. Only the first call of
// startUpdateCheck acts: it answers on the calling thread or starts the worker, whose run fetches,
// caches and answers. Both paths end in answerFrom, which finds the product's line and stores the
// comparison in an atomic flag for other threads to poll. During a network fetch a further thread
// watches the stream, so that a blocked call can be cut short.
ProductInfo ProductInfo::thisBuild()
{
    return { product::updateId, product::name, product::version };
}

namespace update
{
namespace
{
constexpr const char* versionCharacters = "0123456789.";
constexpr const char* digitCharacters = "0123456789";

// The value of the digits at the start of `text`; 0 when there are none, nothing when the
// number does not fit in 64 bits.
std::optional<std::int64_t> leadingNumber(juce::String::CharPointerType text)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;

    for (; juce::CharacterFunctions::isDigit(*text); ++text)
    {
        const auto digit = static_cast<std::int64_t>(*text - '0');
        // Tested before multiplying, since signed overflow is undefined. The limit is
        // 9223372036854775807: after 922337203685477580 a digit 7 still passes, while a digit 8
        // lowers the bound to 922337203685477579 and is refused.
        if (value > (largest - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The numbers of a dotted version; a part without leading digits counts as 0. Nothing when a
// part overflows.
std::optional<std::vector<std::int64_t>> versionNumbers(const juce::String& version)
{
    std::vector<std::int64_t> numbers;
    int start = 0;

    for (;;)
    {
        const int dot = version.indexOfChar(start, '.');
        // The substring lives until the end of this full expression, long enough for leadingNumber
        // to walk its characters. "1.2" gives "1" and then "2"; a trailing dot adds a final 0.
        const auto number = leadingNumber(version.substring(start, dot < 0 ? version.length() : dot).getCharPointer());
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
        if (dot < 0)
            return numbers;
        start = dot + 1;
    }
}

// Cancels a web stream once the fetch's deadline passes or its owner asks it to stop, so a
// blocked connect or read returns. Lives only for one fetch, and must end (finish or
// destruction) before the stream does.
class FetchWatchdog
{
public:
    FetchWatchdog(juce::WebInputStream& streamToWatch, const std::function<bool()>& stopRequested, int deadlineMs)
        : stream(streamToWatch),
          shouldStop(stopRequested),
          deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs)),
          watcher([this] { watch(); })
    {
    }

    ~FetchWatchdog() { finish(); }

    // Safe to call twice: the destructor's call finds the thread already joined. Once it returns,
    // the watcher can neither touch the stream nor change the fired flag.
    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_all();
        if (watcher.joinable())
            watcher.join();
    }

    bool hasFired() const noexcept { return fired.load(); }

private:
    // How often a stop request is looked for.
    static constexpr std::chrono::milliseconds pollInterval { 20 };

    void watch()
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The stop request is called with the mutex held, so it must not call finish. Spurious
            // wake-ups only repeat the tests.
            while (!done && std::chrono::steady_clock::now() < deadline && !(shouldStop && shouldStop()))
                wake.wait_for(lock, pollInterval);

            // A fetch that finished first wins, even if the deadline has passed by the time the
            // watcher wakes.
            if (done)
                return;
            fired = true;
        }
        // Cancelled outside the lock, so finish can take the mutex meanwhile; its join still waits
        // for this call to return.
        stream.cancel();
    }

    juce::WebInputStream& stream;
    // Held by reference, so the caller's function must outlive the watchdog.
    const std::function<bool()>& shouldStop;
    const std::chrono::steady_clock::time_point deadline;

    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;               // guarded by mutex; set by the fetching thread
    std::atomic<bool> fired { false }; // written by the watcher, read by the fetching thread
    std::thread watcher;             // last: starts once everything above exists
};

} // namespace

juce::String keptVersionsText(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    if (size > static_cast<size_t>(maxVersionsBytes))
    {
        size = static_cast<size_t>(maxVersionsBytes);
        // Stops just after the last line feed that fits. Without one in the first 4096 bytes,
        // nothing is kept.
        while (size > 0 && bytes[size - 1] != '\n')
            --size;
    }
    return textFromBytes(bytes, size);
}

bool readCache(const juce::File& file, juce::String& text, std::int64_t nowMs)
{
    text.clear();

    if (!file.existsAsFile() || file.getSize() > maxCacheFileBytes)
        return false;

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;

    // Bounded even when the size said otherwise (a device or a file still growing).
    juce::MemoryBlock data;
    in.readIntoMemoryBlock(data, maxCacheFileBytes + 1);
    if (static_cast<std::int64_t>(data.getSize()) > maxCacheFileBytes)
        return false;

    const auto whole = textFromBytes(data.getData(), data.getSize());
    const int lineEnd = whole.indexOfChar('\n');
    // Filled before the stamp is judged, because run falls back on a stale text when its fetch
    // brings nothing.
    if (lineEnd >= 0)
        text = whole.substring(lineEnd + 1);

    // An overflowing stamp becomes 0 and so counts as stale. An age of exactly 86400000 ms is
    // stale too.
    const auto stamp = leadingNumber(whole.getCharPointer()).value_or(0);
    // A stamp later than now (a clock set back, or a hand-edited file) would otherwise keep
    // the answer for ever.
    return stamp > 0 && stamp <= nowMs && nowMs - stamp < cacheLifetimeMs;
}

void writeCache(const juce::File& file, const juce::String& text, std::int64_t nowMs)
{
    if (file.getParentDirectory().createDirectory().failed())
        return;

    // Declared outside the block below, so the output stream is closed before the rename. On an
    // early return its destructor removes the temporary file.
    const juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk())
            return;

        const auto content = juce::String(nowMs) + "\n" + text;
        out.write(content.toRawUTF8(), content.getNumBytesAsUTF8());
        // Pushes buffered bytes out first, so that the status also covers a late write failure
        // such as a full disk.
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    temporary.overwriteTargetFileWithTemporary();
}

juce::String fetchVersions(const juce::URL& versionsUrl, const juce::String& productName,
                           const std::function<bool()>& shouldStop, const FetchLimits& limits)
{
    if (shouldStop && shouldStop())
        return {};

    juce::WebInputStream stream(versionsUrl, false);
    stream.withConnectionTimeout(limits.connectionTimeoutMs).withNumRedirectsToFollow(limits.maxRedirects);

    // Declared after the stream and therefore destroyed before it, which keeps the early returns
    // below from leaving a watcher on a dead stream.
    FetchWatchdog watchdog(stream, shouldStop, limits.deadlineMs);

    if (!stream.connect(nullptr) || watchdog.hasFired() || stream.getStatusCode() != 200)
        return {};

    // One byte past what is kept tells a cut reply from a complete one; nothing more is read.
    juce::MemoryBlock body;
    char buffer[1024];
    bool complete = false;

    while (body.getSize() <= static_cast<size_t>(maxVersionsBytes))
    {
        // With full reads this asks for 1024 bytes four times and then for 1, ending the loop at
        // 4097 bytes.
        const auto wanted = std::min(sizeof(buffer), static_cast<size_t>(maxVersionsBytes) + 1 - body.getSize());
        const int received = stream.read(buffer, static_cast<int>(wanted));
        if (received <= 0)
        {
            complete = true;
            break;
        }
        body.append(buffer, static_cast<size_t>(received));
    }

    // Joined before the flag is read, so a cancellation that ended the loop cannot be missed.
    watchdog.finish();
    // A read that ended early through an error looks like the end of the body, so the stream is
    // asked; a partial list is then dropped, not cached.
    if (watchdog.hasFired() || (complete && stream.isError()))
        return {};

    auto text = keptVersionsText(body.getData(), body.getSize());
    // Keeps an unrelated page served with status 200 out of the cache.
    return findVersion(text, productName).isNotEmpty() ? text : juce::String();
}

juce::String findVersion(const juce::String& text, const juce::String& productName)
{
    const auto prefix = productName + " ";

    for (const auto& rawLine : juce::StringArray::fromLines(text))
    {
        const auto line = rawLine.trim();
        if (!line.startsWith(prefix))
            continue;

        const auto version = line.substring(prefix.length()).trim();
        // For a product "Foo", the line "Foo Pro 2.0" passes the prefix test but fails here on its
        // letters, and the search goes on. The digit test refuses an empty rest or bare dots.
        if (version.containsOnly(versionCharacters) && version.containsAnyOf(digitCharacters))
            return version;
    }
    return {};
}

bool isNewer(const juce::String& candidate, const juce::String& current)
{
    // An empty version would otherwise parse as a single 0 and make any positive release look
    // newer.
    if (candidate.isEmpty() || current.isEmpty())
        return false;

    const auto candidateNumbers = versionNumbers(candidate);
    const auto currentNumbers = versionNumbers(current);
    if (!candidateNumbers || !currentNumbers)
        return false;

    const auto count = std::max(candidateNumbers->size(), currentNumbers->size());
    for (size_t i = 0; i < count; ++i)
    {
        // Missing parts count as 0: "1.2.1" against "1.2" is decided by 1 against 0 in the third
        // place.
        const auto a = i < candidateNumbers->size() ? (*candidateNumbers)[i] : 0;
        const auto b = i < currentNumbers->size() ? (*currentNumbers)[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}
} // namespace update

UpdateCheck::UpdateCheck(ProductInfo productToCheck, juce::File cache, const juce::String& siteAddress,
                         Fetch fetchFunction)
    : juce::Thread(threadName),
      product(std::move(productToCheck)),
      versionsUrl(siteAddress + "/downloads/versions.txt"),
      downloadPageUrl(siteAddress + "/download/" + product.id + "/"),
      cacheFile(std::move(cache)),
      fetch(fetchFunction ? std::move(fetchFunction)
                          : Fetch([](const juce::URL& url, const juce::String& name,
                                     const std::function<bool()>& shouldStop) {
                                return update::fetchVersions(url, name, shouldStop);
                            }))
{
}

UpdateCheck::~UpdateCheck()
{
    // Done here rather than left to the base class, because run uses members that are destroyed
    // before the base destructor starts.
    stopCheck();
}

bool UpdateCheck::stopCheck(int timeoutMs)
{
    return stopThread(timeoutMs);
}

std::unique_ptr<UpdateCheck> UpdateCheck::createDefault()
{
    return std::make_unique<UpdateCheck>(ProductInfo::thisBuild(), defaultCacheFile(), product::updateSiteAddress);
}

juce::File UpdateCheck::defaultCacheFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Corvane Audio")
        .getChildFile("update-check.txt");
}

void UpdateCheck::startUpdateCheck()
{
    // Test and set are one atomic step, so two simultaneous callers cannot both pass. The flag is
    // not reset, so a stopped check cannot be started again.
    if (started.exchange(true))
        return;

    juce::String text;
    if (update::readCache(cacheFile, text, juce::Time::currentTimeMillis()))
        answerFrom(text);
    else
        startThread(juce::Thread::Priority::background);
}

void UpdateCheck::run()
{
    // Taken before the fetch, so the cached stamp never makes an answer look younger than it is.
    const auto nowMs = juce::Time::currentTimeMillis();

    juce::String text;
    if (!update::readCache(cacheFile, text, nowMs))
    {
        const auto fetched = fetch(versionsUrl, product.name, [this] { return threadShouldExit(); });
        if (threadShouldExit())
            return;

        // After a failed fetch the stale text still gives the answer, and the file keeps its old
        // stamp, so a later check asks the server again.
        if (fetched.isNotEmpty())
        {
            text = fetched;
            update::writeCache(cacheFile, text, nowMs);
        }
    }
    answerFrom(text);
}

void UpdateCheck::answerFrom(const juce::String& versionsText)
{
    // A product missing from the list yields an empty version, which isNewer turns into false.
    updateAvailable = update::isNewer(update::findVersion(versionsText, product.name), product.version);
}
} // namespace corvane

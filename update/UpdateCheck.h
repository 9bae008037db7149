// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace corvane
{
// Who is asking the vendor's site: this build's product id, display name and version.
struct ProductInfo
{
    juce::String id;      // lower-case id, also the last path element of the download page
    juce::String name;    // display name, looked up in the versions list
    juce::String version; // the running build's dotted version

    static ProductInfo thisBuild();
};

namespace update
{
// A versions reply is cut to this many bytes before it is searched or cached.
inline constexpr int maxVersionsBytes = 4096;
// An answer younger than this (in ms) is used without asking the server again.
inline constexpr std::int64_t cacheLifetimeMs = 86400000;
// A cache file larger than the largest one writeCache produces has been tampered with.
inline constexpr std::int64_t maxCacheFileBytes = 2 * maxVersionsBytes;

struct FetchLimits
{
    int connectionTimeoutMs = 5000;
    // The whole fetch, from opening the connection to the last byte read: a server that
    // answers a byte at a time is given up on here.
    int deadlineMs = 10000;
    int maxRedirects = 5;
};

// At most maxVersionsBytes of a reply's body as text: a longer reply loses its last, cut line,
// so a cut version number is never read as a shorter one. Bytes of broken UTF-8 read as '?'.
juce::String keptVersionsText(const void* data, size_t size);

// Reads the cache file: `text` receives everything after the first line feed, and the result
// says whether the stamp on the first line is at most a day older than `nowMs`. Reads at most
// maxCacheFileBytes; a larger file, a missing one, a stamp of 0, an unparsable stamp or one
// later than `nowMs` is stale (a larger file also gives an empty text). Bytes of broken UTF-8
// read as '?'.
bool readCache(const juce::File& file, juce::String& text, std::int64_t nowMs);

// Stores `nowMs` and `text` in the cache file, replacing it atomically (a temporary file
// beside it, then a rename). Creates the folder. Any failure leaves the old file and is silent.
void writeCache(const juce::File& file, const juce::String& text, std::int64_t nowMs);

// HTTP GET of the versions list. Returns the body cut to maxVersionsBytes (a line cut at the
// limit is dropped), or an empty string when the request fails, the status is not 200, the
// deadline passes, `shouldStop` turns true, or the body has no version for `productName`.
// Never reads more of the body than it keeps. `shouldStop` is polled from another thread.
juce::String fetchVersions(const juce::URL& versionsUrl, const juce::String& productName,
                           const std::function<bool()>& shouldStop, const FetchLimits& limits = {});

// The version on the first line of `text` that reads "<productName> <digits and dots>"
// (trimmed, case-sensitive); empty if none.
juce::String findVersion(const juce::String& text, const juce::String& productName);

// Compares dotted versions number by number ("1.10" > "1.9", "1.2" == "1.2.0"). An empty
// version, or a candidate with a number too large for 64 bits, is never newer.
bool isNewer(const juce::String& candidate, const juce::String& current);
} // namespace update

// The once-per-process question to the vendor's site: is there a newer release of this
// product? The answer is cached on disk for a day. The request runs on this worker thread;
// the message thread only starts it and polls isUpdateAvailable.
class UpdateCheck : private juce::Thread
{
public:
    // Fetches the versions list. The last argument turns true when the fetch must give up.
    using Fetch = std::function<juce::String(const juce::URL& versionsUrl, const juce::String& productName,
                                             const std::function<bool()>& shouldStop)>;

    // Stops a running check, waiting up to this long.
    static constexpr int stopTimeoutMs = 6000;

    // `siteAddress` is the vendor site's base address; `fetch` defaults to update::fetchVersions.
    UpdateCheck(ProductInfo product, juce::File cacheFile, const juce::String& siteAddress, Fetch fetch = {});
    ~UpdateCheck() override;

    // The check as shipped: this build, the site constant, the cache in the user's
    // application-data folder and the real network.
    static std::unique_ptr<UpdateCheck> createDefault();
    static juce::File defaultCacheFile();

    // Message thread. The first call answers from a fresh cache at once, or else starts the
    // worker thread; later calls do nothing.
    void startUpdateCheck();

    // Asks a running check to stop and waits up to `timeoutMs` for it; a check stopped during
    // its fetch leaves the flag and the cache as they were. True when no check is running.
    bool stopCheck(int timeoutMs = stopTimeoutMs);

    // Any thread.
    bool isUpdateAvailable() const noexcept { return updateAvailable.load(); }
    bool hasStarted() const noexcept { return started.load(); }
    bool isChecking() const { return isThreadRunning(); }

    const ProductInfo& getProduct() const noexcept { return product; }
    const juce::URL& getVersionsUrl() const noexcept { return versionsUrl; }
    const juce::URL& getDownloadPageUrl() const noexcept { return downloadPageUrl; }
    const juce::File& getCacheFile() const noexcept { return cacheFile; }

    static constexpr const char* threadName = "Corvane update check";

private:
    void run() override;
    void answerFrom(const juce::String& versionsText);

    const ProductInfo product;
    const juce::URL versionsUrl;
    const juce::URL downloadPageUrl;
    const juce::File cacheFile;
    const Fetch fetch;

    // Set once by the first startUpdateCheck (message thread).
    std::atomic<bool> started { false };
    // Written once by whichever thread computes the answer; read by the editor.
    std::atomic<bool> updateAvailable { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateCheck)
};
} // namespace corvane

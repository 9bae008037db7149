// SPDX-License-Identifier: GPL-3.0-or-later
// The update check's cache file, as another program or a hand edit may leave it.
#include "fuzz/FuzzSupport.h"

#include "update/UpdateCheck.h"

namespace corvane::fuzz
{
int fuzzUpdateCache(const std::uint8_t* data, std::size_t size)
{
    const auto file = scratchFile("update-check.txt");
    check(file.replaceWithData(data, size), "cannot write the scratch file");

    juce::String text;
    const bool fresh = update::readCache(file, text, cacheNowMs);
    check(text.getNumBytesAsUTF8() <= static_cast<size_t>(update::maxCacheFileBytes),
          "readCache returned more text than a cache file may hold");
    check(!fresh || size > 0, "an empty cache file counts as fresh");

    // What the update check does with a fresh cache.
    const auto product = ProductInfo::thisBuild();
    update::isNewer(update::findVersion(text, product.name), product.version);
    return 0;
}
} // namespace corvane::fuzz

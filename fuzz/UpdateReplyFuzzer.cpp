// SPDX-License-Identifier: GPL-3.0-or-later
// The vendor site's versions list, as any server on the way may answer.
#include "fuzz/FuzzSupport.h"

#include <climits>

#include "update/UpdateCheck.h"

namespace corvane::fuzz
{
int fuzzUpdateReply(const std::uint8_t* data, std::size_t size)
{
    initialiseOnce();
    const auto product = ProductInfo::thisBuild();
    const auto text = update::keptVersionsText(data, size);

    // What the update check does with a reply.
    const auto version = update::findVersion(text, product.name);
    check(version.isEmpty() || (version.containsOnly("0123456789.") && version.containsAnyOf("0123456789")),
          "findVersion returned something that is not a dotted version");
    update::isNewer(version, product.version);

    // The comparison on its own, with the first two lines as versions: never both ways, and
    // nothing is newer than itself.
    const auto lines = juce::StringArray::fromLines(text);
    const auto a = lines[0];
    const auto b = lines[1];
    check(!(update::isNewer(a, b) && update::isNewer(b, a)), "isNewer holds both ways");
    check(!update::isNewer(a, a), "a version is newer than itself");
    return 0;
}
} // namespace corvane::fuzz

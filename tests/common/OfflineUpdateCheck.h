// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update/Shared.h"

namespace corvane::test
{
// No test reaches the vendor's site: from here on, a process-wide context gets an update
// check whose fetch fails at once and whose cache path leads nowhere that exists. Tests of
// the check itself install their own.
inline void installOfflineUpdateCheck()
{
    Shared::setUpdateCheckFactory([] {
        const auto nowhere = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getNonexistentChildFile("corvane-offline-update-check", "");
        return std::make_unique<UpdateCheck>(
            ProductInfo::thisBuild(), nowhere.getChildFile("update-check.txt"), "http://127.0.0.1",
            [](const juce::URL&, const juce::String&, const std::function<bool()>&) { return juce::String(); });
    });
}
} // namespace corvane::test

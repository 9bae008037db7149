// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace corvane::test
{
// The answer the versions list gives in most tests: a newer release of this product.
inline constexpr const char* newerVersionsText = "Corvane Tape Delay 3.0.0\nCorvane Reverb 1.2.1\n";

// Every test gets its own empty folder under the temporary folder, removed afterwards.
class UpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("corvane-update-test", "");
        ASSERT_TRUE(folder.createDirectory().wasOk());
        cacheFile = folder.getChildFile("Corvane Audio").getChildFile("update-check.txt");
    }

    void TearDown() override { folder.deleteRecursively(); }

    static std::int64_t nowMs() { return juce::Time::currentTimeMillis(); }

    void writeCacheText(const juce::String& content) const
    {
        ASSERT_TRUE(cacheFile.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(cacheFile.replaceWithText(content, false, false, "\n"));
    }

    juce::File folder;
    juce::File cacheFile;
};

// A gtest case name from a case's description ("just fresh" -> "just_fresh").
inline std::string caseName(const char* description)
{
    return juce::String(description).replaceCharacter(' ', '_').replaceCharacter('-', '_').toStdString();
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace corvane::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/FuzzSupport.h"

#include <gtest/gtest.h>

// Every fuzz target run over the files the product writes (its seeds) and over each input a
// fuzzer once broke the product with, kept in fuzz/regressions/<target>/. A target aborts on
// the first broken rule, naming it.
namespace corvane::fuzz
{
namespace
{
class FuzzTargetReplay : public ::testing::TestWithParam<TargetInfo>
{
};

TEST_P(FuzzTargetReplay, AcceptsTheFilesTheProductWrites)
{
    const auto seeds = makeSeeds(GetParam().name);
    ASSERT_FALSE(seeds.empty());
    for (const auto& [name, data] : seeds)
    {
        SCOPED_TRACE(name.toStdString());
        GetParam().target(static_cast<const std::uint8_t*>(data.getData()), data.getSize());
    }
}

TEST_P(FuzzTargetReplay, SurvivesEveryKeptInput)
{
    const auto folder = juce::File(CORVANE_FUZZ_REGRESSIONS_DIR).getChildFile(GetParam().name);
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        juce::MemoryBlock data;
        ASSERT_TRUE(file.loadFileAsData(data));
        GetParam().target(static_cast<const std::uint8_t*>(data.getData()), data.getSize());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzTargetReplay, ::testing::ValuesIn(targets),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
} // namespace
} // namespace corvane::fuzz

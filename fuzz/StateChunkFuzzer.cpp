// SPDX-License-Identifier: GPL-3.0-or-later
// Host state chunks, as a host hands back what it stored in a project (or a damaged copy).
#include "fuzz/FuzzSupport.h"

#include <climits>

namespace corvane::fuzz
{
int fuzzStateChunk(const std::uint8_t* data, std::size_t size)
{
    auto& processor = sharedProcessor();
    processor.setStateInformation(data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    checkParameters(processor);

    // Whatever was restored saves again as a state that reads back.
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    check(juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize())) != nullptr,
          "the state saved after a restore does not read back");

    checkProcessing(processor);
    return 0;
}
} // namespace corvane::fuzz

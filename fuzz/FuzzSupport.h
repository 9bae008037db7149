// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// What the fuzz targets share: a process set up once (JUCE, a throwaway home folder, an update
// check that never reaches the network), one prepared processor, and the checks every target
// makes after an input. The targets are plain functions, so the fuzzers and the test suite's
// replay of kept inputs call the same code.
namespace corvane::fuzz
{
// A fuzz target: returns 0; a broken rule prints what broke and aborts.
using Target = int (*)(const std::uint8_t* data, std::size_t size);

int fuzzStateChunk(const std::uint8_t* data, std::size_t size);
int fuzzPresetFile(const std::uint8_t* data, std::size_t size);
int fuzzUpdateReply(const std::uint8_t* data, std::size_t size);
int fuzzUpdateCache(const std::uint8_t* data, std::size_t size);
int fuzzParameterText(const std::uint8_t* data, std::size_t size);

struct TargetInfo
{
    const char* name; // also the folder name of its seeds and kept inputs
    Target target;
};

inline constexpr TargetInfo targets[] = {
    { "state_chunk", fuzzStateChunk },   { "preset_file", fuzzPresetFile },
    { "update_reply", fuzzUpdateReply }, { "update_cache", fuzzUpdateCache },
    { "parameter_text", fuzzParameterText },
};

// Sets the process up on the first call; later calls do nothing. Keeps a test program's own
// JUCE set-up and home folder when it has them.
void initialiseOnce();

// The processor every target works on, prepared for 48 kHz stereo. Made on first use and
// kept for the life of the process (it is never destroyed, so no exit order can bite).
CorvaneEffectsAudioProcessor& sharedProcessor();

// A file of that name in a scratch folder of this process.
juce::File scratchFile(const char* name);

// Prints `what` and aborts when `condition` is false; the fuzzer then keeps the input.
void check(bool condition, const char* what);

// Every parameter holds a finite normalised value in 0 ... 1.
void checkParameters(CorvaneEffectsAudioProcessor& processor);

// One block of quiet noise through the processor gives finite output.
void checkProcessing(CorvaneEffectsAudioProcessor& processor);

// The inputs the product itself writes, as seeds for one target: states it saves, preset files
// it writes, cache files and replies as the update check stores and reads them, parameter texts
// it shows. Names are file names.
std::vector<std::pair<juce::String, juce::MemoryBlock>> makeSeeds(const juce::String& targetName);

// The update check's clock in the cache target and its seeds (ms since 1970).
inline constexpr std::int64_t cacheNowMs = 1800000000000;
} // namespace corvane::fuzz

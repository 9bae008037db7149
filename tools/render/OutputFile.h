// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace corvane::render
{
// A file written under a temporary name beside its target and renamed over the target only
// once complete: a failed run leaves no half-written file, and an existing file untouched
// until the new one replaces it in one step.
class OutputFile
{
public:
    // what names the file in messages ("output", "state file"). Throws a file RenderError
    // when the target is a folder or its folder does not exist.
    OutputFile(const juce::File& target, std::string what);

    std::unique_ptr<juce::FileOutputStream> createStream();

    // Renames the finished temporary file over the target. Close the stream first.
    void commit();

private:
    std::string failure(const juce::String& reason) const;

    juce::File target;
    std::string what;
    juce::TemporaryFile temporary;
};
} // namespace corvane::render

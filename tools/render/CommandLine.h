// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::render
{
// Everything the command line asks for, checked for form but not yet against the plug-in.
struct RenderOptions
{
    std::string inputPath, outputPath; // empty when nothing is rendered
    std::string preset;                // factory preset name or preset file path
    std::vector<std::pair<std::string, std::string>> settings; // --set id=value, in order
    int blockSize = 512;
    std::optional<double> tailSeconds; // absent: auto
    bool floatOutput = false;
    std::string stateInPath, stateOutPath;
    std::string pluginPath; // empty: the default search
    bool list = false;
    bool listPresets = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Throws a usage RenderError for anything malformed.
RenderOptions parseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string usageText();

// The --version text: the tool's version, then the product's.
std::string versionText();
} // namespace corvane::render

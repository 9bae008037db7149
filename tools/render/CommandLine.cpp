// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "RenderError.h"
#include "tools/ToolVersion.h"

#include <cmath>
#include <cstdlib>

namespace corvane::render
{
namespace
{
// Host block sizes beyond this are not something any host sends.
constexpr int maximumBlockSize = 65536;

// An explicit tail longer than this is almost certainly a typing mistake.
constexpr double maximumTailSeconds = 600.0;

// Succeeds only if strtod uses the text to its last character, so "40x" and "40 " fail while "4e1"
// gives 40. The finite check turns away "inf", "nan" and overflowing input such as "1e999". On
// failure value may already have been overwritten, so callers must test the result first.
bool parseNumber(const std::string& text, double& value)
{
    // For empty text strtod converts nothing and leaves end at the start, which is also the end,
    // so the test below would accept it as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Whole numbers in any notation pass: "512", "512.0" and "5.12e2" all give 512, while "512.5"
// fails the floor comparison. The range check comes before the cast, so the value fits an int.
int parseBlockSize(const std::string& text)
{
    double value = 0.0;
    if (!parseNumber(text, value) || value != std::floor(value) || value < 1.0 || value > maximumBlockSize)
        throw usageError("--block needs a whole number of samples from 1 to " + std::to_string(maximumBlockSize) + ", not '" + text + "'");
    return static_cast<int>(value);
}

// An empty result means auto and differs from 0, which is an explicit tail of no length. Both
// limits are allowed: 600 passes and 600.5 throws.
std::optional<double> parseTail(const std::string& text)
{
    if (text == "auto")
        return std::nullopt;
    double seconds = 0.0;
    if (!parseNumber(text, seconds) || seconds < 0.0 || seconds > maximumTailSeconds)
        throw usageError("--tail needs 'auto' or seconds from 0 to " + std::to_string(static_cast<int>(maximumTailSeconds)) + ", not '" + text + "'");
    return seconds;
}

// Only the first equals sign separates, so a value may contain more of them or be empty: "id="
// gives an empty value, but "=40" is refused for lack of an ID. Whether the ID exists is not
// checked here.
std::pair<std::string, std::string> parseSetting(const std::string& text)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw usageError("--set needs ID=VALUE, for example reverbMix=40, not '" + text + "'");
    return { text.substr(0, equals), text.substr(equals + 1) };
}
} // namespace

RenderOptions parseCommandLine(const std::vector<std::string>& arguments)
{
    RenderOptions options;
    std::vector<std::string> files;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // Fetches the current option's value and moves i onto it, so the loop does not read it as
        // an option itself. The value is taken as it stands, even with a leading dash: "--preset
        // --list" asks for a preset called "--list". Call it once per option, as each call
        // consumes an argument.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw usageError(argument + " needs a value");
            return arguments[++i];
        };

        // A repeated option overwrites its earlier value, except --set, which collects them in
        // order. Options and files may be mixed freely. A lone "-" counts as a file name, because
        // the unknown option test needs more than one character.
        if (argument == "--preset")
            options.preset = value();
        else if (argument == "--set")
            options.settings.push_back(parseSetting(value()));
        else if (argument == "--block")
            options.blockSize = parseBlockSize(value());
        else if (argument == "--tail")
            options.tailSeconds = parseTail(value());
        else if (argument == "--float")
            options.floatOutput = true;
        else if (argument == "--state-in")
            options.stateInPath = value();
        else if (argument == "--state-out")
            options.stateOutPath = value();
        else if (argument == "--plugin")
            options.pluginPath = value();
        else if (argument == "--list")
            options.list = true;
        else if (argument == "--list-presets")
            options.listPresets = true;
        else if (argument == "--quiet" || argument == "-q")
            options.quiet = true;
        else if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--version")
            options.version = true;
        else if (argument.size() > 1 && argument[0] == '-')
            throw usageError("unknown option '" + argument + "' (see --help)");
        else
            files.push_back(argument);
    }

    // Comes before the file check so that --help and --version work without files. The loop has
    // finished by now, so a malformed option still throws even beside --help.
    if (options.help || options.version)
        return options;

    // These three requests have a result of their own, so they may go without files. They may also
    // come with both, but one file alone is an error in each case.
    const bool needsNoFiles = options.list || options.listPresets || !options.stateOutPath.empty();
    if (files.size() == 2)
    {
        options.inputPath = files[0];
        options.outputPath = files[1];
    }
    else if (!(files.empty() && needsNoFiles))
    {
        throw usageError("expected INPUT and OUTPUT files (see --help)");
    }
    return options;
}

std::string usageText()
{
    // Printed exactly as laid out here, line breaks included. Option names and defaults are
    // written by hand, such as the block size of 512 that RenderOptions sets, so a change to the
    // parser or those defaults needs the same change here.
    return R"(Usage: corvane-render [options] INPUT OUTPUT
  or:  corvane-render --list | --list-presets | --state-out FILE [options]

Renders an audio file (WAV, AIFF or FLAC; mono or stereo) through the Corvane Reverb
VST3 plug-in (or its LV2 bundle) in offline mode and writes a WAV file at the input's
sample rate.

Exit status: 0 done; 1 a file or the plug-in could not be used; 2 wrong options, preset,
parameter or value.

Options:
  --preset NAME|FILE   a factory preset by name, or a ".corvane-preset" file
  --set ID=VALUE       set a parameter as its text entry accepts it, e.g.
                       reverbType=Plate, reverbMix=40, reverbHighCut=8k (repeatable)
  --block N            host block size in samples (default 512)
  --tail auto|SECONDS  length rendered after the input ends; auto (default) stops once
                       the output stays below -90 dBFS, at most the plug-in's tail length
  --float              write 32-bit float samples (default 24-bit)
  --state-in FILE      load a host state chunk (saved with either bundle) before --preset
                       and --set are applied
  --state-out FILE     save the host state chunk after --preset and --set are applied;
                       INPUT and OUTPUT may then be left out
  --plugin PATH        the VST3 bundle, or on Linux the LV2 bundle (stereo only), to load
                       (default: the build's VST3 bundle, else the one installed with
                       this program, else one in the user's or the system's VST3 folder)
  --list               print the parameters (ranges, current values) and factory presets
  --list-presets       print the factory preset names, one per line
  --quiet, -q          no progress bar and no summary line
  --help, -h           this text
  --version            the tool's version and the plug-in's it ships with
)";
}

std::string versionText()
{
    // Raised when the options or the output change.
    return tools::versionText("corvane-render", "1.0.0");
}
} // namespace corvane::render

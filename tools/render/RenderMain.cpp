// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-render: renders audio files through the built Corvane Reverb VST3, loaded the way
// a DAW loads it, in offline mode.

#include "CommandLine.h"
#include "HostedPlugin.h"
#include "OfflineRender.h"
#include "RenderError.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace corvane::render
{
namespace
{
// Sample rates outside this span are not audio any plug-in is prepared for.
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;

// Parameters and presets are listed when no input fixes the rate.
constexpr double listingSampleRate = 48000.0;

std::string path(const juce::File& file)
{
    return "'" + file.getFullPathName().toStdString() + "'";
}

// Refuses an input before the plug-in is loaded: run calls this first, so a missing, unreadable or
// unsupported file ends the program early. The reader returned fixes the host's sample rate and
// channel layout.
std::unique_ptr<juce::AudioFormatReader> openInput(juce::AudioFormatManager& formats, const juce::File& file)
{
    if (!file.existsAsFile())
        throw fileError("input not found: " + path(file));
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        throw fileError("cannot read input " + path(file) + ": not a WAV, AIFF or FLAC file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw fileError("input " + path(file) + " has " + std::to_string(reader->numChannels) + " channels; mono and stereo are supported");
    // The range test is negated as a whole so that a NaN rate, which fails both comparisons, is
    // refused as well.
    if (!(reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
        throw fileError("input " + path(file) + " has an unsupported sample rate of " + std::to_string(std::llround(reader->sampleRate)) + " Hz");
    return reader;
}

// Runs before the OutputFile is made, so a wrong extension or an output that is the input stops
// the run while no output has been opened.
void checkOutput(const juce::File& input, const juce::File& output)
{
    if (!output.hasFileExtension(".wav"))
        throw usageError("OUTPUT must be a .wav file: " + path(output));

    std::error_code error;
    // Comparing the paths misses one file reached under two names, for example through a link;
    // equivalent finds that. An output that does not exist yet makes it return false, and the
    // error is ignored because such a file cannot be the input.
    const bool same = input == output
                      || std::filesystem::equivalent(std::filesystem::u8path(input.getFullPathName().toStdString()),
                                                     std::filesystem::u8path(output.getFullPathName().toStdString()), error);
    if (same)
        throw usageError("OUTPUT is the INPUT file " + path(input) + "; the input is never overwritten");
}

// Asks for one input and one output bus of the same width, so a mono file is rendered in mono and
// not widened to stereo. A refused layout ends the run with a file error.
void useChannelLayout(juce::AudioPluginInstance& plugin, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!plugin.setBusesLayout(layout))
        throw fileError("the plug-in does not accept " + set.getDescription().toStdString() + " audio");
}

void printListing(HostedPlugin& host)
{
    const auto& description = host.getDescription();
    std::cout << description.name << " " << description.version << " by " << description.manufacturerName << "\n"
              << "  " << description.fileOrIdentifier << "\n\nParameters:\n";

    // This function mixes printf and std::cout. The lines come out in order because the standard
    // streams are synchronised with C stdio by default; switching that off would shuffle them.
    std::printf("  %-16s %-20s %-30s %s\n", "id", "name", "range", "current");
    for (const auto& [id, parameter] : host.getParameters())
    {
        juce::String range;
        if (parameter->isDiscrete())
        {
            // A discrete parameter is asked for the text of each step at evenly spaced normalised
            // values: with three steps, at 0, 0.5 and 1.
            juce::StringArray values;
            for (int i = 0; i < parameter->getNumSteps(); ++i)
                values.add(parameter->getText(static_cast<float>(i) / static_cast<float>(parameter->getNumSteps() - 1), 64));
            range = values.joinIntoString(" | ");
        }
        else
        {
            // A continuous parameter shows only the texts at the two ends of its normalised range,
            // 0 and 1.
            range = HostedPlugin::describe(*parameter, 0.0f) + " ... " + HostedPlugin::describe(*parameter, 1.0f);
        }
        std::printf("  %-16s %-20s %-30s %s\n", id.toRawUTF8(), parameter->getName(64).toRawUTF8(), range.toRawUTF8(),
                    HostedPlugin::describe(*parameter, parameter->getValue()).toRawUTF8());
    }

    std::cout << "\nFactory presets:\n";
    const auto presets = host.getPresetNames();
    if (presets.isEmpty())
        std::cout << "  (none)\n";
    for (int i = 0; i < presets.size(); ++i)
        std::printf("  %2d  %s\n", i, presets[i].toRawUTF8());
    std::fflush(stdout);
}

// Converts a linear gain to decibels: 1.0 gives 0.0 and 0.5 gives -6.0. Silence is caught first,
// since the logarithm of zero has no finite value to print.
std::string formatDb(double gain)
{
    char text[32];
    if (gain <= 0.0)
        std::snprintf(text, sizeof text, "-inf");
    else
        std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(gain));
    return text;
}

void printSummary(const juce::File& output, const RenderSummary& summary, bool floatOutput)
{
    // With 480000 input samples and 96000 tail samples at 48000 Hz, the total is 12.00 s and the
    // tail 2.00 s; rendered in 0.5 s, that is 24.0x real time. A render time of zero reports a
    // speed of 0 instead of dividing by it.
    const double totalSeconds = static_cast<double>(summary.inputSamples + summary.tailSamples) / summary.sampleRate;
    const double tailSeconds = static_cast<double>(summary.tailSamples) / summary.sampleRate;
    const double speed = summary.renderSeconds > 0.0 ? totalSeconds / summary.renderSeconds : 0.0;
    std::printf("%s: %.2f s (tail %.2f s), %.0f Hz, %s, %s | peak %s dBFS, RMS %s dBFS | rendered in %.2f s, %.1fx real time\n",
                output.getFileName().toRawUTF8(), totalSeconds, tailSeconds, summary.sampleRate,
                summary.numChannels == 1 ? "mono" : "stereo", floatOutput ? "32-bit float" : "24-bit",
                formatDb(summary.peak).c_str(), formatDb(summary.rms).c_str(), summary.renderSeconds, speed);
    // Float files can hold samples above 1.0, so only the 24-bit format needs the warning. It goes
    // to stderr, apart from the summary on stdout.
    if (!floatOutput && summary.peak > 1.0f)
        std::fprintf(stderr, "corvane-render: warning: the output peaks above 0 dBFS and is clipped in 24-bit; use --float\n");
}

// Carries out one command line in a fixed order: check the files, load the plug-in, apply state,
// preset and settings, save or list the result, then render. Problems leave as exceptions, so a
// normal return is always exitOk.
int run(const RenderOptions& options)
{
    if (options.help)
    {
        std::cout << usageText();
        return exitOk;
    }
    if (options.version)
    {
        std::cout << versionText();
        return exitOk;
    }

    // Without an input path nothing is rendered; the plug-in is still loaded, so listing and
    // saving a state work on their own.
    const bool renders = !options.inputPath.empty();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // getChildFile keeps an absolute path as it is and resolves a relative one against the working
    // directory. For an empty path it yields that directory itself, so both files are used only
    // when renders is true.
    const auto inputFile = cwd.getChildFile(options.inputPath);
    const auto outputFile = cwd.getChildFile(options.outputPath);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> input;
    std::unique_ptr<OutputFile> output;
    if (renders)
    {
        input = openInput(formats, inputFile);
        checkOutput(inputFile, outputFile);
        output = std::make_unique<OutputFile>(outputFile, "output");
    }

    const auto bundle = options.pluginPath.empty() ? HostedPlugin::findDefaultBundle() : cwd.getChildFile(options.pluginPath);
    // The host is built for one sample rate, which is why the input has to be open by now. The
    // conditional also keeps the null input from being dereferenced when only listing.
    HostedPlugin host(bundle, renders ? input->sampleRate : listingSampleRate, options.blockSize);
    if (renders)
        useChannelLayout(host.getInstance(), static_cast<int>(input->numChannels));

    // The order decides which value wins: the state is applied first, the preset after it and the
    // single settings last, in their stored order.
    if (!options.stateInPath.empty())
        host.loadState(cwd.getChildFile(options.stateInPath));
    if (!options.preset.empty())
        host.loadPreset(options.preset);
    for (const auto& [id, value] : options.settings)
        host.setParameter(id, value);

    // Saving and listing come after all three, so they show the combined result. The state is
    // saved before rendering starts, so a render that fails later does not undo it.
    if (!options.stateOutPath.empty())
        host.saveState(cwd.getChildFile(options.stateOutPath));
    if (options.list)
        printListing(host);
    if (options.listPresets)
        for (const auto& name : host.getPresetNames())
            std::cout << name << "\n";

    if (renders)
    {
        RenderSettings settings;
        settings.blockSize = options.blockSize;
        settings.tailSeconds = options.tailSeconds;
        // Asked for only now, because a plug-in's tail may depend on the parameters set above.
        settings.longestTailSeconds = host.getTailLengthSeconds();
        settings.floatOutput = options.floatOutput;
        settings.showProgress = !options.quiet;
        const auto summary = renderOffline(host.getInstance(), *input, *output, settings);
        // Reached only if renderOffline did not throw; otherwise the target keeps its old content.
        // The summary follows the commit, so it is printed only for a file that is in place.
        output->commit();
        if (!options.quiet)
            printSummary(outputFile, summary, options.floatOutput);
    }
    return exitOk;
}
} // namespace
} // namespace corvane::render

int main(int argc, char* argv[])
{
    using namespace corvane::render;
    // Declared outside the try block so that it outlives everything run creates: the hosted
    // plug-in is destroyed before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        // The program name is left out of the list. Parsing happens inside the try, so a
        // RenderError thrown there gets the same one-line report and exit status as one from run.
        return run(parseCommandLine({ argv + 1, argv + argc }));
    }
    catch (const RenderError& error)
    {
        std::fprintf(stderr, "corvane-render: error: %s\n", error.what());
        return error.exitStatus;
    }
}

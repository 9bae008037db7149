// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-decay: prints the decay times (T20 and T30 by Schroeder backward integration) of an
// impulse response file, broadband and per octave band.

#include "analysis/DecayAnalysis.h"
#include "tools/ToolVersion.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Reads one audio file and prints a table of its decay times. main settles the arguments first,
// then loads the whole file into memory, passes the samples to measureDecay and prints a broadband
// row followed by one row per measured band. Requested output goes to stdout and error messages to
// stderr, so the table can be piped, and the exit status tells a script what happened.
const char* const usage = R"(Usage: corvane-decay IMPULSE_RESPONSE

Prints the decay time of an impulse response (WAV, AIFF or FLAC, any channel count; the
channels' energies are summed): T20 and T30 from a line fitted to the Schroeder decay curve
from -5 to -25 dB and from -5 to -35 dB, broadband and in the octave bands 125 Hz to 8 kHz.
A fit is shown as "-" when the response does not fall far enough before it ends (the
range column: how far its last 10 ms lie below its loudest 10 ms).

Exit status: 0 done; 1 the file could not be read; 2 wrong arguments.

Options:
  --help, -h   this text
  --version    the tool's version and the product's it ships with
)";

// Raised when the arguments or the report change.
const char* const toolVersion = "1.0.0";

std::string seconds(const corvane::analysis::DecayFit& fit)
{
    char text[32];
    // The "-" format takes no argument; the value passed with it is then ignored.
    std::snprintf(text, sizeof text, fit.valid ? "%.3f" : "-", fit.decaySeconds);
    return text;
}

// A centre of 0 marks the broadband result. %g drops trailing zeros, so 8000 becomes "8 kHz" and
// 125 becomes "125 Hz".
std::string bandName(double centreHz)
{
    char text[32];
    if (centreHz <= 0.0)
        return "broadband";
    if (centreHz >= 1000.0)
        std::snprintf(text, sizeof text, "%g kHz", centreHz / 1000.0);
    else
        std::snprintf(text, sizeof text, "%g Hz", centreHz);
    return text;
}

void printBand(const corvane::analysis::BandDecay& band)
{
    // The column widths match those of the heading printed in main; change both together.
    std::printf("%-10s %8s %8s %10.1f\n", bandName(band.centreHz).c_str(), seconds(band.t20).c_str(), seconds(band.t30).c_str(),
                band.dynamicRangeDb);
}
} // namespace

int main(int argc, char* argv[])
{
    // Tested before the general check, which would refuse it as an unknown option.
    if (argc == 2 && std::string(argv[1]) == "--version")
    {
        std::fputs(corvane::tools::versionText("corvane-decay", toolVersion).c_str(), stdout);
        return 0;
    }
    // argc is tested first, so argv[1] is read only when it exists. A leading dash is taken as an
    // option; a file named that way needs "./" in front.
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" || argv[1][0] == '-')
    {
        const bool asked = argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
        std::fputs(usage, asked ? stdout : stderr);
        return asked ? 0 : 2;
    }

    // An absolute path is taken as it is, a relative one from the working directory.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(file.existsAsFile() ? formats.createReaderFor(file) : nullptr);
    // The buffer counts samples in int, so a longer file has to be refused before the casts below.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        std::fprintf(stderr, "corvane-decay: error: cannot read '%s': %s\n", file.getFullPathName().toRawUTF8(),
                     file.existsAsFile() ? "not a WAV, AIFF or FLAC file" : "file not found");
        return 1;
    }

    juce::AudioBuffer<float> response(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&response, 0, response.getNumSamples(), 0, true, true);

    const auto report = corvane::analysis::measureDecay(response.getArrayOfReadPointers(), response.getNumChannels(),
                                                        static_cast<size_t>(response.getNumSamples()), reader->sampleRate);

    std::printf("%s: %.0f Hz, %d channel%s, %.2f s\n", file.getFileName().toRawUTF8(), reader->sampleRate, response.getNumChannels(),
                response.getNumChannels() == 1 ? "" : "s", static_cast<double>(response.getNumSamples()) / reader->sampleRate);
    std::printf("%-10s %8s %8s %10s\n", "band", "T20 (s)", "T30 (s)", "range (dB)");
    printBand(report.broadband);
    // Bands too high for the sample rate have no row: a 22050 Hz file ends at 4 kHz.
    for (const auto& band : report.bands)
        printBand(band);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-make-rooms: synthesises the three room responses the room engine convolves with
// (room_closet.wav, room_booth.wav, room_small.wav) into a folder, and prints each file's
// decay times. The files are committed under resources/; this program is how they were made,
// and remakes them bit for bit.

#include "analysis/DecayAnalysis.h"
#include "rooms/RoomRecordings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Synthesises each room in the order of roomDesigns, writes it as a wave file and prints its path
// and decay figures. writeFile collects the bytes in a .part file next to the target and renames
// it only after writing and closing have both succeeded, so a short write does not end up under
// the final name. The decays are measured on the samples in memory, not on the file read back. The
// first room that cannot be written ends the run, leaving the earlier files in place.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so fclose can fail after a complete
    // fwrite. It stands first in the condition so that the file is closed even when the write fell
    // short.
    if (std::fclose(file) != 0 || ! written)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string seconds(const corvane::analysis::DecayFit& fit)
{
    char text[16];
    // The format for an invalid fit has no conversion, so the number is ignored and a dash padded
    // to five characters, the width of 0.320, is printed.
    std::snprintf(text, sizeof text, fit.valid ? "%.3f" : "  -  ", fit.decaySeconds);
    return text;
}

// T20 broadband and per band, all four channels' energies summed.
void printDecays(const std::vector<float>& interleaved)
{
    using namespace corvane;
    std::vector<std::vector<float>> channels(rooms::numChannels, std::vector<float>(rooms::numFrames));
    for (int k = 0; k < rooms::numFrames; ++k)
        for (int c = 0; c < rooms::numChannels; ++c)
            channels[static_cast<size_t>(c)][static_cast<size_t>(k)] = interleaved[static_cast<size_t>(k * rooms::numChannels + c)];
    const float* pointers[rooms::numChannels];
    float peak = 0.0f;
    for (int c = 0; c < rooms::numChannels; ++c)
    {
        // measureDecay takes one pointer per channel, hence the split above. The pointers stay
        // valid because channels is not resized afterwards.
        pointers[c] = channels[static_cast<size_t>(c)].data();
        for (float x : channels[static_cast<size_t>(c)])
            peak = std::max(peak, std::abs(x));
    }
    const auto report = analysis::measureDecay(pointers, rooms::numChannels, rooms::numFrames, rooms::sampleRateHz);
    std::printf("  peak %.4f  T20/T30 broadband %s/%s |", peak, seconds(report.broadband.t20).c_str(),
                seconds(report.broadband.t30).c_str());
    // Each band prints as centre:T20/T30, for example 1000:0.310/0.320.
    for (const auto& band : report.bands)
        std::printf(" %g:%s/%s", band.centreHz, seconds(band.t20).c_str(), seconds(band.t30).c_str());
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    // Wrong usage returns 2, a failed write 1.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: corvane-make-rooms OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (int index = 0; index < corvane::rooms::numRooms; ++index)
    {
        const auto& room = corvane::rooms::roomDesigns()[static_cast<size_t>(index)];
        const auto samples = corvane::rooms::synthesiseRoom(room);
        const std::string path = folder + "/" + room.fileName;
        if (! writeFile(path, corvane::rooms::encodeWave(samples)))
        {
            std::fprintf(stderr, "corvane-make-rooms: error: cannot write '%s'\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
        printDecays(samples);
    }
    return 0;
}

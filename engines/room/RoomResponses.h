// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

namespace corvane
{
// The room engine's responses and the analysis that lets it reshape them. Three true-stereo
// recordings (closet, booth, small room: pairs 0, 1, 2) give six stereo responses: response
// 2p is pair p's left input heard at the left and right outputs, 2p + 1 its right input.
//
// The analysis measures, per pair and octave band, the decay from -5 to -25 dB of the
// Schroeder curve (times 3 for 60 dB), and per response, channel and band the level just
// after the direct sound. `shapeResponses` then builds a set for any decay: shorter by an
// exponential taper after the direct sound, longer by a synthetic tail of band-filtered,
// decaying, partly correlated noise matched to those levels and cross-faded in.
//
// Built once, then read-only: any thread may shape from it.
class RoomResponses
{
public:
    static constexpr int numPairs = 3;
    static constexpr int numResponses = 2 * numPairs;
    static constexpr int numBands = 7;
    static constexpr float referenceDecaySeconds = 0.25f; // the decay that leaves the recordings as they are

    using ResponseSet = std::array<juce::AudioBuffer<float>, numResponses>;
    using BandDecayTable = std::array<std::array<double, numBands>, numPairs>;
    using BandLevelTable = std::array<std::array<std::array<double, numBands>, 2>, numResponses>;

    // Reads the three recordings (WAV files in memory, pairs 0 .. 2) and analyses them. A file
    // that cannot be read gives two empty responses (two channels, no samples); a file with
    // fewer than four channels gives both responses its channel 0 and channel min(n - 1, 1),
    // each at half level.
    RoomResponses(const std::array<juce::MemoryBlock, numPairs>& wavFiles);

    // The product's own recordings, read and analysed on first use and shared after that.
    static const RoomResponses& embedded();

    // Six responses for a 60 dB decay of `decaySeconds` (the booth's scale: each room keeps
    // its size relative to the booth); 0.25 s gives the recordings unchanged. `shouldStop`,
    // when given, is asked every few milliseconds of work; once it says yes, shaping gives up
    // and returns false, leaving `out` incomplete.
    bool shapeResponses(float decaySeconds, ResponseSet& out, const std::function<bool()>& shouldStop = {}) const;

    const ResponseSet& getBaseResponses() const noexcept { return baseResponses; }
    double getResponseRate() const noexcept { return responseRate; }
    const BandDecayTable& getBandDecays() const noexcept { return bandDecay; }
    const BandLevelTable& getBandLevels() const noexcept { return bandLevel; }

    // Each room's decay relative to the booth's.
    static double nominalDecayFactor(int pair) noexcept;

private:
    void analyse();
    bool shapeOne(int response, double stretch, juce::AudioBuffer<float>& out, const std::function<bool()>& shouldStop) const;

    ResponseSet baseResponses;
    double responseRate = 48000.0;
    BandDecayTable bandDecay {};  // seconds, per pair and band
    BandLevelTable bandLevel {};  // RMS, per response, channel and band
};
} // namespace corvane

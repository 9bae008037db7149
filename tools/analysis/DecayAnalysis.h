// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decay-time measurement of impulse responses: octave-band filtering, Schroeder backward
// integration and the T20/T30 line fit. Plain C++ without JUCE, so that tools and the
// product tests can share it.

#include <array>
#include <cstddef>
#include <vector>

namespace corvane::analysis
{
// Centre frequencies of the octave bands the decay report covers.
inline constexpr std::array<double, 7> octaveBandCentresHz { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

// One octave band: a 4th-order Butterworth high-pass at fc / sqrt 2 followed by a 4th-order
// Butterworth low-pass at fc * sqrt 2, as four biquads.
class OctaveBandFilter
{
public:
    // A band is usable when its upper edge stays clear of the Nyquist frequency.
    static bool isUsable(double centreHz, double sampleRateHz) noexcept;

    void prepare(double centreHz, double sampleRateHz) noexcept;
    void reset() noexcept;
    double process(double x) noexcept;

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        double process(double x) noexcept;
    };

    std::array<Biquad, 4> sections;
};

// Filters one band time-reversed (the reversed signal through the filter, reversed back),
// so the filter's own ringing lands before the decay instead of lengthening it.
std::vector<double> filterOctaveBandReversed(const float* signal, size_t numSamples, double centreHz,
                                             double sampleRateHz);

// Schroeder backward integral of an energy signal in dB relative to the total energy: the
// first value is 0 dB and the curve falls to the end. Silence gives all zeros.
std::vector<double> schroederDecayDb(const std::vector<double>& energy);

struct DecayFit
{
    bool valid = false;
    double decaySeconds = 0.0; // time for 60 dB at the fitted slope
};

// Least-squares line through the decay curve from its first crossing of startDb to its first
// crossing of endDb (both negative, startDb > endDb). Invalid when the curve never reaches
// endDb or does not fall.
DecayFit fitDecay(const std::vector<double>& decayDb, double sampleRateHz, double startDb, double endDb);

struct BandDecay
{
    double centreHz = 0.0; // 0 for the broadband result
    DecayFit t20;          // fit from -5 to -25 dB
    DecayFit t30;          // fit from -5 to -35 dB
    // How far the response's last 10 ms lie below its loudest 10 ms. A fit needs its end
    // point at least 10 dB above this floor, or the cut-off end would steepen the curve.
    double dynamicRangeDb = 0.0;
};

struct DecayReport
{
    BandDecay broadband;
    std::vector<BandDecay> bands; // the usable octave bands, low to high
};

// Measures an impulse response of any channel count; the channels' energies are summed.
DecayReport measureDecay(const float* const* channels, int numChannels, size_t numSamples, double sampleRateHz);
} // namespace corvane::analysis

// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DecayAnalysis.h"

#include <algorithm>
#include <cmath>

namespace corvane::analysis
{
namespace
{
// Turns an impulse response into decay times. measureDecay squares the samples and sums them over
// the channels into one energy signal, first unfiltered and then once per usable octave band. Each
// energy signal goes through measureEnergy, which takes its dynamic range, builds the Schroeder
// curve and fits the T20 and T30 lines to it. What cannot be measured is no error: a fit stays
// invalid, a range is 0, or a band is left out of the report.
constexpr double pi = 3.14159265358979323846;

// Q of the two sections of a 4th-order Butterworth filter: 1 / (2 cos(pi/8)) and 1 / (2 cos(3pi/8)).
constexpr std::array<double, 2> butterworth4Q { 0.54119610014619698, 1.3065629648763766 };

// The band's upper edge must stay below this fraction of the sample rate, where the bilinear
// transform still keeps the low-pass close to its analogue shape.
constexpr double maximumEdgeFraction = 0.45;

// Fit ranges of ISO 3382: both start 5 dB below the total energy.
constexpr double fitStartDb = -5.0;
constexpr double t20EndDb = -25.0;
constexpr double t30EndDb = -35.0;

// A fit's end point must lie this far above the response's end level.
constexpr double fitMarginDb = 10.0;

// Length of the energy windows that give the dynamic range.
constexpr double levelWindowSeconds = 0.01;

// Floor of the decay curve once no energy remains, far below any float signal.
constexpr double silenceDb = -300.0;

// Half an octave as a frequency ratio: the 1000 Hz band runs from about 707 to 1414 Hz.
const double sqrt2 = std::sqrt(2.0);

// The factor is 10, not 20, because the input is already squared: 0.001 gives -30 dB. Zero would
// give minus infinity and spoil the sums in fitDecay, so it maps to the floor.
double dbFromPowerRatio(double ratio) noexcept
{
    return ratio > 0.0 ? std::max(silenceDb, 10.0 * std::log10(ratio)) : silenceDb;
}

// Compares the loudest window with the last one, 480 samples each at 48 kHz. A response shorter
// than one window, or a silent one, gives 0, which rules out both fits.
double dynamicRangeDb(const std::vector<double>& energy, double sampleRateHz)
{
    const auto window = static_cast<size_t>(std::max(1.0, std::round(levelWindowSeconds * sampleRateHz)));
    if (energy.size() < window)
        return 0.0;

    double loudest = 0.0;
    for (size_t start = 0; start + window <= energy.size(); start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += energy[i];
        loudest = std::max(loudest, sum);
    }

    // Measured back from the end, not on the grid above: with 1000 samples and a window of 480 the
    // loop covers samples 0 to 959, this one 520 to 999.
    double last = 0.0;
    for (size_t i = energy.size() - window; i < energy.size(); ++i)
        last += energy[i];

    // Comes before the test of the last window, so that complete silence gives 0 and not the 300
    // dB of a response that ends in silence.
    if (loudest <= 0.0)
        return 0.0;
    return last > 0.0 ? 10.0 * std::log10(loudest / last) : -silenceDb;
}

BandDecay measureEnergy(const std::vector<double>& energy, double sampleRateHz, double centreHz)
{
    BandDecay result;
    result.centreHz = centreHz;
    result.dynamicRangeDb = dynamicRangeDb(energy, sampleRateHz);

    const auto decayDb = schroederDecayDb(energy);
    auto fitWithinRange = [&](double endDb) {
        // T20 needs 25 + 10 = 35 dB of range and T30 needs 45, so a response with 40 dB gets a T20
        // and no T30. The range must be set before this runs.
        if (result.dynamicRangeDb < -endDb + fitMarginDb)
            return DecayFit {};
        return fitDecay(decayDb, sampleRateHz, fitStartDb, endDb);
    };
    result.t20 = fitWithinRange(t20EndDb);
    result.t30 = fitWithinRange(t30EndDb);
    return result;
}
} // namespace

double OctaveBandFilter::Biquad::process(double x) noexcept
{
    const double y = b0 * x + z1;
    // Transposed direct form II. z1 takes the old z2, so it has to be updated before z2 is
    // overwritten.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

bool OctaveBandFilter::isUsable(double centreHz, double sampleRateHz) noexcept
{
    // At 22050 Hz the limit is about 9922 Hz, so the 8 kHz band with its upper edge near 11314 Hz
    // is refused, while the 4 kHz band passes.
    return centreHz > 0.0 && centreHz * sqrt2 < maximumEdgeFraction * sampleRateHz;
}

// Replaces whole sections, state included, so a prepared filter starts from silence without
// reset().
void OctaveBandFilter::prepare(double centreHz, double sampleRateHz) noexcept
{
    // Section pairs after the audio EQ cookbook (R. Bristow-Johnson): high-passes at the lower
    // edge, low-passes at the upper edge.
    auto design = [sampleRateHz](double cutoffHz, double q, bool highPass) {
        const double w0 = 2.0 * pi * cutoffHz / sampleRateHz;
        const double cosW0 = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;

        Biquad section;
        const double outer = highPass ? (1.0 + cosW0) / 2.0 : (1.0 - cosW0) / 2.0;
        // Dividing by a0 here lets process() do without it.
        section.b0 = outer / a0;
        section.b1 = (highPass ? -(1.0 + cosW0) : 1.0 - cosW0) / a0;
        section.b2 = outer / a0;
        section.a1 = -2.0 * cosW0 / a0;
        section.a2 = (1.0 - alpha) / a0;
        return section;
    };

    // Two sections with the same cutoff and different Q form one 4th-order filter. Their gains at
    // the cutoff multiply to 0.541 * 1.307 = 0.707, the usual -3 dB.
    sections[0] = design(centreHz / sqrt2, butterworth4Q[0], true);
    sections[1] = design(centreHz / sqrt2, butterworth4Q[1], true);
    sections[2] = design(centreHz * sqrt2, butterworth4Q[0], false);
    sections[3] = design(centreHz * sqrt2, butterworth4Q[1], false);
}

void OctaveBandFilter::reset() noexcept
{
    for (auto& section : sections)
        section.z1 = section.z2 = 0.0;
}

double OctaveBandFilter::process(double x) noexcept
{
    for (auto& section : sections)
        x = section.process(x);
    return x;
}

std::vector<double> filterOctaveBandReversed(const float* signal, size_t numSamples, double centreHz,
                                             double sampleRateHz)
{
    OctaveBandFilter filter;
    filter.prepare(centreHz, sampleRateHz);

    std::vector<double> band(numSamples);
    // Counts down safely with an unsigned index and does nothing for zero samples. Writing to the
    // index just read puts the output back in forward order.
    for (size_t i = numSamples; i-- > 0;)
        band[i] = filter.process(static_cast<double>(signal[i]));
    return band;
}

// One backward pass keeps a running sum: energies 9, 0.9, 0.1 leave 10, 1, 0.1 and give 0, -10,
// -20 dB.
std::vector<double> schroederDecayDb(const std::vector<double>& energy)
{
    std::vector<double> remaining(energy.size());
    double sum = 0.0;
    for (size_t i = energy.size(); i-- > 0;)
    {
        sum += energy[i];
        remaining[i] = sum;
    }

    // Avoids dividing by zero. The flat curve never reaches -5 dB, so no fit comes from it.
    if (sum <= 0.0)
        return std::vector<double>(energy.size(), 0.0);

    for (auto& value : remaining)
        value = dbFromPowerRatio(value / sum);
    return remaining;
}

DecayFit fitDecay(const std::vector<double>& decayDb, double sampleRateHz, double startDb, double endDb)
{
    const auto firstAtOrBelow = [&decayDb](double levelDb) {
        return std::find_if(decayDb.begin(), decayDb.end(), [levelDb](double v) { return v <= levelDb; });
    };
    const auto start = firstAtOrBelow(startDb);
    const auto end = firstAtOrBelow(endDb);
    // With startDb above endDb, a curve that reaches the end has also passed the start, so testing
    // the end covers both. At least three points remain, which keeps the variance above zero.
    if (end == decayDb.end() || std::distance(start, end) < 2)
        return {};

    // Regression of level on time, with times relative to the first point for precision.
    const auto first = static_cast<size_t>(std::distance(decayDb.begin(), start));
    const auto count = static_cast<size_t>(std::distance(start, end)) + 1;
    double meanTime = 0.0, meanLevel = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        meanTime += static_cast<double>(i) / sampleRateHz;
        meanLevel += decayDb[first + i];
    }
    meanTime /= static_cast<double>(count);
    meanLevel /= static_cast<double>(count);

    double covariance = 0.0, variance = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double dt = static_cast<double>(i) / sampleRateHz - meanTime;
        covariance += dt * (decayDb[first + i] - meanLevel);
        variance += dt * dt;
    }

    const double slopeDbPerSecond = covariance / variance;
    // Written as a negation so that NaN is rejected too.
    if (!(slopeDbPerSecond < 0.0))
        return {};
    // A slope of -30 dB per second gives 2 seconds.
    return { true, -60.0 / slopeDbPerSecond };
}

DecayReport measureDecay(const float* const* channels, int numChannels, size_t numSamples, double sampleRateHz)
{
    DecayReport report;

    std::vector<double> energy(numSamples, 0.0);
    for (int ch = 0; ch < numChannels; ++ch)
        for (size_t i = 0; i < numSamples; ++i)
            energy[i] += static_cast<double>(channels[ch][i]) * static_cast<double>(channels[ch][i]);
    report.broadband = measureEnergy(energy, sampleRateHz, 0.0);

    for (const double centreHz : octaveBandCentresHz)
    {
        if (!OctaveBandFilter::isUsable(centreHz, sampleRateHz))
            continue;

        // The buffer is shared by all bands and would otherwise still hold the previous one's
        // energy.
        std::fill(energy.begin(), energy.end(), 0.0);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto band = filterOctaveBandReversed(channels[ch], numSamples, centreHz, sampleRateHz);
            for (size_t i = 0; i < numSamples; ++i)
                energy[i] += band[i] * band[i];
        }
        report.bands.push_back(measureEnergy(energy, sampleRateHz, centreHz));
    }
    return report;
}
} // namespace corvane::analysis

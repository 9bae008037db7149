// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/DecayAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace corvane::analysis;

constexpr double pi = 3.14159265358979323846;
constexpr double sampleRateHz = 48000.0;

// Amplitude envelope that falls 60 dB in decaySeconds.
double decayEnvelope(double seconds, double decaySeconds)
{
    return std::pow(10.0, -3.0 * seconds / decaySeconds);
}

// Independent channels of Gaussian noise under the same exponential envelope, like the
// channels of a diffuse reverb tail.
std::vector<std::vector<float>> decayingNoise(int numChannels, double decaySeconds, double lengthSeconds, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 0.25);
    std::vector<std::vector<float>> channels(static_cast<size_t>(numChannels),
                                             std::vector<float>(static_cast<size_t>(lengthSeconds * sampleRateHz)));
    for (auto& channel : channels)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = static_cast<float>(noise(generator) * decayEnvelope(static_cast<double>(i) / sampleRateHz, decaySeconds));
    return channels;
}

DecayReport measureMono(const std::vector<float>& signal)
{
    const float* channels[] = { signal.data() };
    return measureDecay(channels, 1, signal.size(), sampleRateHz);
}

std::string bandName(const BandDecay& band)
{
    return band.centreHz > 0.0 ? std::to_string(static_cast<int>(band.centreHz)) + " Hz" : "broadband";
}

TEST(DecayFit, RecoversTheDecayTimeOfAPureExponential)
{
    // h[n] = r^n has an exactly straight decay curve until its end, so both fits are exact.
    for (const double decaySeconds : { 0.1, 0.5, 2.0, 8.0 })
    {
        SCOPED_TRACE("T60 " + std::to_string(decaySeconds) + " s");
        std::vector<float> response(static_cast<size_t>(1.5 * decaySeconds * sampleRateHz));
        for (size_t i = 0; i < response.size(); ++i)
            response[i] = static_cast<float>(decayEnvelope(static_cast<double>(i) / sampleRateHz, decaySeconds));

        const auto report = measureMono(response);
        ASSERT_TRUE(report.broadband.t20.valid);
        ASSERT_TRUE(report.broadband.t30.valid);
        EXPECT_NEAR(report.broadband.t20.decaySeconds, decaySeconds, 0.002 * decaySeconds);
        EXPECT_NEAR(report.broadband.t30.decaySeconds, decaySeconds, 0.002 * decaySeconds);
    }
}

TEST(SchroederIntegral, MatchesTheClosedFormOfAGeometricSequence)
{
    // Energy e[n] = q^n over N samples: the backward sum from n is q^n (1 - q^(N-n)) / (1 - q).
    const double q = 0.999;
    const size_t length = 4000;
    std::vector<double> energy(length);
    for (size_t n = 0; n < length; ++n)
        energy[n] = std::pow(q, static_cast<double>(n));

    const auto curveDb = schroederDecayDb(energy);
    const double total = (1.0 - std::pow(q, static_cast<double>(length))) / (1.0 - q);
    for (const size_t n : { size_t { 0 }, size_t { 1 }, size_t { 1000 }, size_t { 3000 }, length - 1 })
    {
        const double remaining = std::pow(q, static_cast<double>(n)) * (1.0 - std::pow(q, static_cast<double>(length - n))) / (1.0 - q);
        EXPECT_NEAR(curveDb[n], 10.0 * std::log10(remaining / total), 1e-9) << "sample " << n;
    }
}

TEST(SchroederIntegral, SilenceGivesAFlatCurveAndNoFit)
{
    const std::vector<float> silence(48000, 0.0f);
    const auto report = measureMono(silence);
    EXPECT_FALSE(report.broadband.t20.valid);
    EXPECT_FALSE(report.broadband.t30.valid);
    for (const auto& band : report.bands)
        EXPECT_FALSE(band.t30.valid) << bandName(band);
}

TEST(DecayReport, DecayingNoiseMeasuresItsDecayTimeInEveryBand)
{
    // A band's estimate scatters less the wider the band, so the tolerance grows toward the
    // low bands: 4 % at 1 kHz, scaled by sqrt(1 kHz / centre), never below 3 %.
    auto bandTolerance = [](double centreHz) { return std::max(0.03, 0.04 * std::sqrt(1000.0 / centreHz)); };

    for (const double decaySeconds : { 0.5, 1.5, 4.0 })
    {
        SCOPED_TRACE("T60 " + std::to_string(decaySeconds) + " s");
        const auto noise = decayingNoise(4, decaySeconds, 1.2 * decaySeconds, 7u);
        const float* channels[] = { noise[0].data(), noise[1].data(), noise[2].data(), noise[3].data() };
        const auto report = measureDecay(channels, 4, noise[0].size(), sampleRateHz);

        EXPECT_NEAR(report.broadband.t30.decaySeconds, decaySeconds, 0.02 * decaySeconds);
        EXPECT_NEAR(report.broadband.t20.decaySeconds, decaySeconds, 0.02 * decaySeconds);
        ASSERT_EQ(report.bands.size(), octaveBandCentresHz.size());
        for (const auto& band : report.bands)
        {
            ASSERT_TRUE(band.t30.valid) << bandName(band);
            EXPECT_NEAR(band.t30.decaySeconds, decaySeconds, bandTolerance(band.centreHz) * decaySeconds) << bandName(band);
        }
    }
}

TEST(DecayReport, BandsWithDifferentDecayTimesAreMeasuredApart)
{
    // Every other octave band carries many random-phase tones that decay at its own rate. The
    // bands in between stay empty, so each measured band sees its own tones and, two octaves
    // away, its neighbours' only far down the filter skirts.
    struct ExcitedBand
    {
        double centreHz;
        double decaySeconds;
    };
    const ExcitedBand excited[] = { { 125.0, 2.0 }, { 500.0, 1.4 }, { 2000.0, 0.9 }, { 8000.0, 0.5 } };
    constexpr int tonesPerBand = 60;

    std::mt19937 generator(11u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<float> signal(static_cast<size_t>(2.5 * sampleRateHz), 0.0f);
    for (const auto& band : excited)
    {
        for (int tone = 0; tone < tonesPerBand; ++tone)
        {
            // Tones spread over the middle half-octave of the band.
            const double frequencyHz = band.centreHz * std::pow(2.0, (unit(generator) - 0.5) * 0.5);
            // A decaying phasor: each sample turns it by the tone's phase step and shrinks it
            // by the envelope's per-sample factor.
            const auto step = std::polar(decayEnvelope(1.0 / sampleRateHz, band.decaySeconds), 2.0 * pi * frequencyHz / sampleRateHz);
            auto phasor = std::polar(0.02, 2.0 * pi * unit(generator));
            for (auto& sample : signal)
            {
                sample += static_cast<float>(phasor.imag());
                phasor *= step;
            }
        }
    }

    const auto report = measureMono(signal);
    for (const auto& band : excited)
    {
        const auto found = std::find_if(report.bands.begin(), report.bands.end(),
                                        [&band](const BandDecay& b) { return b.centreHz == band.centreHz; });
        ASSERT_NE(found, report.bands.end());
        ASSERT_TRUE(found->t30.valid) << bandName(*found);
        EXPECT_NEAR(found->t30.decaySeconds, band.decaySeconds, 0.05 * band.decaySeconds) << bandName(*found);
    }
}

TEST(DecayReport, AResponseCutOffTooEarlyGivesNoFit)
{
    // Cut off 30 dB down: too shallow for both T30 (needs 45 dB) and T20 (needs 35 dB).
    std::vector<float> response(static_cast<size_t>(0.5 * sampleRateHz));
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = static_cast<float>(decayEnvelope(static_cast<double>(i) / sampleRateHz, 1.0));

    const auto report = measureMono(response);
    EXPECT_NEAR(report.broadband.dynamicRangeDb, 30.0, 1.0);
    EXPECT_FALSE(report.broadband.t30.valid);
    EXPECT_FALSE(report.broadband.t20.valid);
}

TEST(OctaveBandFilter, GainFollowsTheBilinearButterworthResponse)
{
    // A bilinear Butterworth of order 4 with its edge mapped exactly has
    // |H|^2 = 1 / (1 + (w / we)^8) with w = tan(pi f / fs), inverted for the high-pass.
    auto expectedGainDb = [](double centreHz, double toneHz) {
        const auto warped = [](double hz) { return std::tan(pi * hz / sampleRateHz); };
        const double w = warped(toneHz);
        const double highPass = 1.0 / (1.0 + std::pow(warped(centreHz / std::sqrt(2.0)) / w, 8.0));
        const double lowPass = 1.0 / (1.0 + std::pow(w / warped(centreHz * std::sqrt(2.0)), 8.0));
        return 10.0 * std::log10(highPass * lowPass);
    };
    auto measuredGainDb = [](double centreHz, double toneHz) {
        OctaveBandFilter filter;
        filter.prepare(centreHz, sampleRateHz);
        double inputEnergy = 0.0, outputEnergy = 0.0;
        const int length = static_cast<int>(sampleRateHz);
        for (int i = 0; i < length; ++i)
        {
            const double x = std::sin(2.0 * pi * toneHz * i / sampleRateHz);
            const double y = filter.process(x);
            if (i >= length / 2) // past the filter's settling
            {
                inputEnergy += x * x;
                outputEnergy += y * y;
            }
        }
        return 10.0 * std::log10(outputEnergy / inputEnergy);
    };

    for (const double centreHz : octaveBandCentresHz)
    {
        for (const double octaves : { -2.0, -0.5, 0.0, 0.5, 2.0 })
        {
            const double toneHz = centreHz * std::pow(2.0, octaves);
            if (toneHz > 0.45 * sampleRateHz)
                continue;
            SCOPED_TRACE(std::to_string(centreHz) + " Hz band, tone " + std::to_string(toneHz) + " Hz");
            EXPECT_NEAR(measuredGainDb(centreHz, toneHz), expectedGainDb(centreHz, toneHz), 0.1);
        }
    }
}

TEST(OctaveBandFilter, BandsNearNyquistAreLeftOut)
{
    EXPECT_TRUE(OctaveBandFilter::isUsable(8000.0, 44100.0));
    EXPECT_FALSE(OctaveBandFilter::isUsable(8000.0, 22050.0));

    const std::vector<float> signal(22050, 0.0f);
    const float* channels[] = { signal.data() };
    const auto report = measureDecay(channels, 1, signal.size(), 22050.0);
    ASSERT_FALSE(report.bands.empty());
    EXPECT_EQ(report.bands.back().centreHz, 4000.0);
}
} // namespace

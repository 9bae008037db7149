// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/room/RoomResponses.h"

#include "dsp/Biquad.h"
#include "dsp/Random.h"

#include <BinaryData.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace corvane
{
namespace
{
// Turns WAV recordings of rooms into stereo impulse responses and reshapes them to a requested
// decay. The constructor decodes the files into baseResponses and responseRate, and analyse then
// fills the decay and level tables from them, so it has to run last. shapeResponses passes each
// response to shapeOne, which copies it, tapers it or extends it with noise, reading those tables
// without changing them. Analysis and synthesis share bandFilter and the same time windows, which
// is what makes the measured levels usable as targets for the synthetic tail.
constexpr double pi = 3.141592653589793238463;

constexpr double bandCentresHz[RoomResponses::numBands] = { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
// The outer bands are a low-pass and a high-pass half an octave beyond their centre.
constexpr double outerBandRatio = 1.41;
constexpr double butterworthQ = 0.7071068;
// The inner bands are band-passes of Q 1.41 (alpha = sin(w0) / 2.82).
constexpr double bandPassAlphaDivisor = 2.82;
// No band is placed above this fraction of the rate.
constexpr double highestBandRatio = 0.45;

// Each room's decay relative to the booth's, and its virtual microphone spacing (metres).
constexpr double nominalDecayFactors[RoomResponses::numPairs] = { 0.72, 1.0, 1.36 };
// Indexed by pair, like the decay factors above and the resource names below; the three tables
// must keep the same order.
constexpr double microphoneSpacingsMetres[RoomResponses::numPairs] = { 0.72, 1.08, 1.62 };
constexpr double speedOfSoundMetresPerSecond = 343.0;

// ln 1000: an amplitude that falls by e^-6.9078 has fallen 60 dB.
constexpr double sixtyDbNepers = 6.9078;
// The direct sound and early reflections fill the first 30 ms; band levels are measured over
// the 20 ms after that, and a synthetic tail is cross-faded in over the same 20 ms.
constexpr double directWindowSeconds = 0.03;
constexpr double levelWindowSeconds = 0.02;
// The analysis fits the Schroeder curve between these levels.
constexpr double fitStartDb = -5.0;
// The fit spans 20 dB, which is why analyse multiplies the measured time by 3 to get a 60 dB
// decay. Changing either limit means changing that factor.
constexpr double fitEndDb = -25.0;
constexpr double shortestBandDecaySeconds = 0.03;
constexpr double longestBandDecaySeconds = 3.0;
// A shaped response is at most this long, and fades out over its last 30 ms.
constexpr double longestResponseSeconds = 2.0;
constexpr double endFadeSeconds = 0.03;
constexpr std::uint64_t noiseSeedBase = 6221056;

const char* const resourceNames[RoomResponses::numPairs] = { "room_closet_wav", "room_booth_wav", "room_small_wav" };

// Band j's filter at `rate`, fresh state.
dsp::Biquad bandFilter(int band, double rate)
{
    // Keeps the centre below half the sample rate: at 16000 Hz the 8000 Hz band moves down to 7200
    // Hz.
    const double f = std::min(highestBandRatio * rate, bandCentresHz[band]);
    dsp::Biquad filter;
    if (band == 0)
        filter.designLowPass(f * outerBandRatio, butterworthQ, rate);
    else if (band == RoomResponses::numBands - 1)
        filter.designHighPass(f / outerBandRatio, butterworthQ, rate);
    else
    {
        const double w0 = 2.0 * pi * f / rate;
        const double alpha = std::sin(w0) / bandPassAlphaDivisor;
        const double b0 = alpha / (1.0 + alpha);
        // Every coefficient is divided by 1 + alpha, the leading denominator term. With b0 = alpha
        // / (1 + alpha), b1 = 0 and b2 = -b0 the gain is exactly 1 at the centre frequency and 0
        // at DC.
        filter.setCoefficients(b0, 0.0, -b0, -2.0 * std::cos(w0) / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha));
    }
    return filter;
}

// Exact for the copy case at 0.25 s: 4 * 0.25 is exactly 1.
bool approximatelyOne(double t) noexcept
{
    // An infinity or NaN never equals 1, so both give false here.
    if (! std::isfinite(t))
        return t == 1.0;
    const double difference = std::abs(t - 1.0);
    return difference <= DBL_MIN || difference <= std::max(1.0, std::abs(t)) * DBL_EPSILON;
}

// The stream reads the block's bytes in place, so the block must outlive the reader. The reader
// owns the stream; if the data is not a WAV file, the `true` has the stream deleted and the result
// is null.
std::unique_ptr<juce::AudioFormatReader> readWav(const juce::MemoryBlock& file)
{
    if (file.getSize() == 0)
        return nullptr;
    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader>(
        format.createReaderFor(new juce::MemoryInputStream(file.getData(), file.getSize(), false), true));
}
} // namespace

// The index is not checked: pair must be 0 to numPairs - 1.
double RoomResponses::nominalDecayFactor(int pair) noexcept
{
    return nominalDecayFactors[pair];
}

RoomResponses::RoomResponses(const std::array<juce::MemoryBlock, numPairs>& wavFiles)
{
    for (int p = 0; p < numPairs; ++p)
    {
        auto& left = baseResponses[static_cast<size_t>(2 * p)];
        auto& right = baseResponses[static_cast<size_t>(2 * p + 1)];
        // Two channels without samples is the state a pair keeps when any check below skips its
        // file, so later code can rely on the channel count.
        left.setSize(2, 0);
        right.setSize(2, 0);

        const auto reader = readWav(wavFiles[static_cast<size_t>(p)]);
        // Buffer lengths are ints, so a longer file has to be rejected before the casts below.
        if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples <= 0
            || reader->lengthInSamples > std::numeric_limits<int>::max())
            continue;

        const int channels = static_cast<int>(reader->numChannels);
        const int length = static_cast<int>(reader->lengthInSamples);
        juce::AudioBuffer<float> file(channels, length);
        if (! reader->read(&file, 0, length, 0, true, true))
            continue;
        // One rate serves all pairs and the last file decoded sets it, so the recordings must
        // share a sample rate. With no readable file the default from the header stays.
        responseRate = reader->sampleRate;

        left.setSize(2, length);
        right.setSize(2, length);
        if (channels >= 4)
        {
            // Channels 0 and 1 are the left input's two outputs, channels 2 and 3 the right
            // input's.
            for (int c = 0; c < 2; ++c)
            {
                left.copyFrom(c, 0, file, c, 0, length);
                right.copyFrom(c, 0, file, 2 + c, 0, length);
            }
        }
        else
        {
            // Too few channels for true stereo: both inputs hear the file's first two channels.
            for (int c = 0; c < 2; ++c)
            {
                // A mono file gives source 0 for both outputs, a stereo file 0 and 1. At half
                // level, the same signal on both inputs sums back to the file's own level.
                const int source = std::min(channels - 1, c);
                left.copyFrom(c, 0, file.getReadPointer(source), length, 0.5f);
                right.copyFrom(c, 0, file.getReadPointer(source), length, 0.5f);
            }
        }
    }
    analyse();
}

const RoomResponses& RoomResponses::embedded()
{
    // Initialising a function-local static is thread-safe, so concurrent first callers wait for
    // one construction. The file blocks can go afterwards because the constructor copies the
    // samples out.
    static const RoomResponses responses = [] {
        std::array<juce::MemoryBlock, numPairs> files;
        for (int p = 0; p < numPairs; ++p)
        {
            int size = 0;
            if (const char* data = BinaryData::getNamedResource(resourceNames[p], size))
                files[static_cast<size_t>(p)].replaceAll(data, static_cast<size_t>(size));
        }
        return RoomResponses(files);
    }();
    return responses;
}

// For each pair and band, filters both responses and both channels and adds their squared outputs
// into one energy curve, from which a single decay is fitted. Levels stay separate per response
// and channel.
void RoomResponses::analyse()
{
    const int directWindow = static_cast<int>(directWindowSeconds * responseRate);
    const int levelWindow = static_cast<int>(levelWindowSeconds * responseRate);

    for (int p = 0; p < numPairs; ++p)
    {
        const int length = std::max(baseResponses[static_cast<size_t>(2 * p)].getNumSamples(),
                                    baseResponses[static_cast<size_t>(2 * p + 1)].getNumSamples());
        for (int j = 0; j < numBands; ++j)
        {
            std::vector<double> energy(static_cast<size_t>(length), 0.0);
            for (int r = 2 * p; r <= 2 * p + 1; ++r)
            {
                const auto& response = baseResponses[static_cast<size_t>(r)];
                for (int c = 0; c < std::min(2, response.getNumChannels()); ++c)
                {
                    // A new filter for each channel, so no ringing carries over from the previous
                    // one.
                    auto filter = bandFilter(j, responseRate);
                    const float* x = response.getReadPointer(c);
                    double windowSum = 0.0;
                    for (int k = 0; k < response.getNumSamples(); ++k)
                    {
                        const double y = filter.process(x[k], 0);
                        energy[static_cast<size_t>(k)] += y * y;
                        // At 48000 Hz the window is samples 1440 to 2399.
                        if (k >= directWindow && k < directWindow + levelWindow)
                            windowSum += y * y;
                    }
                    bandLevel[static_cast<size_t>(r)][static_cast<size_t>(c)][static_cast<size_t>(j)] =
                        std::sqrt(windowSum / std::max(1, levelWindow));
                }
            }

            // Schroeder backward integral, normalised to its start.
            std::vector<double> remaining(static_cast<size_t>(length), 0.0);
            double sum = 0.0;
            // Summing from the end makes remaining[k] the energy from k onwards. It never rises
            // with k, so the first crossing of each level is the one to use.
            for (int k = length - 1; k >= 0; --k)
            {
                sum += energy[static_cast<size_t>(k)];
                remaining[static_cast<size_t>(k)] = sum;
            }
            // The floor avoids dividing by zero. A silent response then reads -300 dB at sample 0,
            // start and end are both 0, and the nominal decay is used; an empty one leaves both at
            // -1 with the same outcome.
            const double total = std::max(length > 0 ? remaining[0] : 0.0, 1.0e-30);
            int start = -1, end = -1;
            for (int m = 0; m < length && end < 0; ++m)
            {
                const double levelDb = 10.0 * std::log10(std::max(remaining[static_cast<size_t>(m)] / total, 1.0e-30));
                if (start < 0 && levelDb <= fitStartDb)
                    start = m;
                if (levelDb <= fitEndDb)
                    end = m;
            }
            auto& decay = bandDecay[static_cast<size_t>(p)][static_cast<size_t>(j)];
            // With -5 dB at sample 2400 and -25 dB at 6400, 3 * 4000 / 48000 gives 0.25 s. The
            // clamp keeps the result above zero, which shapeOne needs because it divides by it.
            if (start >= 0 && end >= 0 && start < end)
                decay = std::clamp(3.0 * (end - start) / responseRate, shortestBandDecaySeconds, longestBandDecaySeconds);
            else
                decay = referenceDecaySeconds * nominalDecayFactors[p];
        }
    }
}

bool RoomResponses::shapeResponses(float decaySeconds, ResponseSet& out, const std::function<bool()>& shouldStop) const
{
    // Dividing by the 0.25 s reference: 0.5 s gives a stretch of 2. The factor 4 must follow
    // referenceDecaySeconds.
    const double stretch = 4.0 * static_cast<double>(decaySeconds);
    for (int r = 0; r < numResponses; ++r)
        if (!shapeOne(r, stretch, out[static_cast<size_t>(r)], shouldStop))
            return false;
    return true;
}

bool RoomResponses::shapeOne(int r, double t, juce::AudioBuffer<float>& out, const std::function<bool()>& shouldStop) const
{
    // An empty std::function must not be called, so it is tested first and counts as "carry on".
    const auto stopping = [&shouldStop] { return shouldStop && shouldStop(); };
    if (stopping())
        return false;

    const int p = r / 2;
    const auto& base = baseResponses[static_cast<size_t>(r)];
    const int baseLength = base.getNumSamples();
    const int baseChannels = base.getNumChannels();
    const double rate = responseRate;
    const int w = static_cast<int>(directWindowSeconds * rate);
    const int win = static_cast<int>(levelWindowSeconds * rate);

    // A response that ends within the first 50 ms has nothing after the blend to reshape and is
    // copied. This also catches empty responses, so the code below can count on baseLength being
    // greater than w + win.
    if (approximatelyOne(t) || w + win >= baseLength)
    {
        out.makeCopyOf(base);
        return true;
    }

    const double nominalDecay = referenceDecaySeconds * nominalDecayFactors[p];
    if (t < 1.0)
    {
        // Taper after the direct sound: the envelope's decay rate rises from the nominal
        // decay's to that of t times it.
        out.makeCopyOf(base);
        // Decay rates add, so only the difference is applied. For the booth at t = 0.5 the rate
        // goes from 1 / 0.25 = 4 to 1 / 0.125 = 8, and the taper supplies the missing 4. t must be
        // above zero.
        const double nepersPerSample = (1.0 / (nominalDecay * t) - 1.0 / nominalDecay) * -sixtyDbNepers / rate;
        for (int c = 0; c < out.getNumChannels(); ++c)
        {
            float* x = out.getWritePointer(c);
            // The exponent is 0 at k = w, so the taper starts without a step.
            for (int k = w; k < baseLength; ++k)
                x[k] *= static_cast<float>(std::exp(nepersPerSample * (k - w)));
        }
        return true;
    }

    // Extend: a synthetic tail of t times each band's measured decay.
    const auto& decays = bandDecay[static_cast<size_t>(p)];
    double longestDecay = 0.0;
    for (double d : decays)
        longestDecay = std::max(longestDecay, t * d);
    const int wanted = (w + win) + static_cast<int>(rate * longestDecay);
    // With a longest stretched decay of 0.8 s at 48000 Hz, wanted is 2400 + 38400 = 40800 samples.
    // RoomReverb.cpp sizes its convolver from its own 2 s constant, so the two limits must change
    // together.
    const int length = wanted >= baseLength ? std::min(static_cast<int>(longestResponseSeconds * rate), wanted) : baseLength;

    out.setSize(2, length);
    out.clear();
    for (int c = 0; c < 2; ++c)
        out.copyFrom(c, 0, base, std::min(baseChannels - 1, c), 0, std::min(w + win, length));

    // Three noises: one both channels share, one for each channel.
    std::vector<float> common(static_cast<size_t>(length)), own0(static_cast<size_t>(length)), own1(static_cast<size_t>(length));
    // The seed depends only on r, so shaping the same decay again repeats the same noise, while
    // the responses get different seeds.
    dsp::RandomLcg random(noiseSeedBase + static_cast<std::uint64_t>(r));
    // The cap keeps the result below 1 after rounding to float: 2 * 0.9999999 - 1 = 0.9999998.
    auto draw = [&random] { return static_cast<float>(2.0 * std::min(random.next(), 0.9999999) - 1.0); };
    for (int k = 0; k < length; ++k)
    {
        // Drawing all three values per sample makes the noise at k independent of the total
        // length.
        common[static_cast<size_t>(k)] = draw();
        own0[static_cast<size_t>(k)] = draw();
        own1[static_cast<size_t>(k)] = draw();
    }

    // Each band's decay envelope, shared by both channels.
    std::array<std::vector<double>, numBands> envelopes;
    for (int j = 0; j < numBands; ++j)
    {
        auto& envelope = envelopes[static_cast<size_t>(j)];
        envelope.assign(static_cast<size_t>(length), 1.0);
        // After t times the band's decay, counted from w, the envelope has reached e^-6.9078,
        // about 0.001. It stays at 1 before w, which gives the band filter 30 ms of steady noise
        // to settle.
        const double nepersPerSample = -sixtyDbNepers / (t * decays[static_cast<size_t>(j)] * rate);
        for (int k = w; k < length; ++k)
            envelope[static_cast<size_t>(k)] = std::exp(nepersPerSample * (k - w));
    }

    std::vector<double> accumulator(static_cast<size_t>(length));
    std::vector<double> band(static_cast<size_t>(length));
    for (int c = 0; c < 2; ++c)
    {
        const auto& own = c == 0 ? own0 : own1;
        std::fill(accumulator.begin(), accumulator.end(), 0.0);
        for (int j = 0; j < numBands; ++j)
        {
            if (stopping())
                return false;
            // Coherence of a diffuse field between two points `spacing` apart: sin(kd) / kd.
            const double theta = 2.0 * pi * bandCentresHz[j] * microphoneSpacingsMetres[p] / speedOfSoundMetresPerSecond;
            const double rho = std::abs(std::sin(theta) / theta);
            // rho² + q² = 1 keeps the mixed noise at the same power whatever the correlation. For
            // the closet at 125 Hz theta is about 1.65, rho 0.60 and q 0.80.
            const double q = std::sqrt(1.0 - rho * rho);
            auto filter = bandFilter(j, rate);
            const auto& envelope = envelopes[static_cast<size_t>(j)];
            double windowSum = 0.0;
            for (int k = 0; k < length; ++k)
            {
                const double n = rho * common[static_cast<size_t>(k)] + q * own[static_cast<size_t>(k)];
                const double s = filter.process(n, 0) * envelope[static_cast<size_t>(k)];
                band[static_cast<size_t>(k)] = s;
                if (k >= w && k < w + win)
                    windowSum += s * s;
            }
            const double rms = std::sqrt(windowSum / std::max(1, win));
            const double level = bandLevel[static_cast<size_t>(r)][static_cast<size_t>(c)][static_cast<size_t>(j)];
            // Scales the band so its RMS over the window equals the recording's: a level of 0.02
            // against an rms of 0.1 gives 0.2. A band with no output gets 0 instead of a division
            // by zero.
            const double gain = rms > 0.0 ? level / rms : 0.0;
            for (int k = 0; k < length; ++k)
                accumulator[static_cast<size_t>(k)] += gain * band[static_cast<size_t>(k)];
        }

        // The recording for 30 ms, a raised-cosine blend over the next 20 ms, then synthetic.
        float* y = out.getWritePointer(c);
        const float* b = base.getReadPointer(std::min(baseChannels - 1, c));
        for (int k = w; k < length; ++k)
        {
            // g is 0 at w, 0.5 halfway and 1 from w + win on. The recording ends later than that,
            // so the zeros standing in for it below carry no weight.
            const double g = 0.5 - 0.5 * std::cos(std::clamp(static_cast<double>(k - w) / win, 0.0, 1.0) * pi);
            const double recorded = k < baseLength ? b[k] : 0.0;
            y[k] = static_cast<float>(g * accumulator[static_cast<size_t>(k)] + (1.0 - g) * recorded);
        }
    }

    // The length cap can cut a tail that is still sounding, and this linear fade prevents a step
    // there. At 48000 Hz it covers 1440 samples, the last one scaled by 1 / 1440.
    const int fade = std::min(static_cast<int>(endFadeSeconds * rate), length);
    for (int c = 0; c < 2; ++c)
    {
        float* y = out.getWritePointer(c);
        for (int i = 0; i < fade; ++i)
            y[length - fade + i] *= static_cast<float>(1.0 - static_cast<double>(i) / fade);
    }
    return true;
}
} // namespace corvane

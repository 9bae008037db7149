// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common/EngineSignals.h"
#include "dsp/Biquad.h"
#include "dsp/Dwell.h"
#include "dsp/FirstOrderShelf.h"
#include "dsp/Random.h"
#include "engines/spring/SpringReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
using dsp::GainRamp;
using testing::firstDifference;
using testing::noiseBurst;
using testing::peakOf;
using testing::silence;
using testing::Stereo;

constexpr int subBlock = 32;
constexpr GainRamp on { 1.0f, 1.0f };
constexpr GainRamp off { 0.0f, 0.0f };

// Runs the signal in place through the engine in calls of `blockSize`, the same gains for
// every call.
void runStereo(SpringReverb& spring, Stereo& signal, GainRamp input, GainRamp dry, GainRamp wet,
               int blockSize = subBlock)
{
    const int length = static_cast<int>(signal.left.size());
    for (int start = 0; start < length; start += blockSize)
    {
        float* const channels[2] = { signal.left.data() + start, signal.right.data() + start };
        spring.process(channels, 2, std::min(blockSize, length - start), input, dry, wet);
    }
}

std::unique_ptr<SpringReverb> makeSpring(double sampleRate, float dwell = 0.5f, float decaySeconds = 2.0f,
                                         float tone = 0.5f, float drip = 0.6f)
{
    auto spring = std::make_unique<SpringReverb>();
    spring->prepare(sampleRate);
    spring->setParameters(dwell, decaySeconds, tone, drip, true);
    spring->setCutoffs(20.0f, 20000.0f, true);
    return spring;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

//==============================================================================
struct StretchCase
{
    double sampleRate;
    int stretch;
};

class SpringStretch : public ::testing::TestWithParam<StretchCase>
{
};

TEST_P(SpringStretch, IsTheRateOver8600RoundedHalfToEven)
{
    const auto [sampleRate, stretch] = GetParam();
    SpringReverb spring;
    spring.prepare(sampleRate);
    EXPECT_EQ(spring.getStretch(), stretch);
}

// 64500 / 8600 = 7.5 rounds to the even 8; 8000 Hz still gets a stretch of 1.
INSTANTIATE_TEST_SUITE_P(SampleRates, SpringStretch,
                         ::testing::Values(StretchCase { 44100.0, 5 }, StretchCase { 48000.0, 6 },
                                           StretchCase { 88200.0, 10 }, StretchCase { 96000.0, 11 },
                                           StretchCase { 192000.0, 22 }, StretchCase { 64500.0, 8 },
                                           StretchCase { 8000.0, 1 }),
                         [](const auto& testCase) { return std::to_string(static_cast<int>(testCase.param.sampleRate)); });

//==============================================================================
TEST(SpringChannels, AMonoCallFeedsBothSidesFromChannelZeroAndWritesOnlyIt)
{
    auto stereo = makeSpring(48000.0);
    auto mono = makeSpring(48000.0);

    const auto burst = noiseBurst(9600, 2400, 0.3f, 1);
    Stereo both { burst.left, burst.left };
    runStereo(*stereo, both, on, { 0.5f, 0.5f }, on);

    auto monoChannel = burst.left;
    std::vector<float> untouched(monoChannel.size(), 123.0f);
    for (size_t start = 0; start < monoChannel.size(); start += subBlock)
    {
        float* const channels[2] = { monoChannel.data() + start, untouched.data() + start };
        mono->process(channels, 1, subBlock, on, { 0.5f, 0.5f }, on);
    }

    EXPECT_EQ(firstDifference(monoChannel, both.left), -1) << "channel 0 of a mono call is the left output of L = R";
    EXPECT_EQ(firstDifference(untouched, std::vector<float>(untouched.size(), 123.0f)), -1)
        << "channel 1 is neither read nor written";
    EXPECT_GT(peakOf(monoChannel, 2400), 1e-3f) << "the tank should answer the burst";
}

TEST(SpringChannels, OutputDoesNotDependOnHowTheBlockIsSplit)
{
    auto whole = makeSpring(44100.0);
    auto split = makeSpring(44100.0);
    auto a = noiseBurst(8000, 3000, 0.4f, 2);
    auto b = a;
    runStereo(*whole, a, on, { 0.7f, 0.7f }, on, 32);
    runStereo(*split, b, on, { 0.7f, 0.7f }, on, 7);
    EXPECT_EQ(firstDifference(a.left, b.left), -1);
    EXPECT_EQ(firstDifference(a.right, b.right), -1);
}

//==============================================================================
// Every sample the line holds, oldest first, and where the next write goes.
struct LineSnapshot
{
    std::vector<float> samples;
    int writeIndex;

    explicit LineSnapshot(const dsp::DelayLine& line) : writeIndex(line.getWriteIndex())
    {
        for (int d = 0; d < line.size(); ++d)
            samples.push_back(line.tap(d));
    }

    bool operator==(const LineSnapshot& other) const { return samples == other.samples && writeIndex == other.writeIndex; }
    bool isSilent() const { return peakOf(samples) == 0.0f; }
};

TEST(SpringPreDelay, AtZeroWithNoRampTheLinesAreNeitherWrittenNorRead)
{
    auto spring = makeSpring(48000.0);
    spring->setPreDelay(0.0, true);
    auto noise = noiseBurst(4800, 4800, 0.5f, 3);
    runStereo(*spring, noise, on, off, on);
    for (int path = 0; path < 2; ++path)
    {
        const LineSnapshot line(spring->getPreDelayLine(path));
        EXPECT_TRUE(line.isSilent()) << "path " << path;
        EXPECT_EQ(line.writeIndex, 0) << "path " << path;
    }

    // In use, then glided back to 0 over 50 ms: once the glide ends the lines freeze, and they
    // still hold the same samples when the pre-delay is raised again.
    spring->setPreDelay(0.01, false);
    noise = noiseBurst(9600, 9600, 0.5f, 4);
    runStereo(*spring, noise, on, off, on);
    spring->setPreDelay(0.0, false);
    noise = noiseBurst(2400 + subBlock, 2400 + subBlock, 0.5f, 5);
    runStereo(*spring, noise, on, off, on);

    const LineSnapshot frozenA(spring->getPreDelayLine(0)), frozenB(spring->getPreDelayLine(1));
    EXPECT_FALSE(frozenA.isSilent());
    noise = noiseBurst(4800, 4800, 0.5f, 6);
    runStereo(*spring, noise, on, off, on);
    EXPECT_TRUE(LineSnapshot(spring->getPreDelayLine(0)) == frozenA);
    EXPECT_TRUE(LineSnapshot(spring->getPreDelayLine(1)) == frozenB);
}

TEST(SpringPreDelay, DelaysWhatEntersTheTankByTheSetTime)
{
    constexpr double rate = 48000.0;
    // 0.125 s is a whole number of samples; a read at distance D returns the sample written
    // D - 1 samples ago.
    constexpr int preDelaySamples = 6000;
    constexpr int shift = preDelaySamples - 1;

    auto early = silence(14000), late = silence(14000);
    early.left[0] = early.right[0] = 0.5f;
    late.left[shift] = late.right[shift] = 0.5f;

    auto delayed = makeSpring(rate);
    delayed->setPreDelay(preDelaySamples / rate, true);
    runStereo(*delayed, early, on, off, on);
    auto direct = makeSpring(rate);
    runStereo(*direct, late, on, off, on);

    // Equal up to the saturator's offset at silence (below -150 dB), which enters the tank
    // through the pre-delay only after it.
    EXPECT_LT(largestDifference(early.left, late.left), 1e-7f);
    EXPECT_LT(largestDifference(early.right, late.right), 1e-7f);
    EXPECT_GT(peakOf(early.left), 1e-2f);
}

//==============================================================================
// Wet energy above 8 kHz (an 8th-order Butterworth high-pass) relative to the whole wet
// energy, from sample `from` on.
double highBandShare(const std::vector<float>& wet, size_t from, double sampleRate)
{
    dsp::Biquad sections[4];
    const double butterworthQs[4] = { 0.5098, 0.6013, 0.9000, 2.5629 };
    for (int k = 0; k < 4; ++k)
        sections[k].designHighPass(8000.0, butterworthQs[k], sampleRate);
    double high = 0.0, total = 0.0;
    for (size_t i = 0; i < wet.size(); ++i)
    {
        double h = wet[i];
        for (auto& section : sections)
            h = section.process(h, 0);
        if (i >= from)
        {
            high += h * h;
            total += static_cast<double>(wet[i]) * wet[i];
        }
    }
    return high / total;
}

TEST(SpringDrip, ZeroMutesTheHighChirpInTheOutputWhileItKeepsCirculating)
{
    constexpr double rate = 48000.0;
    constexpr int burst = 4800;
    constexpr float brightTone = 1.0f;

    auto muted = makeSpring(rate, 0.5f, 2.0f, brightTone, 0.0f);
    auto open = makeSpring(rate, 0.5f, 2.0f, brightTone, 0.5f);
    auto mutedSignal = noiseBurst(3 * burst, burst, 0.3f, 7);
    auto openSignal = mutedSignal;
    runStereo(*muted, mutedSignal, on, off, on);
    runStereo(*open, openSignal, on, off, on);

    const double mutedShare = highBandShare(mutedSignal.left, burst, rate);
    const double openShare = highBandShare(openSignal.left, burst, rate);
    EXPECT_LT(mutedShare, 1e-4) << "only the band-limited low chirp should be left";
    EXPECT_GT(openShare, 100.0 * mutedShare) << "the high chirp fills the top octaves";

    // Raising the drip with the input shut lets out what the high-chirp loops still carry.
    muted->setParameters(0.5f, 2.0f, brightTone, 0.5f, true);
    auto tail = silence(burst);
    runStereo(*muted, tail, off, off, on);
    EXPECT_GT(highBandShare(tail.left, 0, rate), 100.0 * mutedShare);
}

// Energy of x over [from, to) between two edges of 4th-order Butterworth filters.
double bandEnergy(const std::vector<float>& x, size_t from, size_t to, double lowHz, double highHz, double sampleRate)
{
    const double butterworthQs[2] = { 0.5412, 1.3066 };
    dsp::Biquad highPass[2], lowPass[2];
    for (int k = 0; k < 2; ++k)
    {
        highPass[k].designHighPass(lowHz, butterworthQs[k], sampleRate);
        lowPass[k].designLowPass(highHz, butterworthQs[k], sampleRate);
    }
    double energy = 0.0;
    for (size_t i = 0; i < std::min(to, x.size()); ++i)
    {
        double y = x[i];
        for (auto& section : highPass)
            y = section.process(y, 0);
        for (auto& section : lowPass)
            y = section.process(y, 0);
        if (i >= from)
            energy += y * y;
    }
    return energy;
}

double decibels(double energyRatio)
{
    return 10.0 * std::log10(energyRatio);
}

std::string rateName(const ::testing::TestParamInfo<double>& info)
{
    return std::to_string(static_cast<int>(info.param));
}

constexpr double measuredRates[] = { 44100.0, 48000.0, 96000.0 };

//==============================================================================
// The tank rings softly; then a full-scale burst arrives. The burst itself needs some 17 ms
// (the shortest spring's high-chirp line) to come out of the tank, so whatever changes in the
// tail during the first 12 ms is the input follower's doing.
struct TailAroundABurst
{
    Stereo steady, burst; // without and with the burst
    size_t from, to;      // 2 .. 12 ms after the burst starts
};

// Writes `part` into `signal` from sample `start` on.
void placeAt(Stereo& signal, const Stereo& part, size_t start)
{
    std::copy(part.left.begin(), part.left.end(), signal.left.begin() + static_cast<long>(start));
    std::copy(part.right.begin(), part.right.end(), signal.right.begin() + static_cast<long>(start));
}

TailAroundABurst renderTailAroundABurst(double sampleRate, float drip)
{
    // The modulators hold still through their first segment (up to 1.2 s): the soft burst
    // comes after it, so the tail is already being modulated when the loud burst arrives.
    const auto at = [sampleRate](double seconds) { return static_cast<size_t>(seconds * sampleRate); };
    const size_t burstAt = at(1.4);
    TailAroundABurst result { silence(static_cast<int>(at(1.42))), {}, burstAt + at(0.002), burstAt + at(0.012) };
    const auto softLength = static_cast<int>(at(0.05));
    placeAt(result.steady, noiseBurst(softLength, softLength, 0.01f, 12), at(1.2));

    result.burst = result.steady;
    const auto loudLength = static_cast<int>(result.burst.size() - burstAt);
    placeAt(result.burst, noiseBurst(loudLength, loudLength, 1.0f, 13), burstAt);

    constexpr float brightTone = 1.0f;
    for (auto* signal : { &result.steady, &result.burst })
        runStereo(*makeSpring(sampleRate, 0.5f, 2.0f, brightTone, drip), *signal, on, off, on);
    return result;
}

class SpringFollower : public ::testing::TestWithParam<double>
{
};

// With the drip at 0 the high chirp is out of the output, so the tail can only change through
// its modulation, which the burst deepens up to threefold within a few milliseconds.
TEST_P(SpringFollower, ALoudBurstDeepensTheModulationWithinMilliseconds)
{
    const auto tail = renderTailAroundABurst(GetParam(), 0.0f);
    std::vector<float> change(tail.steady.size());
    for (size_t i = 0; i < change.size(); ++i)
        change[i] = tail.burst.left[i] - tail.steady.left[i];
    ASSERT_EQ(peakOf(change, 0, tail.from - static_cast<size_t>(0.002 * GetParam())), 0.0f) << "nothing changes before the burst";

    const double changeDb = decibels(bandEnergy(change, tail.from, tail.to, 100.0, 18000.0, GetParam())
                                     / bandEnergy(tail.steady.left, tail.from, tail.to, 100.0, 18000.0, GetParam()));
    EXPECT_GT(changeDb, -17.0) << "the tail's change against the tail, dB";
}

// The high chirp (above fs / 2K, about 4.3 kHz) comes out up to twice as loud once the
// follower has caught the burst.
TEST_P(SpringFollower, ALoudBurstLiftsTheHighChirpWithinMilliseconds)
{
    const auto tail = renderTailAroundABurst(GetParam(), 0.6f);
    const double liftDb = decibels(bandEnergy(tail.burst.left, tail.from, tail.to, 5000.0, 9000.0, GetParam())
                                   / bandEnergy(tail.steady.left, tail.from, tail.to, 5000.0, 9000.0, GetParam()));
    EXPECT_GT(liftDb, 2.5) << "5-9 kHz in the burst's first milliseconds against the same without it, dB";
}

INSTANTIATE_TEST_SUITE_P(SampleRates, SpringFollower, ::testing::ValuesIn(measuredRates), rateName);

//==============================================================================
class SpringDripShelf : public ::testing::TestWithParam<double>
{
};

// Drip from half way to the top raises the input shelf from 0 to +10 dB at 1500 Hz and
// doubles the high chirp in the output. On a quiet steady noise the wet output at 3-4 kHz
// (mostly the low chirp) rises against the low mids (200-800 Hz) by the shelf's own lift
// between those bands, and at 5-10 kHz (mostly the high chirp) by 6 dB more.
TEST_P(SpringDripShelf, DripAtTheTopLiftsTheTopAgainstTheLowMidsByTheShelf)
{
    const double rate = GetParam();
    struct Band
    {
        double lowHz, highHz, highChirpLiftDb;
    };
    constexpr Band lowMids { 200.0, 800.0, 0.0 };
    const Band bands[] = { { 3000.0, 4000.0, 0.0 }, { 5000.0, 10000.0, 6.02 } };

    dsp::FirstOrderShelf shelf;
    shelf.designHighShelf(1500.0, 10.0, rate);
    auto shelfDb = [&shelf, rate](const Band& band) {
        constexpr int points = 200;
        double power = 0.0;
        for (int k = 0; k < points; ++k)
            power += std::pow(shelf.magnitudeAt(band.lowHz + (band.highHz - band.lowHz) * k / (points - 1), rate), 2.0);
        return decibels(power / points);
    };

    const int length = static_cast<int>(0.6 * rate);
    const auto settled = static_cast<size_t>(0.1 * rate);
    auto wetAt = [&](float drip) {
        auto noise = noiseBurst(length, length, 0.05f, 14);
        runStereo(*makeSpring(rate, 0.5f, 2.0f, 1.0f, drip), noise, on, off, on);
        return noise.left;
    };
    const auto half = wetAt(0.5f);
    const auto top = wetAt(1.0f);
    auto liftDb = [&](const Band& band) {
        return decibels(bandEnergy(top, settled, top.size(), band.lowHz, band.highHz, rate)
                        / bandEnergy(half, settled, half.size(), band.lowHz, band.highHz, rate));
    };

    for (const auto& band : bands)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(band.lowHz)) + "-" + std::to_string(static_cast<int>(band.highHz)) + " Hz");
        const double expectedDb = shelfDb(band) - shelfDb(lowMids) + band.highChirpLiftDb;
        EXPECT_NEAR(liftDb(band) - liftDb(lowMids), expectedDb, 1.0) << "lift against the low mids, dB";
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRates, SpringDripShelf, ::testing::ValuesIn(measuredRates), rateName);

//==============================================================================
TEST(SpringIdle, ResetsOnceAfterJustOverOneSecondOfSilenceThenTakesTheQuietPath)
{
    constexpr double rate = 48000.0;
    constexpr int blocksPerSecond = 48000 / subBlock;
    auto spring = makeSpring(rate, 0.5f, 0.2f); // make-up gain is exactly 1 at dwell 0.5
    ASSERT_TRUE(spring->isIdle()) << "a prepared engine starts idle";

    auto burst = noiseBurst(4800, 4800, 0.5f, 8);
    runStereo(*spring, burst, on, off, on);
    ASSERT_FALSE(spring->isIdle());

    // Input shut: the tail dies away below 1e-6, after which the engine counts silent blocks.
    int silentBlocks = 0;
    int block = 0;
    for (; block < 4 * blocksPerSecond && !spring->isIdle(); ++block)
    {
        auto quiet = silence(subBlock);
        runStereo(*spring, quiet, off, off, on);
        silentBlocks = std::max(peakOf(quiet.left), peakOf(quiet.right)) < 1e-6f ? silentBlocks + 1 : 0;
    }
    ASSERT_TRUE(spring->isIdle()) << "still ringing after " << block << " blocks";
    EXPECT_EQ(silentBlocks, blocksPerSecond + 1) << "idle once more than 48000 silent samples have passed";

    // The quiet path keeps the dry signal scaled by its ramp and adds nothing.
    auto dryOnly = noiseBurst(subBlock, subBlock, 0.5f, 9);
    const auto before = dryOnly;
    const GainRamp dry { 0.25f, 0.75f };
    runStereo(*spring, dryOnly, off, dry, on);
    for (size_t i = 0; i < static_cast<size_t>(subBlock); ++i)
    {
        EXPECT_EQ(dryOnly.left[i], before.left[i] * dry.at(static_cast<int>(i), subBlock));
        EXPECT_EQ(dryOnly.right[i], before.right[i] * dry.at(static_cast<int>(i), subBlock));
    }
    EXPECT_TRUE(spring->isIdle());

    // The reset cleared the tank: opening the input on silence stays silent.
    auto reopened = silence(4800);
    runStereo(*spring, reopened, on, off, on);
    EXPECT_LT(peakOf(reopened.left), 1e-6f);
    EXPECT_LT(peakOf(reopened.right), 1e-6f);
}

TEST(SpringIdle, NeverGoesIdleWhileTheInputIsOpen)
{
    auto spring = makeSpring(48000.0, 0.5f, 0.2f);
    auto burst = noiseBurst(4800, 4800, 0.5f, 10);
    runStereo(*spring, burst, on, off, on);
    auto quiet = silence(3 * 48000);
    runStereo(*spring, quiet, { 0.0f, 1e-3f }, off, on);
    EXPECT_FALSE(spring->isIdle());
}

//==============================================================================
struct ExtremeCase
{
    double sampleRate;
    float tone;
};

class SpringExtremes : public ::testing::TestWithParam<ExtremeCase>
{
};

// Dwell, decay and drip at their ends: full-scale noise, clicks and a held low tone. The wet
// output stays finite and under the soft clip's ceiling of 2 times the make-up gain.
TEST_P(SpringExtremes, StayFiniteAndBounded)
{
    const auto [sampleRate, tone] = GetParam();
    constexpr float dwell = 1.0f, decaySeconds = 6.0f, drip = 1.0f;
    auto spring = makeSpring(sampleRate, dwell, decaySeconds, tone, drip);
    spring->setPreDelay(0.25, true);

    const int length = static_cast<int>(1.5 * sampleRate);
    auto signal = noiseBurst(length, length / 3, 1.0f, 11);
    for (int i = length / 3; i < length; ++i)
    {
        const auto x = static_cast<float>(std::sin(2.0 * 3.141592653589793 * 60.0 * i / sampleRate));
        signal.left[static_cast<size_t>(i)] = i % 4800 == 0 ? 1.0f : x;
        signal.right[static_cast<size_t>(i)] = i % 4800 == 0 ? -1.0f : -x;
    }
    runStereo(*spring, signal, on, off, on);

    const float ceiling = 2.0f * dsp::decibelsToGain(dsp::dwellMakeupDb(dwell, 36.0f)) * 1.0001f;
    for (const auto* channel : { &signal.left, &signal.right })
        for (size_t i = 0; i < channel->size(); ++i)
        {
            ASSERT_TRUE(std::isfinite((*channel)[i])) << "sample " << i;
            ASSERT_LE(std::abs((*channel)[i]), ceiling) << "sample " << i;
        }
    EXPECT_GT(peakOf(signal.left), 0.05f) << "the tank should be ringing";
}

INSTANTIATE_TEST_SUITE_P(RatesAndTones, SpringExtremes,
                         ::testing::Values(ExtremeCase { 44100.0, 0.0f }, ExtremeCase { 44100.0, 1.0f },
                                           ExtremeCase { 48000.0, 0.0f }, ExtremeCase { 48000.0, 1.0f },
                                           ExtremeCase { 96000.0, 0.0f }, ExtremeCase { 96000.0, 1.0f },
                                           ExtremeCase { 192000.0, 0.0f }, ExtremeCase { 192000.0, 1.0f }),
                         [](const auto& testCase) {
                             return std::to_string(static_cast<int>(testCase.param.sampleRate)) + "_Tone"
                                    + std::to_string(static_cast<int>(testCase.param.tone * 10.0f));
                         });
} // namespace
} // namespace corvane

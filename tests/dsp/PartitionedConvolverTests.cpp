// SPDX-License-Identifier: GPL-3.0-or-later
// The partitioned convolver against a direct convolution, for responses that end in the head,
// in the first level or reach the last, called with every kind of block size, and across
// response swaps (crossfaded and immediate).
#include "dsp/PartitionedConvolver.h"
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace corvane
{
namespace
{
using dsp::PartitionedConvolver;

// Four decaying noise responses (left to left, left to right, right to left, right to right).
struct ResponseSet
{
    juce::AudioBuffer<float> left, right;

    float at(int response, int k) const
    {
        const auto& buffer = response < 2 ? left : right;
        return k < buffer.getNumSamples() ? buffer.getSample(response % 2, k) : 0.0f;
    }
};

ResponseSet makeResponses(int length, std::uint64_t seed)
{
    ResponseSet set { juce::AudioBuffer<float>(2, length), juce::AudioBuffer<float>(2, length) };
    dsp::RandomLcg random(seed);
    const double decaySamples = std::max(8.0, length / 4.0);
    for (auto* buffer : { &set.left, &set.right })
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < length; ++k)
                buffer->setSample(c, k, static_cast<float>(random.nextSigned() * std::exp(-k / decaySamples)));
    return set;
}

// Bursts of noise at a few places, the rest silent, so the direct convolution stays cheap.
std::vector<std::vector<float>> makeInput(int length, const std::vector<int>& burstStarts)
{
    constexpr int burstSamples = 96;
    std::vector<std::vector<float>> input(2, std::vector<float>(static_cast<size_t>(length), 0.0f));
    dsp::RandomLcg random(77);
    for (int start : burstStarts)
        for (int i = start; i < std::min(length, start + burstSamples); ++i)
            for (auto& channel : input)
                channel[static_cast<size_t>(i)] = static_cast<float>(random.nextSigned());
    return input;
}

// Output c of the set at every sample, in double precision.
std::vector<std::vector<double>> convolveDirectly(const ResponseSet& set, int length,
                                                  const std::vector<std::vector<float>>& input)
{
    const int samples = static_cast<int>(input[0].size());
    std::vector<std::vector<double>> output(2, std::vector<double>(static_cast<size_t>(samples), 0.0));
    for (int side = 0; side < 2; ++side)
        for (int n = 0; n < samples; ++n)
        {
            const double x = input[static_cast<size_t>(side)][static_cast<size_t>(n)];
            if (x == 0.0)
                continue;
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < length && n + k < samples; ++k)
                    output[static_cast<size_t>(c)][static_cast<size_t>(n + k)] += x * set.at(2 * side + c, k);
        }
    return output;
}

enum class Swap
{
    none,
    crossfade,
    immediate
};

struct ConvolverCase
{
    const char* name;
    int responseLength;
    int maxLength; // what the convolver is prepared for
    int blockSize;
    Swap swap;
    int swappedLength = 0; // the second set's length; 0: the same as the first's
};

class PartitionedConvolution : public ::testing::TestWithParam<ConvolverCase>
{
};

TEST_P(PartitionedConvolution, MatchesTheDirectConvolution)
{
    const auto& testCase = GetParam();
    constexpr int crossfadeSamples = 1000;
    const int firstLength = testCase.responseLength;
    const int secondLength = testCase.swappedLength > 0 ? testCase.swappedLength : firstLength;
    const int length = std::max(firstLength, secondLength);
    const auto first = makeResponses(firstLength, 11);
    const auto second = makeResponses(secondLength, 12);

    PartitionedConvolver convolver;
    convolver.prepare(testCase.maxLength, crossfadeSamples);
    convolver.setResponses(convolver.getCurrentSlot(), first.left, first.right);
    // The spare slot first holds a set as long as the layout allows, which the second set must
    // replace entirely.
    const auto decoy = makeResponses(testCase.maxLength, 13);
    convolver.setResponses(convolver.getSpareSlot(), decoy.left, decoy.right);

    // The swap comes at a call boundary after a third of the first stretch; the render goes on
    // until the crossfade is long over and the new responses have rung out.
    const int stretch = length + 3000;
    const int swapAt = testCase.swap == Swap::none ? -1 : (stretch / 3) / testCase.blockSize * testCase.blockSize;
    const int samples = testCase.swap == Swap::none ? 2 * stretch : swapAt + 2 * 8192 + 64 + crossfadeSamples + stretch;
    std::vector<int> bursts { 0, length / 2 + 13, stretch };
    if (testCase.swap != Swap::none)
        bursts.insert(bursts.end(), { swapAt - 40, swapAt + 2 * 8192 + 500, samples - length - 200 });
    const auto input = makeInput(samples, bursts);

    std::vector<std::vector<float>> output(2, std::vector<float>(static_cast<size_t>(samples), 0.0f));
    for (int start = 0; start < samples; start += testCase.blockSize)
    {
        if (start == swapAt)
        {
            convolver.setResponses(convolver.getSpareSlot(), second.left, second.right);
            if (testCase.swap == Swap::crossfade)
                convolver.crossfadeToSpare();
            else
                convolver.switchToSpare();
        }
        const int n = std::min(testCase.blockSize, samples - start);
        convolver.process(input[0].data() + start, input[1].data() + start, output[0].data() + start,
                          output[1].data() + start, n);
    }
    EXPECT_FALSE(convolver.isCrossfading());

    // Expected: the first set; after a crossfade, the blend of both sets on the whole input;
    // after an immediate switch, the second set on the input from the switch on.
    const auto before = convolveDirectly(first, length, input);
    std::vector<std::vector<double>> expected = before;
    if (testCase.swap == Swap::crossfade)
    {
        const auto after = convolveDirectly(second, length, input);
        const auto fadeStart = convolver.getCrossfadeStart();
        EXPECT_LE(fadeStart, swapAt + 2 * 8192 + 64) << "the crossfade starts within two of the longest periods";
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < samples; ++t)
            {
                const double g = std::clamp(static_cast<double>(t - fadeStart + 1) / crossfadeSamples, 0.0, 1.0);
                expected[static_cast<size_t>(c)][static_cast<size_t>(t)] =
                    (1.0 - g) * before[static_cast<size_t>(c)][static_cast<size_t>(t)] + g * after[static_cast<size_t>(c)][static_cast<size_t>(t)];
            }
    }
    else if (testCase.swap == Swap::immediate)
    {
        auto later = input;
        for (auto& channel : later)
            std::fill(channel.begin(), channel.begin() + swapAt, 0.0f);
        const auto after = convolveDirectly(second, length, later);
        for (int c = 0; c < 2; ++c)
            std::copy(after[static_cast<size_t>(c)].begin() + swapAt, after[static_cast<size_t>(c)].end(),
                      expected[static_cast<size_t>(c)].begin() + swapAt);
    }

    double peak = 0.0;
    for (const auto& channel : expected)
        for (double y : channel)
            peak = std::max(peak, std::abs(y));
    ASSERT_GT(peak, 0.1);
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < samples; ++t)
            ASSERT_NEAR(output[static_cast<size_t>(c)][static_cast<size_t>(t)], expected[static_cast<size_t>(c)][static_cast<size_t>(t)],
                        2.0e-6 * peak)
                << "output " << c << " sample " << t << " of " << samples;
}

INSTANTIATE_TEST_SUITE_P(
    LengthsBlocksAndSwaps, PartitionedConvolution,
    ::testing::Values(ConvolverCase { "SingleTapOneSampleCalls", 1, 1, 1, Swap::none },
                      ConvolverCase { "HeadOnlyOddCalls", 31, 31, 7, Swap::none },
                      ConvolverCase { "FullHead32", 32, 32, 32, Swap::none },
                      ConvolverCase { "OneTapPastTheHeadOneSampleCalls", 33, 33, 1, Swap::none },
                      ConvolverCase { "FirstLevelsOddCalls", 300, 300, 13, Swap::none },
                      ConvolverCase { "ThreeLevels512", 5000, 5000, 512, Swap::none },
                      ConvolverCase { "AllLevels32", 40000, 40000, 32, Swap::none },
                      ConvolverCase { "AllLevelsOddCalls", 40000, 40000, 997, Swap::none },
                      ConvolverCase { "AllLevels8192", 40000, 40000, 8192, Swap::none },
                      ConvolverCase { "ShortResponseInALongLayout", 3000, 40000, 32, Swap::none },
                      ConvolverCase { "CrossfadeOddCalls", 5000, 5000, 13, Swap::crossfade },
                      ConvolverCase { "CrossfadeAllLevels32", 40000, 40000, 32, Swap::crossfade },
                      ConvolverCase { "CrossfadeAllLevels8192", 40000, 40000, 8192, Swap::crossfade },
                      ConvolverCase { "ImmediateSwitch32", 40000, 40000, 32, Swap::immediate },
                      ConvolverCase { "CrossfadeToALongerSet32", 3000, 40000, 32, Swap::crossfade, 40000 },
                      ConvolverCase { "CrossfadeToAShorterSetOddCalls", 40000, 40000, 13, Swap::crossfade, 3000 },
                      ConvolverCase { "ImmediateSwitchToAShorterSet32", 40000, 40000, 32, Swap::immediate, 300 }),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Several outputs on one input, each with its own responses: output 0 plays throughout, output 1
// comes on late, output 2 goes off and comes on again, and an output hears only the input from
// the moment it came on (at every level, also for the blocks that reach back across that
// moment); an output that is off leaves its channels alone.
struct SharedInputCase
{
    const char* name;
    int responseLength;
    int blockSize;
};

class PartitionedConvolutionSharedInput : public ::testing::TestWithParam<SharedInputCase>
{
};

TEST_P(PartitionedConvolutionSharedInput, EachOutputHearsItsResponsesFromTheMomentItIsOn)
{
    const auto& testCase = GetParam();
    const int length = testCase.responseLength;
    constexpr int outputs = 3;
    const std::vector<ResponseSet> sets { makeResponses(length, 21), makeResponses(length, 22), makeResponses(length, 23) };
    PartitionedConvolver convolver;
    convolver.prepare(length, 1000, outputs);
    for (int o = 0; o < outputs; ++o)
        convolver.setResponses(convolver.getCurrentSlot(o), sets[static_cast<size_t>(o)].left, sets[static_cast<size_t>(o)].right, o);

    const auto atCall = [&](int sample) { return sample / testCase.blockSize * testCase.blockSize; };
    const int samples = 3 * length + 20000;
    const int oneOn = atCall(length / 2 + 4111);
    const int twoOff = atCall(length / 3);
    const int twoOn = atCall(length + 5003);
    // Bursts just before each switch, so that the input an output must not hear is there.
    const auto input = makeInput(samples, { 0, twoOff - 30, oneOn - 40, twoOn - 50, twoOn + 2000, samples - length - 300 });

    constexpr float untouched = 7.0f;
    std::vector<std::vector<float>> output(2 * outputs, std::vector<float>(static_cast<size_t>(samples), untouched));
    convolver.setOutputActive(1, false);
    for (int start = 0; start < samples; start += testCase.blockSize)
    {
        if (start == oneOn)
            convolver.setOutputActive(1, true);
        if (start == twoOff)
            convolver.setOutputActive(2, false);
        if (start == twoOn)
            convolver.setOutputActive(2, true);
        std::vector<float*> channels;
        for (auto& channel : output)
            channels.push_back(channel.data() + start);
        convolver.process(input[0].data() + start, input[1].data() + start, channels.data(), std::min(testCase.blockSize, samples - start));
    }

    // Output o from `from` on: its responses to the input from `from` on.
    const auto heardFrom = [&](int o, int from) {
        auto later = input;
        for (auto& channel : later)
            std::fill(channel.begin(), channel.begin() + from, 0.0f);
        return convolveDirectly(sets[static_cast<size_t>(o)], length, later);
    };
    struct Stretch
    {
        int output, from, to; // the output plays [from, to) and hears the input from `from` on
    };
    const Stretch stretches[] = { { 0, 0, samples }, { 1, oneOn, samples }, { 2, 0, twoOff }, { 2, twoOn, samples } };
    for (const auto& stretch : stretches)
    {
        const auto expected = heardFrom(stretch.output, stretch.from);
        double peak = 0.0;
        for (const auto& channel : expected)
            for (int t = stretch.from; t < stretch.to; ++t)
                peak = std::max(peak, std::abs(channel[static_cast<size_t>(t)]));
        ASSERT_GT(peak, 0.1);
        for (int c = 0; c < 2; ++c)
            for (int t = stretch.from; t < stretch.to; ++t)
                ASSERT_NEAR(output[static_cast<size_t>(2 * stretch.output + c)][static_cast<size_t>(t)],
                            expected[static_cast<size_t>(c)][static_cast<size_t>(t)], 2.0e-6 * peak)
                    << "output " << stretch.output << " channel " << c << " sample " << t;
    }
    const Stretch silentStretches[] = { { 1, 0, oneOn }, { 2, twoOff, twoOn } };
    for (const auto& stretch : silentStretches)
        for (int c = 0; c < 2; ++c)
            for (int t = stretch.from; t < stretch.to; ++t)
                ASSERT_EQ(output[static_cast<size_t>(2 * stretch.output + c)][static_cast<size_t>(t)], untouched)
                    << "output " << stretch.output << " (off) channel " << c << " sample " << t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionedConvolutionSharedInput,
    ::testing::Values(SharedInputCase { "AllLevelsOddCalls", 40000, 13 }, SharedInputCase { "AllLevelsSteps", 40000, 32 },
                      SharedInputCase { "FirstLevelsCallsOf500", 3000, 500 }, SharedInputCase { "AllLevelsCallsOf4096", 30000, 4096 }),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Reset empties the state: the next output is the responses to the new input alone.
TEST(PartitionedConvolution, ResetForgetsTheInput)
{
    const auto set = makeResponses(20000, 3);
    PartitionedConvolver convolver;
    convolver.prepare(20000, 512);
    convolver.setResponses(convolver.getCurrentSlot(), set.left, set.right);
    const auto noise = makeInput(9000, { 0, 4000, 8800 });
    std::vector<float> scratchLeft(9000), scratchRight(9000);
    convolver.process(noise[0].data(), noise[1].data(), scratchLeft.data(), scratchRight.data(), 9000);
    convolver.reset();

    std::vector<float> silence(30000, 0.0f), left(30000, 1.0f), right(30000, 1.0f);
    convolver.process(silence.data(), silence.data(), left.data(), right.data(), 30000);
    for (int i = 0; i < 30000; ++i)
    {
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f) << i;
        ASSERT_EQ(right[static_cast<size_t>(i)], 0.0f) << i;
    }
}
} // namespace
} // namespace corvane

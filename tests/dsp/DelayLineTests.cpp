// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Allpass.h"
#include "dsp/DelayLine.h"
#include "dsp/Random.h"
#include "tests/dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace corvane::dsp
{
namespace
{
TEST(DelayLine, TapsCountBackFromTheSampleJustPushed)
{
    DelayLine line;
    line.resize(8);
    for (int x = 1; x <= 11; ++x)
        line.push(static_cast<float>(x));

    EXPECT_EQ(line.tap(1), 11.0f) << "tap(1) is the sample just pushed";
    EXPECT_EQ(line.tap(2), 10.0f);
    EXPECT_EQ(line.tap(7), 5.0f);
    EXPECT_EQ(line.tap(0), 4.0f) << "tap(0) is the oldest sample";
    EXPECT_EQ(line.tap(8), 4.0f) << "a distance of the full length wraps to the oldest sample";

    line.clear();
    for (int d = 0; d <= 8; ++d)
        EXPECT_EQ(line.tap(d), 0.0f) << "after clear, distance " << d;
    EXPECT_EQ(line.getWriteIndex(), 0);
}

// A line of `size` after `numPushes` pushes, so reads wrap differently from case to case.
struct CubicReadCase
{
    int size;
    int numPushes;
};

class DelayLineCubicRead : public ::testing::TestWithParam<CubicReadCase>
{
};

TEST_P(DelayLineCubicRead, MatchesTheCatmullRomClosedForms)
{
    const auto [size, numPushes] = GetParam();
    DelayLine line;
    line.resize(size);
    RandomLcg random(99);
    for (int n = 0; n < numPushes; ++n)
        line.push(static_cast<float>(random.nextSigned()));

    EXPECT_EQ(line.readCubic(1.0), line.tap(1)) << "distance 1 reads the sample just pushed";
    for (int d = 1; d <= size - 2; ++d)
        EXPECT_FLOAT_EQ(line.readCubic(d), line.tap(d)) << "integer distance " << d;

    // Catmull-Rom half-way between y(0) and y(1): (-y(-1) + 9 y(0) + 9 y(1) - y(2)) / 16.
    const float midpoint = (-line.tap(1) + 9.0f * line.tap(2) + 9.0f * line.tap(3) - line.tap(4)) / 16.0f;
    EXPECT_NEAR(line.readCubic(2.5), midpoint, 1.0e-6f);
}

TEST_P(DelayLineCubicRead, ReproducesAQuadraticExactly)
{
    const auto [size, numPushes] = GetParam();
    // Catmull-Rom interpolation is exact for polynomials up to second order.
    const auto quadratic = [](double n) { return 0.5 + 0.01 * n - 0.0004 * n * n; };
    DelayLine line;
    line.resize(size);
    for (int n = numPushes - size; n < numPushes; ++n)
        line.push(static_cast<float>(quadratic(n)));

    // The sample pushed last is p(numPushes - 1), so distance D reads p(numPushes - D)
    // wherever all four neighbours tap(i - 1) .. tap(i + 2) are inside the written history.
    for (double d = 2.0; d < size - 2; d += 0.37)
    {
        const double expected = quadratic(numPushes - d);
        EXPECT_NEAR(line.readCubic(d), expected, 1.0e-6 * (1.0 + std::fabs(expected))) << "distance " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DelayLineCubicRead,
                         ::testing::Values(CubicReadCase { 8, 3 }, CubicReadCase { 8, 13 }, CubicReadCase { 37, 36 },
                                           CubicReadCase { 64, 1000 }),
                         [](const auto& caseInfo) {
                             return "size" + std::to_string(caseInfo.param.size) + "_pushes" +
                                    std::to_string(caseInfo.param.numPushes);
                         });

TEST(DelayLine, ReadsOutsideTheLineStayInside)
{
    DelayLine line;
    line.resize(16);
    RandomLcg random(5);
    for (int n = 0; n < 21; ++n)
        line.push(static_cast<float>(random.nextSigned()));

    EXPECT_EQ(line.readCubic(0.4), line.tap(1)) << "distances below 1 read the sample just pushed";
    EXPECT_EQ(line.readCubic(-7.0), line.tap(1));
    EXPECT_EQ(line.readCubic(std::numeric_limits<double>::quiet_NaN()), line.tap(1));
    EXPECT_EQ(line.readCubic(1.0e12), line.readCubic(14.0)) << "distances beyond the line read its far end";
}

// A block of reads by whole distance gives the points of single reads, whether its span lies
// clear of the buffer's end, wholly past it, straddles it, or reaches below 2 samples.
TEST(DelayLine, BlockReadsGiveThePointsOfSingleReads)
{
    constexpr int size = 64, numReads = 32;
    DelayLine line;
    line.resize(size);
    RandomLcg random(9);
    for (int pushes = 0; pushes < 3 * size; ++pushes)
    {
        line.push(static_cast<float>(random.nextSigned()));
        for (const int start : { 1, 2, 3, 20, 40, 61 })
        {
            int indices[numReads];
            for (int n = 0; n < numReads; ++n)
                indices[n] = std::clamp(start + n / 2 - static_cast<int>(2.0 * random.next()), 1, size - 2);
            const int nearest = *std::min_element(indices, indices + numReads);
            const int farthest = *std::max_element(indices, indices + numReads);
            float a[numReads], b[numReads], c[numReads], d[numReads];
            line.pointsAroundBlock(indices, numReads, nearest, farthest, a, b, c, d);
            for (int n = 0; n < numReads; ++n)
            {
                const auto p = line.cubicPointsAt(indices[n]);
                ASSERT_TRUE(p.a == a[n] && p.b == b[n] && p.c == c[n] && p.d == d[n])
                    << "write index " << line.getWriteIndex() << ", distance " << indices[n];
            }
        }
    }
}

// Catmull-Rom reads of a block equal single reads bit for bit, four at a time or one by one,
// wherever the block's span lies, for whole groups of four and a remainder.
TEST(DelayLine, BlockCubicReadsEqualSingleReads)
{
    constexpr int size = 64;
    DelayLine line;
    line.resize(size);
    RandomLcg random(11);
    for (int pushes = 0; pushes < 3 * size; ++pushes)
    {
        line.push(static_cast<float>(random.nextSigned()));
        for (const int numReads : { 32, 13 })
            for (const int start : { 1, 2, 3, 20, 40, 61 })
            {
                int whole[32];
                float fraction[32], out[32];
                for (int n = 0; n < numReads; ++n)
                {
                    whole[n] = std::clamp(start + n / 2 - static_cast<int>(2.0 * random.next()), 1, size - 2);
                    fraction[n] = static_cast<float>(random.next());
                }
                const int nearest = *std::min_element(whole, whole + numReads);
                const int farthest = *std::max_element(whole, whole + numReads);
                line.readCubicBlock(whole, fraction, numReads, nearest, farthest, out);
                for (int n = 0; n < numReads; ++n)
                {
                    const auto p = line.cubicPointsAt(whole[n]);
                    ASSERT_EQ(out[n], interpolateCubic(p.a, p.b, p.c, p.d, fraction[n]))
                        << "write index " << line.getWriteIndex() << ", read " << n << " of " << numReads;
                }
            }
    }
}

// A pre-delay gliding to 0 reads distances between 1 and 2, whose cubic has no sample after
// the newest one: it must not reach round to the oldest sample in the line instead.
TEST(DelayLine, ReadsBelowTwoSamplesNeverMixInTheOldestSample)
{
    for (const int size : { 8, 37, 9604 })
    {
        DelayLine line;
        line.resize(size);
        for (int n = 0; n < size; ++n)
            line.push(1000.0f); // old material
        for (double d = 3.0; d >= 1.0; d -= 0.0625)
        {
            line.push(0.25f);
            line.push(0.25f);
            line.push(0.25f);
            line.push(0.5f); // recent material, newest last
            const float read = line.readCubic(d);
            EXPECT_GE(read, 0.2f) << "size " << size << ", distance " << d;
            EXPECT_LE(read, 0.55f) << "size " << size << ", distance " << d;
        }

        // From distance 2 on all four points are real samples: the plain Catmull-Rom read.
        for (double d = 2.0; d < 5.0; d += 0.25)
        {
            const auto p = line.cubicPointsAt(d);
            const int i = static_cast<int>(d);
            EXPECT_EQ(p.a, line.tap(i - 1));
            EXPECT_EQ(line.readCubic(d), interpolateCubic(line.tap(i - 1), line.tap(i), line.tap(i + 1), line.tap(i + 2),
                                                          static_cast<float>(d - i)));
        }
    }
}

struct AllpassCase
{
    int lengthSamples;
    float g;
    const char* name;
};

class AllpassResponse : public ::testing::TestWithParam<AllpassCase>
{
protected:
    // Impulse response long enough for the tail to fall below 1e-9.
    std::vector<float> impulseResponse() const
    {
        const auto [length, g, name] = GetParam();
        Allpass allpass;
        allpass.setLength(length);
        allpass.setCoefficient(g);
        const int periods = static_cast<int>(std::ceil(std::log(1.0e-9) / std::log(std::fabs(g)))) + 2;
        std::vector<float> response(static_cast<size_t>(length * periods + 1));
        for (size_t n = 0; n < response.size(); ++n)
            response[n] = allpass.process(n == 0 ? 1.0f : 0.0f);
        return response;
    }
};

TEST_P(AllpassResponse, ImpulseGivesMinusGThenOneMinusGSquaredAtItsLength)
{
    const auto [length, g, name] = GetParam();
    const auto response = impulseResponse();
    // h[0] = -g, h[kL] = (1 - g^2) g^(k-1), zero in between.
    EXPECT_FLOAT_EQ(response[0], -g);
    double expected = 1.0 - double { g } * g;
    for (int k = 1; k <= 4; ++k, expected *= g)
    {
        EXPECT_NEAR(response[static_cast<size_t>(k * length)], expected, 1.0e-6) << "echo " << k;
        for (int n = (k - 1) * length + 1; n < k * length; ++n)
            ASSERT_EQ(response[static_cast<size_t>(n)], 0.0f) << "between echoes, sample " << n;
    }
}

TEST_P(AllpassResponse, MagnitudeIsFlat)
{
    const auto response = impulseResponse();
    // The Fourier transform of the impulse response from DC to Nyquist, on a grid that is
    // not tied to the delay length.
    for (int k = 0; k <= 200; ++k)
    {
        const double w = test::pi * k / 200.0 + (k % 2 == 1 ? 0.0037 : 0.0);
        const auto step = std::polar(1.0, -w);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (const float h : response)
        {
            sum += double { h } * phasor;
            phasor *= step;
        }
        EXPECT_NEAR(std::abs(sum), 1.0, 1.0e-5) << "at " << w << " rad/sample";
    }
}

INSTANTIATE_TEST_SUITE_P(LengthsAndCoefficients, AllpassResponse,
                         ::testing::Values(AllpassCase { 1, 0.5f, "length1_g050" },
                                           AllpassCase { 7, 0.7f, "length7_g070" },
                                           AllpassCase { 142, -0.6f, "length142_gMinus060" },
                                           AllpassCase { 331, 0.85f, "length331_g085" }),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

//==============================================================================
TEST(DelayLine, BlockWritesAndReadsMatchSampleBySampleOnesAcrossTheWrap)
{
    DelayLine blocks, samples;
    blocks.resize(11);
    samples.resize(11);
    float next = 1.0f;
    for (int count : { 3, 7, 1, 11, 5, 9 })
    {
        std::vector<float> x(static_cast<size_t>(count));
        for (auto& v : x)
            v = next++;
        blocks.pushBlock(x.data(), count);
        for (float v : x)
            samples.push(v);
        ASSERT_EQ(blocks.getWriteIndex(), samples.getWriteIndex());

        // Every span that the line holds: out[i] = tap(distance - i).
        for (int distance = 0; distance <= blocks.size(); ++distance)
            for (int n = 1; n <= distance + 1 && n <= blocks.size(); ++n)
            {
                std::vector<float> out(static_cast<size_t>(n));
                blocks.readBlock(distance, out.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(out[static_cast<size_t>(i)], samples.tap(distance - i)) << distance << ", " << n << ", " << i;

                // The same span in place, unless it runs over the buffer's end.
                const int oldest = (blocks.getWriteIndex() - distance + blocks.size()) % blocks.size();
                const float* inPlace = blocks.contiguousBlock(distance, n);
                ASSERT_EQ(inPlace == nullptr, oldest + n > blocks.size()) << distance << ", " << n;
                for (int i = 0; inPlace != nullptr && i < n; ++i)
                    ASSERT_EQ(inPlace[i], out[static_cast<size_t>(i)]) << distance << ", " << n << ", " << i;
            }
    }
}

struct AllpassBlockCase
{
    int length;
    int blockSize;
};

class AllpassBlock : public ::testing::TestWithParam<AllpassBlockCase>
{
};

TEST_P(AllpassBlock, RunsBitForBitAsSampleBySampleCalls)
{
    const auto [length, blockSize] = GetParam();
    Allpass blocks, samples;
    for (auto* allpass : { &blocks, &samples })
    {
        allpass->setLength(length);
        allpass->setCoefficient(0.62f);
    }
    RandomLcg random(5);
    std::vector<float> x(1000);
    for (auto& v : x)
        v = static_cast<float>(random.nextSigned());
    auto y = x;
    for (size_t start = 0; start < y.size(); start += static_cast<size_t>(blockSize))
        blocks.processBlock(y.data() + start, std::min(blockSize, static_cast<int>(y.size() - start)));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(y[i], samples.process(x[i])) << "sample " << i;

    // Two copies side by side, on different signals, as each would run alone.
    Allpass pairFirst, pairSecond, alone;
    for (auto* allpass : { &pairFirst, &pairSecond, &alone })
    {
        allpass->setLength(length);
        allpass->setCoefficient(0.62f);
    }
    auto first = x, second = x;
    std::reverse(second.begin(), second.end());
    const auto secondInput = second;
    for (size_t start = 0; start < x.size(); start += static_cast<size_t>(blockSize))
        pairFirst.processBlockPair(pairSecond, first.data() + start, second.data() + start,
                                   std::min(blockSize, static_cast<int>(x.size() - start)));
    EXPECT_EQ(first, y);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(second[i], alone.process(secondInput[i])) << "sample " << i;
}

// Blocks shorter and longer than the delay, and longer than one internal pass.
INSTANTIATE_TEST_SUITE_P(LengthsAndBlocks, AllpassBlock,
                         ::testing::Values(AllpassBlockCase { 1, 32 }, AllpassBlockCase { 7, 32 },
                                           AllpassBlockCase { 67, 32 }, AllpassBlockCase { 67, 200 },
                                           AllpassBlockCase { 142, 1 }, AllpassBlockCase { 142, 13 }),
                         [](const auto& caseInfo) {
                             return "length" + std::to_string(caseInfo.param.length) + "_block"
                                    + std::to_string(caseInfo.param.blockSize);
                         });
} // namespace
} // namespace corvane::dsp

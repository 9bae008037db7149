// SPDX-License-Identifier: GPL-3.0-or-later
// The split-array FFT against a discrete Fourier transform summed in double precision, and
// inverse after forward returning the input times the size, over every order the room's
// convolver uses (and the smallest the transform takes).
#include "dsp/Random.h"
#include "dsp/SplitFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace corvane
{
namespace
{
class SplitFftOrders : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        const int size = 1 << GetParam();
        dsp::RandomLcg random(static_cast<std::uint64_t>(GetParam()));
        for (auto* part : { &re, &im })
        {
            part->resize(static_cast<size_t>(size));
            for (auto& x : *part)
                x = static_cast<float>(random.nextSigned());
        }
    }

    std::vector<float> re, im;
};

TEST_P(SplitFftOrders, ForwardMatchesTheDftAndInverseUndoesIt)
{
    const int size = 1 << GetParam();
    dsp::SplitFft fft(GetParam());
    ASSERT_EQ(fft.getSize(), size);
    const auto inputRe = re, inputIm = im;
    std::vector<float> spectrumRe(re.size()), spectrumIm(re.size()), backRe(re.size()), backIm(re.size());
    fft.forward(re.data(), im.data(), spectrumRe.data(), spectrumIm.data());
    EXPECT_EQ(re, inputRe);
    EXPECT_EQ(im, inputIm);

    constexpr double twoPi = 6.283185307179586476925286766559;
    std::vector<std::complex<double>> turns(static_cast<size_t>(size));
    for (int j = 0; j < size; ++j)
        turns[static_cast<size_t>(j)] = std::polar(1.0, -twoPi * j / size);
    double largestError = 0.0, largestBin = 0.0;
    for (int k = 0; k < size; ++k)
    {
        std::complex<double> sum;
        for (int n = 0; n < size; ++n)
            sum += std::complex<double>(re[static_cast<size_t>(n)], im[static_cast<size_t>(n)])
                   * turns[static_cast<size_t>((static_cast<long long>(k) * n) % size)];
        const std::complex<double> got(spectrumRe[static_cast<size_t>(k)], spectrumIm[static_cast<size_t>(k)]);
        largestError = std::max(largestError, std::abs(got - sum));
        largestBin = std::max(largestBin, std::abs(sum));
    }
    // Float rounding grows with log2(size); a wrong twiddle or index gives errors of order 1.
    EXPECT_LT(largestError / largestBin, 4.0e-7) << "size " << size;

    fft.inverse(spectrumRe.data(), spectrumIm.data(), backRe.data(), backIm.data());
    for (size_t n = 0; n < re.size(); ++n)
    {
        EXPECT_NEAR(backRe[n] / static_cast<float>(size), re[n], 2.0e-6f) << "size " << size << ", sample " << n;
        EXPECT_NEAR(backIm[n] / static_cast<float>(size), im[n], 2.0e-6f) << "size " << size << ", sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, SplitFftOrders, ::testing::Values(4, 5, 6, 7, 8, 9, 10, 11, 12),
                         [](const auto& order) { return "size" + std::to_string(1 << order.param); });
} // namespace
} // namespace corvane

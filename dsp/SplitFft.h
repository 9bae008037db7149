// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace corvane::dsp
{
// Complex FFT of a power-of-two size (16 or more) on split arrays: real parts in one array,
// imaginary parts in another. Stockham radix-4 stages (and one radix-2 stage for odd orders),
// four butterflies at a time (SSE where the target has it, the same arithmetic in plain floats
// elsewhere), so the results do not depend on the instruction set.
//
// forward computes X[k] = sum x[n] exp(-2 pi i k n / N); inverse the same with +i and no 1 / N
// scaling. Input and output must not overlap; the input is left as it is.
//
// Threads: construction allocates; the transforms use the object's own work buffer, so one
// object serves one thread at a time. They never allocate, lock or throw.
class SplitFft
{
public:
    explicit SplitFft(int order);

    int getSize() const noexcept { return size; }

    void forward(const float* inputRe, const float* inputIm, float* outputRe, float* outputIm) noexcept;
    void inverse(const float* inputRe, const float* inputIm, float* outputRe, float* outputIm) noexcept
    {
        // Swapping real and imaginary parts on both sides conjugates the transform.
        forward(inputIm, inputRe, outputIm, outputRe);
    }

private:
    struct Stage
    {
        int length; // n: the length of the sub-transforms this stage splits
        int stride; // s: how many of them run side by side
        // Per butterfly p < n / 4: the twiddles exp(-2 pi i p k / n) for k = 1, 2, 3.
        std::vector<float> w1Re, w1Im, w2Re, w2Im, w3Re, w3Im;
    };

    int size = 0;
    std::vector<Stage> stages; // radix-4 stages; an odd order ends with one radix-2 stage
    bool lastRadix2 = false;
    std::vector<float> workRe, workIm;
};
} // namespace corvane::dsp

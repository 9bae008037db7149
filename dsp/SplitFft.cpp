// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SplitFft.h"

#include "dsp/Float4.h"

#include <cmath>

namespace corvane::dsp
{
namespace
{
// Four complex numbers in split form: lane j of re and lane j of im belong together. The offset
// given to load and store counts floats, so one call covers elements at to at + 3 of both arrays.
struct Complex4
{
    Float4 re, im;

    static Complex4 load(const float* re, const float* im, int at) noexcept { return { Float4::load(re + at), Float4::load(im + at) }; }
    void store(float* outRe, float* outIm, int at) const noexcept
    {
        re.store(outRe + at);
        im.store(outIm + at);
    }
};

// Plain lane-by-lane complex product, with no conjugation of w: the sign of the transform comes
// entirely from the twiddle tables and the butterfly.
Complex4 times(Complex4 a, Complex4 w) noexcept
{
    return { a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re };
}

// The radix-4 butterfly of a forward transform: y0 = (a + c) + (b + d),
// y1 = w1 ((a - c) - i (b - d)), y2 = w2 ((a + c) - (b + d)), y3 = w3 ((a - c) + i (b - d)).
void butterfly(Complex4 a, Complex4 b, Complex4 c, Complex4 d, Complex4 w1, Complex4 w2, Complex4 w3, Complex4& y0,
               Complex4& y1, Complex4& y2, Complex4& y3) noexcept
{
    const Complex4 apc { a.re + c.re, a.im + c.im };
    const Complex4 amc { a.re - c.re, a.im - c.im };
    const Complex4 bpd { b.re + d.re, b.im + d.im };
    const Complex4 bmd { b.re - d.re, b.im - d.im };
    y0 = { apc.re + bpd.re, apc.im + bpd.im };
    // Multiplying by -i turns (re, im) into (im, -re), so the rotation of b - d costs only a swap
    // and a sign; y3 uses the opposite rotation.
    y1 = times({ amc.re + bmd.im, amc.im - bmd.re }, w1);
    y2 = times({ apc.re - bpd.re, apc.im - bpd.im }, w2);
    y3 = times({ amc.re - bmd.im, amc.im + bmd.re }, w3);
}
} // namespace

// Builds the stage list by dividing length by 4 and multiplying stride by 4, so length * stride
// stays equal to size. Order 4 gives stages 16/1 and 4/4 (length/stride); order 5 gives 32/1 and
// 8/4 and leaves length 2 for the radix-2 stage.
SplitFft::SplitFft(int order) : size(1 << order)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    int length = size;
    int stride = 1;
    while (length >= 4)
    {
        Stage stage;
        stage.length = length;
        stage.stride = stride;
        // For the first stage this is size / 4, a multiple of 4 only from size 16 up; the stride-1
        // loop in forward relies on that when it loads four twiddles at once.
        const auto butterflies = static_cast<size_t>(length / 4);
        for (auto* table : { &stage.w1Re, &stage.w1Im, &stage.w2Re, &stage.w2Im, &stage.w3Re, &stage.w3Im })
            table->resize(butterflies);
        for (size_t p = 0; p < butterflies; ++p)
        {
            // Angles are worked out in double and rounded to float only when stored, so errors do
            // not build up along the table. The minus sign makes this the forward transform.
            const double angle = -twoPi * static_cast<double>(p) / static_cast<double>(length);
            stage.w1Re[p] = static_cast<float>(std::cos(angle));
            stage.w1Im[p] = static_cast<float>(std::sin(angle));
            stage.w2Re[p] = static_cast<float>(std::cos(2.0 * angle));
            stage.w2Im[p] = static_cast<float>(std::sin(2.0 * angle));
            stage.w3Re[p] = static_cast<float>(std::cos(3.0 * angle));
            stage.w3Im[p] = static_cast<float>(std::sin(3.0 * angle));
        }
        stages.push_back(std::move(stage));
        length /= 4;
        stride *= 4;
    }
    // The loop leaves length at 1 for even orders and 2 for odd ones.
    lastRadix2 = length == 2;
    workRe.assign(static_cast<size_t>(size), 0.0f);
    workIm.assign(static_cast<size_t>(size), 0.0f);
}

void SplitFft::forward(const float* inputRe, const float* inputIm, float* outputRe, float* outputIm) noexcept
{
    // Stages alternate between the work buffer and the output so that the last one writes
    // the output.
    const int numStages = static_cast<int>(stages.size()) + (lastRadix2 ? 1 : 0);
    const float* fromRe = inputRe;
    const float* fromIm = inputIm;
    // Picks the destination by counting back from the last stage. With three stages the order is
    // output, work, output; with two it is work, output. No stage therefore reads the buffer it
    // writes, and with an odd count the first stage already fills the output while still reading
    // the input.
    auto target = [&](int stageIndex, bool imaginary) {
        const bool toOutput = (numStages - 1 - stageIndex) % 2 == 0;
        return toOutput ? (imaginary ? outputIm : outputRe) : (imaginary ? workIm.data() : workRe.data());
    };

    for (int t = 0; t < static_cast<int>(stages.size()); ++t)
    {
        const auto& stage = stages[static_cast<size_t>(t)];
        float* toRe = target(t, false);
        float* toIm = target(t, true);
        const int m = stage.length / 4;
        const int s = stage.stride;
        if (s == 1)
        {
            // Four butterflies side by side; their outputs y[4p + k] are interleaved, so they
            // are transposed into place.
            for (int p = 0; p < m; p += 4)
            {
                const Complex4 w1 = Complex4::load(stage.w1Re.data(), stage.w1Im.data(), p);
                const Complex4 w2 = Complex4::load(stage.w2Re.data(), stage.w2Im.data(), p);
                const Complex4 w3 = Complex4::load(stage.w3Re.data(), stage.w3Im.data(), p);
                Complex4 y0, y1, y2, y3;
                butterfly(Complex4::load(fromRe, fromIm, p), Complex4::load(fromRe, fromIm, p + m),
                          Complex4::load(fromRe, fromIm, p + 2 * m), Complex4::load(fromRe, fromIm, p + 3 * m), w1, w2, w3, y0,
                          y1, y2, y3);
                // Before this, y0 holds output 0 of butterflies p to p + 3; afterwards it holds
                // outputs 0 to 3 of butterfly p, y1 those of p + 1, and so on, ready for
                // contiguous stores.
                transpose(y0.re, y1.re, y2.re, y3.re);
                transpose(y0.im, y1.im, y2.im, y3.im);
                y0.store(toRe, toIm, 4 * p);
                y1.store(toRe, toIm, 4 * p + 4);
                y2.store(toRe, toIm, 4 * p + 8);
                y3.store(toRe, toIm, 4 * p + 12);
            }
        }
        else
        {
            for (int p = 0; p < m; ++p)
            {
                const auto index = static_cast<size_t>(p);
                // All s interleaved sub-transforms share the twiddles of butterfly p, so one value
                // fills the four lanes.
                const Complex4 w1 { Float4::broadcast(stage.w1Re[index]), Float4::broadcast(stage.w1Im[index]) };
                const Complex4 w2 { Float4::broadcast(stage.w2Re[index]), Float4::broadcast(stage.w2Im[index]) };
                const Complex4 w3 { Float4::broadcast(stage.w3Re[index]), Float4::broadcast(stage.w3Im[index]) };
                // Inputs lie s * m = size / 4 apart, outputs s apart. For size 32 in the second
                // stage (s = 4, m = 2), p = 1 reads from 4, 12, 20 and 28 and writes to 16, 20, 24
                // and 28.
                const int in = s * p;
                const int out = s * 4 * p;
                // Here s is a power of 4 and at least 4, so steps of four cover it exactly.
                for (int q = 0; q < s; q += 4)
                {
                    Complex4 y0, y1, y2, y3;
                    butterfly(Complex4::load(fromRe, fromIm, in + q), Complex4::load(fromRe, fromIm, in + s * m + q),
                              Complex4::load(fromRe, fromIm, in + 2 * s * m + q),
                              Complex4::load(fromRe, fromIm, in + 3 * s * m + q), w1, w2, w3, y0, y1, y2, y3);
                    y0.store(toRe, toIm, out + q);
                    y1.store(toRe, toIm, out + s + q);
                    y2.store(toRe, toIm, out + 2 * s + q);
                    y3.store(toRe, toIm, out + 3 * s + q);
                }
            }
        }
        // The next stage reads what this one wrote; the caller's input is not read again after the
        // first stage.
        fromRe = toRe;
        fromIm = toIm;
    }

    // The remaining sub-transforms have length 2, whose only twiddle is 1, so a sum and a
    // difference finish them. For size 32, elements q and q + 16 are paired and the results keep
    // those positions.
    if (lastRadix2)
    {
        float* toRe = target(numStages - 1, false);
        float* toIm = target(numStages - 1, true);
        const int s = size / 2;
        for (int q = 0; q < s; q += 4)
        {
            const Complex4 a = Complex4::load(fromRe, fromIm, q);
            const Complex4 b = Complex4::load(fromRe, fromIm, q + s);
            Complex4 { a.re + b.re, a.im + b.im }.store(toRe, toIm, q);
            Complex4 { a.re - b.re, a.im - b.im }.store(toRe, toIm, q + s);
        }
    }
}
} // namespace corvane::dsp

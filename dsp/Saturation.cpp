// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Saturation.h"

#include "dsp/Float4.h"

#include <algorithm>

// The vector tanh's pieces are small and run in the block loops: keep them inlined there.
#if defined(_MSC_VER)
#define CORVANE_TANH_INLINE __forceinline
#else
#define CORVANE_TANH_INLINE inline __attribute__((always_inline))
#endif

namespace corvane::dsp
{
namespace
{
#if CORVANE_SSE2
__m128 floatsFromBits(int bits) noexcept
{
    return _mm_castsi128_ps(_mm_set1_epi32(bits));
}

__m128 asMask(__m128i mask) noexcept
{
    return _mm_castsi128_ps(mask);
}

// mask ? a : b, lane by lane.
__m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// a * 2^k, by adding k to the exponent field (the results here stay normal).
__m128 scaleByPowerOfTwo(__m128 a, __m128i k) noexcept
{
    return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(a), _mm_slli_epi32(k, 23)));
}

// 2^-k for 0 <= k <= 126.
__m128 powerOfTwoBelowOne(__m128i k) noexcept
{
    return _mm_castsi128_ps(_mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(127), k), 23));
}

// exp(u) - 1 for the arguments tanh hands over: -2 < u <= 0 or 2 <= u < 44, with the bits
// of |u| beside it. The reduction u = k ln2 + r (ln2 split in a high part whose products
// with k are exact and a low part), the rational approximation of expm1(r) with its
// correction term c, and the reconstruction for each range of k are fdlibm's.
__m128 expm1ForTanh(__m128 u, __m128i magnitudeBits) noexcept
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 ln2High = floatsFromBits(0x3f317180);
    const __m128 ln2Low = floatsFromBits(0x3717f7d1);
    const __m128 inverseLn2 = floatsFromBits(0x3fb8aa3b);

    // |u| at or above 1.5 ln2: k = u / ln2 rounded half away from 0; between 0.5 ln2 and
    // 1.5 ln2 (negative u only here): k = -1; below: k = 0.
    const __m128i far = _mm_cmpgt_epi32(magnitudeBits, _mm_set1_epi32(0x3f851591));
    const __m128i near = _mm_andnot_si128(far, _mm_cmpgt_epi32(magnitudeBits, _mm_set1_epi32(0x3eb17218)));
    const __m128 roundingHalf = _mm_or_ps(half, _mm_and_ps(u, _mm_set1_ps(-0.0f)));
    const __m128i kFar = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(inverseLn2, u), roundingHalf));
    const __m128i k = _mm_or_si128(_mm_and_si128(far, kFar), near); // near lanes: -1
    const __m128 kFloat = _mm_cvtepi32_ps(k);

    // k = 0 leaves hi = u and lo = 0, so r = u exactly.
    const __m128 hi = _mm_sub_ps(u, _mm_mul_ps(kFloat, ln2High));
    const __m128 lo = _mm_mul_ps(kFloat, ln2Low);
    const __m128 r = _mm_sub_ps(hi, lo);
    const __m128 c = _mm_sub_ps(_mm_sub_ps(hi, r), lo);

    // expm1(r) on |r| <= 0.5 ln2: r - (r e - r^2 / 2) with e from the rational fit in r^2 / 2.
    const __m128 halfR = _mm_mul_ps(half, r);
    const __m128 halfSquare = _mm_mul_ps(r, halfR);
    __m128 r1 = _mm_mul_ps(halfSquare, floatsFromBits(static_cast<int>(0xb457edbbu)));
    r1 = _mm_mul_ps(halfSquare, _mm_add_ps(floatsFromBits(0x36867e54), r1));
    r1 = _mm_mul_ps(halfSquare, _mm_add_ps(floatsFromBits(static_cast<int>(0xb8a670cdu)), r1));
    r1 = _mm_mul_ps(halfSquare, _mm_add_ps(floatsFromBits(0x3ad00d01), r1));
    r1 = _mm_mul_ps(halfSquare, _mm_add_ps(floatsFromBits(static_cast<int>(0xbd088889u)), r1));
    r1 = _mm_add_ps(one, r1);
    const __m128 t = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(r1, halfR));
    const __m128 e = _mm_mul_ps(halfSquare, _mm_div_ps(_mm_sub_ps(r1, t), _mm_sub_ps(_mm_set1_ps(6.0f), _mm_mul_ps(r, t))));
    const __m128 resultK0 = _mm_sub_ps(r, _mm_sub_ps(_mm_mul_ps(r, e), halfSquare));

    // Reconstruction: expm1(u) = 2^k (expm1(r) + 1) - 1, each range of k in its own order.
    const __m128 ec = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(r, _mm_sub_ps(e, c)), c), halfSquare);
    const __m128 resultMinusOne = _mm_sub_ps(_mm_mul_ps(half, _mm_sub_ps(r, ec)), half);
    const __m128 rMinusE = _mm_sub_ps(ec, r); // e - r, as fdlibm forms it
    const __m128 resultWide = _mm_sub_ps(scaleByPowerOfTwo(_mm_sub_ps(one, rMinusE), k), one);
    const __m128 powerBelow = powerOfTwoBelowOne(k);
    const __m128 resultLow = scaleByPowerOfTwo(_mm_sub_ps(_mm_sub_ps(one, powerBelow), rMinusE), k);
    const __m128 resultHigh = scaleByPowerOfTwo(_mm_add_ps(_mm_sub_ps(r, _mm_add_ps(ec, powerBelow)), one), k);

    const __m128i kIsZero = _mm_cmpeq_epi32(k, _mm_setzero_si128());
    const __m128i kIsMinusOne = _mm_cmpeq_epi32(k, _mm_set1_epi32(-1));
    const __m128i kIsLow = _mm_and_si128(_mm_cmpgt_epi32(k, _mm_set1_epi32(1)), _mm_cmplt_epi32(k, _mm_set1_epi32(23)));
    const __m128i kIsHigh = _mm_and_si128(_mm_cmpgt_epi32(k, _mm_set1_epi32(22)), _mm_cmplt_epi32(k, _mm_set1_epi32(57)));

    __m128 result = resultWide; // k <= -2 or k > 56
    result = select(asMask(kIsHigh), resultHigh, result);
    result = select(asMask(kIsLow), resultLow, result);
    result = select(asMask(kIsMinusOne), resultMinusOne, result);
    result = select(asMask(kIsZero), resultK0, result);
    // Below 2^-25 expm1(u) is u.
    return select(asMask(_mm_cmplt_epi32(magnitudeBits, _mm_set1_epi32(0x33000000))), u, result);
}

// tanh of four values; false (and nothing stored) when one of them is NaN or at least 22 in
// size, which the caller evaluates one by one.
bool tanh4(const float* x, float* y) noexcept
{
    const __m128 in = _mm_loadu_ps(x);
    const __m128i bits = _mm_castps_si128(in);
    const __m128i magnitudeBits = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
    if (_mm_movemask_ps(asMask(_mm_cmpgt_epi32(magnitudeBits, _mm_set1_epi32(0x41afffff)))) != 0)
        return false;

    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 magnitude = _mm_castsi128_ps(magnitudeBits);

    // From |x| = 1 up: 1 - 2 / (expm1(2|x|) + 2); below: -expm1(-2|x|) / (expm1(-2|x|) + 2).
    const __m128 atLeastOne = asMask(_mm_cmpgt_epi32(magnitudeBits, _mm_set1_epi32(0x3f7fffff)));
    const __m128 twice = _mm_mul_ps(two, magnitude);
    const __m128 u = _mm_or_ps(twice, _mm_andnot_ps(atLeastOne, signBit));
    const __m128 t = expm1ForTanh(u, _mm_castps_si128(twice));
    const __m128 large = _mm_sub_ps(one, _mm_div_ps(two, _mm_add_ps(t, two)));
    const __m128 small = _mm_div_ps(_mm_xor_ps(t, signBit), _mm_add_ps(t, two));
    const __m128 z = _mm_xor_ps(select(atLeastOne, large, small), _mm_and_ps(in, signBit));

    // Below 2^-55 (and at zero): x (1 + x).
    const __m128 tiny = asMask(_mm_cmplt_epi32(magnitudeBits, _mm_set1_epi32(0x24000000)));
    _mm_storeu_ps(y, select(tiny, _mm_mul_ps(in, _mm_add_ps(one, in)), z));
    return true;
}
#endif

// tanh in float, four lanes: below |x| = 0.55 an odd polynomial x + x s P(s), s = x^2, P
// the Chebyshev interpolant of degree 4 of (tanh x / x - 1) / s there (relative error 4e-9);
// above it 1 - 2 / (exp(2 |x|) + 1), which has no cancellation there (the result is at least
// 0.5), with exp(u) = 2^k exp(r), u = k ln2 + r (ln2 split in a high part whose products with
// k are exact and a low part), exp(r) from its Taylor series to r^7 (truncation below 1e-8).
constexpr float smallTanhLimit = 0.55f;
constexpr float smallTanhSeries[5] = { -0.3333333200797761f, 0.1333311372903741f, -0.05390942882866529f,
                                       0.021309388667870473f, -0.006610227834504093f };
constexpr float ln2HighFloat = 0.693145751953125f; // 0x3f317200: products with k < 512 are exact
constexpr float ln2LowFloat = 1.428606765330187045e-06f;
constexpr float inverseLn2Float = 1.44269504088896341f;
constexpr float largestDoubledFloat = 40.0f; // tanh rounds to 1 from |x| = 9.1 on
constexpr float expSeries[8] = { 1.0f, 1.0f, 1.0f / 2.0f, 1.0f / 6.0f, 1.0f / 24.0f, 1.0f / 120.0f, 1.0f / 720.0f, 1.0f / 5040.0f };

template <typename Value>
CORVANE_TANH_INLINE Value smallTanh(Value a) noexcept
{
    const Value s = a * a;
    Value p = Value(smallTanhSeries[4]);
    for (int i = 3; i >= 0; --i)
        p = Value(smallTanhSeries[i]) + s * p;
    return a + a * (s * p);
}

template <typename Value>
CORVANE_TANH_INLINE Value expOfReduced(Value r) noexcept
{
    Value p = Value(expSeries[7]);
    for (int i = 6; i >= 0; --i)
        p = Value(expSeries[i]) + r * p;
    return p;
}

// One value, as the four lanes compute it; NaN stays NaN, infinities give +-1, -0 gives -0.
float floatTanh(float x) noexcept
{
    const float a = std::fabs(x);
    if (std::isnan(a))
        return x;
    if (a < smallTanhLimit)
        return std::copysign(smallTanh(a), x);
    const float u = std::min(a + a, largestDoubledFloat);
    const float k = std::nearbyint(u * inverseLn2Float);
    const float r = (u - k * ln2HighFloat) - k * ln2LowFloat;
    const float e = std::ldexp(expOfReduced(r), static_cast<int>(k));
    return std::copysign(1.0f - 2.0f / (e + 1.0f), x);
}

#if CORVANE_SSE2
CORVANE_TANH_INLINE __m128 floatTanh4(__m128 x) noexcept
{
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 a = _mm_andnot_ps(signBit, x);
    const __m128 small = smallTanh(Float4 { a }).v;
    const __m128 isSmall = _mm_cmplt_ps(a, _mm_set1_ps(smallTanhLimit));
    // Most audio keeps all four below the limit, and then the exp is not needed.
    if (_mm_movemask_ps(isSmall) == 0xf)
        return _mm_or_ps(small, _mm_and_ps(x, signBit));
    // min keeps a NaN u (its second operand), which then runs through as NaN.
    const __m128 u = _mm_min_ps(_mm_set1_ps(largestDoubledFloat), _mm_add_ps(a, a));
    const __m128i k = _mm_cvtps_epi32(_mm_mul_ps(u, _mm_set1_ps(inverseLn2Float)));
    const __m128 kf = _mm_cvtepi32_ps(k);
    const __m128 r = _mm_sub_ps(_mm_sub_ps(u, _mm_mul_ps(kf, _mm_set1_ps(ln2HighFloat))), _mm_mul_ps(kf, _mm_set1_ps(ln2LowFloat)));
    const __m128 e = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(expOfReduced(Float4 { r }).v), _mm_slli_epi32(k, 23)));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 large = _mm_sub_ps(one, _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, one)));
    const __m128 magnitude = _mm_or_ps(_mm_and_ps(isSmall, small), _mm_andnot_ps(isSmall, large));
    return _mm_or_ps(magnitude, _mm_and_ps(x, signBit));
}
#endif

} // namespace

void floatTanhBlock(const float* x, float* y, int n) noexcept
{
    int i = 0;
#if CORVANE_SSE2
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(y + i, floatTanh4(_mm_loadu_ps(x + i)));
#endif
    for (; i < n; ++i)
        y[i] = floatTanh(x[i]);
}

void tanhBlock(const float* x, float* y, int n) noexcept
{
    int i = 0;
#if CORVANE_SSE2
    for (; i + 4 <= n; i += 4)
        if (!tanh4(x + i, y + i))
            for (int j = i; j < i + 4; ++j)
                y[j] = std::tanh(x[j]);
    if (i < n)
    {
        float in[4] = {}, out[4] = {};
        const int rest = n - i;
        for (int j = 0; j < rest; ++j)
            in[j] = x[i + j];
        if (tanh4(in, out))
            for (int j = 0; j < rest; ++j)
                y[i + j] = out[j];
        else
            for (int j = 0; j < rest; ++j)
                y[i + j] = std::tanh(in[j]);
        i = n;
    }
#endif
    for (; i < n; ++i)
        y[i] = std::tanh(x[i]);
}

void biasedTanhBlock(float* x, int n, float bias) noexcept
{
    floatTanhBlock(x, x, n);
    const float tanhBias = std::tanh(bias);
    for (int i = 0; i < n; ++i)
        x[i] = x[i] / (1.0f + x[i] * tanhBias);
}
} // namespace corvane::dsp

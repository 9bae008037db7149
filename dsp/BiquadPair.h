#pragma once

#include "dsp/Biquad.h"

#include "dsp/Float4.h"

namespace corvane::dsp
{
#if CORVANE_SSE2
// Both channels of a Biquad side by side in one SSE2 register, channel 0 in the low lane:
// each lane does exactly what Biquad::process does, so the results are the same. It takes
// the section's states when made and gives them back when destroyed; the section must not
// be used meanwhile.
class BiquadPair
{
public:
    explicit BiquadPair(Biquad& section) noexcept
        : biquad(section), b0(_mm_set1_pd(section.b0)), b1(_mm_set1_pd(section.b1)), b2(_mm_set1_pd(section.b2)),
          a1(_mm_set1_pd(section.a1)), a2(_mm_set1_pd(section.a2)), s1(_mm_loadu_pd(section.s1)), s2(_mm_loadu_pd(section.s2))
    {
    }

    ~BiquadPair()
    {
        _mm_storeu_pd(biquad.s1, s1);
        _mm_storeu_pd(biquad.s2, s2);
    }

    BiquadPair(const BiquadPair&) = delete;
    BiquadPair& operator=(const BiquadPair&) = delete;

    __m128d process(__m128d x) noexcept
    {
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), s1);
        s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), s2);
        s2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
        return y;
    }

private:
    Biquad& biquad;
    const __m128d b0, b1, b2, a1, a2;
    __m128d s1, s2;
};
#endif
} // namespace corvane::dsp

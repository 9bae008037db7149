// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/OnePole.h"

#include "dsp/FilterResponse.h"
#include "dsp/Float4.h"


namespace corvane::dsp
{
// Smooths two channels with one shared coefficient, holding their states in lanes 0 and 1 of a
// register during the loop and writing them back afterwards, so the next call continues from the
// last sample; the branch without SSE2 runs the same recursion in plain floats, and magnitudeAt
// gives its analytic gain.
void onePoleLowpassPair(float c, float& state0, float& state1, const float* const* x, float* const* y, int n) noexcept
{
#if CORVANE_SSE2
    const __m128 coefficient = _mm_set1_ps(c);
    __m128 state = _mm_setr_ps(state0, state1, 0.0f, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const __m128 in = _mm_unpacklo_ps(_mm_load_ss(x[0] + i), _mm_load_ss(x[1] + i));
        state = _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(in, state), coefficient));
        _mm_store_ss(y[0] + i, state);
        _mm_store_ss(y[1] + i, _mm_shuffle_ps(state, state, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    state0 = _mm_cvtss_f32(state);
    state1 = _mm_cvtss_f32(_mm_shuffle_ps(state, state, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    for (int i = 0; i < n; ++i)
    {
        state0 += (x[0][i] - state0) * c;
        state1 += (x[1][i] - state1) * c;
        y[0][i] = state0;
        y[1][i] = state1;
    }
#endif
}

double OnePoleLowpass::magnitudeAt(double frequencyHz, double sampleRate) const noexcept
{
    const auto z1 = unitDelayAt(frequencyHz, sampleRate);
    const double c = coefficient;
    // At DC z1 is 1 and the quotient is c / c, so a nonzero coefficient gives gain 1.
    return std::abs(c / (1.0 - (1.0 - c) * z1));
}
} // namespace corvane::dsp

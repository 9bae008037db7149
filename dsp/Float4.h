#pragma once

// Four floats side by side for loops that run four lanes at a time: SSE where the target has
// it, plain floats elsewhere doing the same operations in the same order, so results do not
// depend on the instruction set (no fused multiply-add in either).
//
// CORVANE_SSE2 is 1 where the target has SSE2 (every x86-64 target, and 32-bit x86 builds
// that ask for it), with its intrinsics included; the vector paths of the signal code test it.
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define CORVANE_SSE2 1
#else
#define CORVANE_SSE2 0
#endif

namespace corvane::dsp
{
#if CORVANE_SSE2
struct Float4
{
    __m128 v;

    Float4() noexcept = default;
    Float4(__m128 x) noexcept : v(x) {}
    // All four lanes x, so that templates written for float (Value(0.5f)) take it too.
    explicit Float4(float x) noexcept : v(_mm_set1_ps(x)) {}

    static Float4 load(const float* p) noexcept { return _mm_loadu_ps(p); }
    static Float4 broadcast(float x) noexcept { return Float4(x); }
    void store(float* p) const noexcept { _mm_storeu_ps(p, v); }
    friend Float4 operator+(Float4 a, Float4 b) noexcept { return _mm_add_ps(a.v, b.v); }
    friend Float4 operator-(Float4 a, Float4 b) noexcept { return _mm_sub_ps(a.v, b.v); }
    friend Float4 operator*(Float4 a, Float4 b) noexcept { return _mm_mul_ps(a.v, b.v); }
};

// Rows become columns.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}
#else
struct Float4
{
    float v[4];

    Float4() noexcept = default;
    Float4(float a, float b, float c, float d) noexcept : v { a, b, c, d } {}
    explicit Float4(float x) noexcept : v { x, x, x, x } {}

    static Float4 load(const float* p) noexcept { return { p[0], p[1], p[2], p[3] }; }
    static Float4 broadcast(float x) noexcept { return Float4(x); }
    void store(float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
    friend Float4 operator+(Float4 a, Float4 b) noexcept { return { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] }; }
    friend Float4 operator-(Float4 a, Float4 b) noexcept { return { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] }; }
    friend Float4 operator*(Float4 a, Float4 b) noexcept { return { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] }; }
};

inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
    Float4* rows[4] = { &a, &b, &c, &d };
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(rows[i]->v[j], rows[j]->v[i]);
}
#endif
} // namespace corvane::dsp

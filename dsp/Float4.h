// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Four floats (Float4) and two doubles (Double2) side by side, for loops that run lanes at a
// time: SSE2 where the target has it, plain numbers elsewhere doing the same operations in the
// same order, so results do not depend on the instruction set (no fused multiply-add in
// either). Only this folder names an instruction set; the engines and the processor write each
// vector path once, through these types.
//
// CORVANE_SSE2 is 1 where the target has SSE2 (every x86-64 target, and 32-bit x86 builds
// that ask for it), with its intrinsics included.
#include <cmath>
#include <limits>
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
// Four lanes of true or false, as comparisons give them.
struct Mask4
{
    __m128 v;

    friend Mask4 operator&(Mask4 a, Mask4 b) noexcept { return { _mm_and_ps(a.v, b.v) }; }
    static Mask4 allTrue() noexcept { return { _mm_castsi128_ps(_mm_set1_epi32(-1)) }; }
    bool all() const noexcept { return _mm_movemask_ps(v) == 0xf; }
};

struct Float4
{
    __m128 v;

    Float4() noexcept = default;
    Float4(__m128 x) noexcept : v(x) {}
    // All four lanes x, so that templates written for float (Value(0.5f)) take it too.
    explicit Float4(float x) noexcept : v(_mm_set1_ps(x)) {}

    static Float4 load(const float* p) noexcept { return _mm_loadu_ps(p); }
    // p aligned to 16 bytes.
    static Float4 loadAligned(const float* p) noexcept { return _mm_load_ps(p); }
    static Float4 broadcast(float x) noexcept { return Float4(x); }
    static Float4 zero() noexcept { return _mm_setzero_ps(); }
    // {lane0, lane1, 0, 0}.
    static Float4 pair(float lane0, float lane1) noexcept { return _mm_setr_ps(lane0, lane1, 0.0f, 0.0f); }
    // {*lane0, *lane1, 0, 0}.
    static Float4 loadPair(const float* lane0, const float* lane1) noexcept
    {
        return _mm_unpacklo_ps(_mm_load_ss(lane0), _mm_load_ss(lane1));
    }
    // {p[0], p[1], 0, 0}.
    static Float4 loadTwo(const float* p) noexcept
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }

    void store(float* p) const noexcept { _mm_storeu_ps(p, v); }
    // p aligned to 16 bytes.
    void storeAligned(float* p) const noexcept { _mm_store_ps(p, v); }
    // {low[0], low[1], high[0], high[1]}.
    static Float4 loadTwoAndTwo(const float* low, const float* high) noexcept
    {
        return _mm_loadh_pi(loadTwo(low).v, reinterpret_cast<const __m64*>(high));
    }

    // Lanes 0 and 1 to p[0] and p[1].
    void storeTwo(float* p) const noexcept { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
    // Lanes 2 and 3 to p[0] and p[1].
    void storeHighTwo(float* p) const noexcept { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v); }
    // Lanes 0 and 1 to low[0] and low[1], lanes 2 and 3 to high[0] and high[1].
    void storeTwoAndTwo(float* low, float* high) const noexcept
    {
        storeTwo(low);
        storeHighTwo(high);
    }
    // Lanes 0 and 1 to two places.
    void storePair(float* lane0, float* lane1) const noexcept
    {
        _mm_store_ss(lane0, v);
        _mm_store_ss(lane1, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    float lane0() const noexcept { return _mm_cvtss_f32(v); }
    float lane1() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }

    friend Float4 operator+(Float4 a, Float4 b) noexcept { return _mm_add_ps(a.v, b.v); }
    friend Float4 operator-(Float4 a, Float4 b) noexcept { return _mm_sub_ps(a.v, b.v); }
    friend Float4 operator*(Float4 a, Float4 b) noexcept { return _mm_mul_ps(a.v, b.v); }
    friend Mask4 operator<=(Float4 a, Float4 b) noexcept { return { _mm_cmple_ps(a.v, b.v) }; }
    // Per lane a > b ? a : b (b where either is NaN).
    friend Float4 max(Float4 a, Float4 b) noexcept { return _mm_max_ps(a.v, b.v); }
    friend Float4 abs(Float4 x) noexcept { return _mm_and_ps(x.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
    // x where the mask is true, +0 elsewhere.
    friend Float4 keep(Float4 x, Mask4 m) noexcept { return _mm_and_ps(x.v, m.v); }

    // max(max(lane 0, lane 2), max(lane 1, lane 3)).
    float largestLane() const noexcept
    {
        const __m128 halves = _mm_max_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_max_ss(halves, _mm_shuffle_ps(halves, halves, _MM_SHUFFLE(1, 1, 1, 1))));
    }
    // 0 + lane 0 + lane 1 + lane 2 + lane 3, in that order.
    float sumInOrder() const noexcept
    {
        __m128 r = _mm_add_ss(_mm_setzero_ps(), v);
        r = _mm_add_ss(r, _mm_shuffle_ps(v, v, 1));
        r = _mm_add_ss(r, _mm_movehl_ps(v, v));
        r = _mm_add_ss(r, _mm_shuffle_ps(v, v, 3));
        return _mm_cvtss_f32(r);
    }
};

// Rows become columns.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}

// {a0, b0, a1, b1} and {a2, b2, a3, b3}.
inline Float4 zipLow(Float4 a, Float4 b) noexcept { return _mm_unpacklo_ps(a.v, b.v); }
inline Float4 zipHigh(Float4 a, Float4 b) noexcept { return _mm_unpackhi_ps(a.v, b.v); }
// {a0, a1, b0, b1}.
inline Float4 joinLows(Float4 a, Float4 b) noexcept { return _mm_movelh_ps(a.v, b.v); }
// {low0, low1, high2, high3}.
inline Float4 blendHalves(Float4 low, Float4 high) noexcept { return _mm_shuffle_ps(low.v, high.v, _MM_SHUFFLE(3, 2, 1, 0)); }

struct Int2;

struct Double2
{
    __m128d v;

    Double2() noexcept = default;
    Double2(__m128d x) noexcept : v(x) {}
    explicit Double2(double x) noexcept : v(_mm_set1_pd(x)) {}

    static Double2 load(const double* p) noexcept { return _mm_loadu_pd(p); }
    // p aligned to 16 bytes.
    static Double2 loadAligned(const double* p) noexcept { return _mm_load_pd(p); }
    static Double2 zero() noexcept { return _mm_setzero_pd(); }
    static Double2 pair(double lane0, double lane1) noexcept { return _mm_setr_pd(lane0, lane1); }
    // Lanes 0 and 1 of x, widened.
    static Double2 widen(Float4 x) noexcept { return _mm_cvtps_pd(x.v); }

    void store(double* p) const noexcept { _mm_storeu_pd(p, v); }
    // p aligned to 16 bytes.
    void storeAligned(double* p) const noexcept { _mm_store_pd(p, v); }
    double lane0() const noexcept { return _mm_cvtsd_f64(v); }
    double lane1() const noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
    // Both lanes rounded to float in lanes 0 and 1, zeros above.
    Float4 narrow() const noexcept { return _mm_cvtpd_ps(v); }

    friend Double2 operator+(Double2 a, Double2 b) noexcept { return _mm_add_pd(a.v, b.v); }
    friend Double2 operator-(Double2 a, Double2 b) noexcept { return _mm_sub_pd(a.v, b.v); }
    friend Double2 operator*(Double2 a, Double2 b) noexcept { return _mm_mul_pd(a.v, b.v); }
    // Per lane a < b ? a : b and a > b ? a : b (b where either is NaN).
    friend Double2 min(Double2 a, Double2 b) noexcept { return _mm_min_pd(a.v, b.v); }
    friend Double2 max(Double2 a, Double2 b) noexcept { return _mm_max_pd(a.v, b.v); }
};

// Two ints, as truncating two doubles gives them.
struct Int2
{
    __m128i v;

    // Each lane truncated towards zero, as static_cast<int> does (lanes within int range).
    static Int2 truncate(Double2 x) noexcept { return { _mm_cvttpd_epi32(x.v) }; }
    // Both lanes to p[0] and p[1].
    void storeTwo(int* p) const noexcept { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    int lane0() const noexcept { return _mm_cvtsi128_si32(v); }
    int lane1() const noexcept { return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1))); }
    Double2 toDouble() const noexcept { return _mm_cvtepi32_pd(v); }
};
#else
struct Mask4
{
    bool v[4];

    friend Mask4 operator&(Mask4 a, Mask4 b) noexcept
    {
        return { { a.v[0] && b.v[0], a.v[1] && b.v[1], a.v[2] && b.v[2], a.v[3] && b.v[3] } };
    }
    static Mask4 allTrue() noexcept { return { { true, true, true, true } }; }
    bool all() const noexcept { return v[0] && v[1] && v[2] && v[3]; }
};

struct Float4
{
    float v[4];

    Float4() noexcept = default;
    Float4(float a, float b, float c, float d) noexcept : v { a, b, c, d } {}
    explicit Float4(float x) noexcept : v { x, x, x, x } {}

    static Float4 load(const float* p) noexcept { return { p[0], p[1], p[2], p[3] }; }
    static Float4 loadAligned(const float* p) noexcept { return load(p); }
    static Float4 broadcast(float x) noexcept { return Float4(x); }
    static Float4 zero() noexcept { return Float4(0.0f); }
    static Float4 pair(float lane0, float lane1) noexcept { return { lane0, lane1, 0.0f, 0.0f }; }
    static Float4 loadPair(const float* lane0, const float* lane1) noexcept { return pair(*lane0, *lane1); }
    static Float4 loadTwo(const float* p) noexcept { return pair(p[0], p[1]); }

    void store(float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
    void storeAligned(float* p) const noexcept { store(p); }
    static Float4 loadTwoAndTwo(const float* low, const float* high) noexcept { return { low[0], low[1], high[0], high[1] }; }
    void storeTwo(float* p) const noexcept { storePair(p, p + 1); }
    void storeHighTwo(float* p) const noexcept
    {
        p[0] = v[2];
        p[1] = v[3];
    }
    void storeTwoAndTwo(float* low, float* high) const noexcept
    {
        storePair(low, low + 1);
        storeHighTwo(high);
    }
    void storePair(float* lane0, float* lane1) const noexcept
    {
        *lane0 = v[0];
        *lane1 = v[1];
    }
    float lane0() const noexcept { return v[0]; }
    float lane1() const noexcept { return v[1]; }

    template <typename Op>
    friend Float4 eachLane(Float4 a, Float4 b, Op op) noexcept
    {
        return { op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3]) };
    }
    friend Float4 operator+(Float4 a, Float4 b) noexcept { return eachLane(a, b, [](float x, float y) { return x + y; }); }
    friend Float4 operator-(Float4 a, Float4 b) noexcept { return eachLane(a, b, [](float x, float y) { return x - y; }); }
    friend Float4 operator*(Float4 a, Float4 b) noexcept { return eachLane(a, b, [](float x, float y) { return x * y; }); }
    friend Mask4 operator<=(Float4 a, Float4 b) noexcept
    {
        return { { a.v[0] <= b.v[0], a.v[1] <= b.v[1], a.v[2] <= b.v[2], a.v[3] <= b.v[3] } };
    }
    friend Float4 max(Float4 a, Float4 b) noexcept { return eachLane(a, b, [](float x, float y) { return x > y ? x : y; }); }
    friend Float4 abs(Float4 x) noexcept { return { std::fabs(x.v[0]), std::fabs(x.v[1]), std::fabs(x.v[2]), std::fabs(x.v[3]) }; }
    friend Float4 keep(Float4 x, Mask4 m) noexcept
    {
        return { m.v[0] ? x.v[0] : 0.0f, m.v[1] ? x.v[1] : 0.0f, m.v[2] ? x.v[2] : 0.0f, m.v[3] ? x.v[3] : 0.0f };
    }

    float largestLane() const noexcept
    {
        const float a = v[0] > v[2] ? v[0] : v[2], b = v[1] > v[3] ? v[1] : v[3];
        return a > b ? a : b;
    }
    float sumInOrder() const noexcept { return 0.0f + v[0] + v[1] + v[2] + v[3]; }
};

inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
    Float4* rows[4] = { &a, &b, &c, &d };
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(rows[i]->v[j], rows[j]->v[i]);
}

inline Float4 zipLow(Float4 a, Float4 b) noexcept { return { a.v[0], b.v[0], a.v[1], b.v[1] }; }
inline Float4 zipHigh(Float4 a, Float4 b) noexcept { return { a.v[2], b.v[2], a.v[3], b.v[3] }; }
inline Float4 joinLows(Float4 a, Float4 b) noexcept { return { a.v[0], a.v[1], b.v[0], b.v[1] }; }
inline Float4 blendHalves(Float4 low, Float4 high) noexcept { return { low.v[0], low.v[1], high.v[2], high.v[3] }; }

struct Int2;

struct Double2
{
    double v[2];

    Double2() noexcept = default;
    Double2(double a, double b) noexcept : v { a, b } {}
    explicit Double2(double x) noexcept : v { x, x } {}

    static Double2 load(const double* p) noexcept { return { p[0], p[1] }; }
    static Double2 loadAligned(const double* p) noexcept { return load(p); }
    static Double2 zero() noexcept { return Double2(0.0); }
    static Double2 pair(double lane0, double lane1) noexcept { return { lane0, lane1 }; }
    static Double2 widen(Float4 x) noexcept { return { x.v[0], x.v[1] }; }

    void store(double* p) const noexcept
    {
        p[0] = v[0];
        p[1] = v[1];
    }
    void storeAligned(double* p) const noexcept { store(p); }
    double lane0() const noexcept { return v[0]; }
    double lane1() const noexcept { return v[1]; }
    Float4 narrow() const noexcept { return { static_cast<float>(v[0]), static_cast<float>(v[1]), 0.0f, 0.0f }; }

    friend Double2 operator+(Double2 a, Double2 b) noexcept { return { a.v[0] + b.v[0], a.v[1] + b.v[1] }; }
    friend Double2 operator-(Double2 a, Double2 b) noexcept { return { a.v[0] - b.v[0], a.v[1] - b.v[1] }; }
    friend Double2 operator*(Double2 a, Double2 b) noexcept { return { a.v[0] * b.v[0], a.v[1] * b.v[1] }; }
    friend Double2 min(Double2 a, Double2 b) noexcept
    {
        return { a.v[0] < b.v[0] ? a.v[0] : b.v[0], a.v[1] < b.v[1] ? a.v[1] : b.v[1] };
    }
    friend Double2 max(Double2 a, Double2 b) noexcept
    {
        return { a.v[0] > b.v[0] ? a.v[0] : b.v[0], a.v[1] > b.v[1] ? a.v[1] : b.v[1] };
    }
};

struct Int2
{
    int v[2];

    static Int2 truncate(Double2 x) noexcept { return { { static_cast<int>(x.v[0]), static_cast<int>(x.v[1]) } }; }
    void storeTwo(int* p) const noexcept
    {
        p[0] = v[0];
        p[1] = v[1];
    }
    int lane0() const noexcept { return v[0]; }
    int lane1() const noexcept { return v[1]; }
    Double2 toDouble() const noexcept { return { static_cast<double>(v[0]), static_cast<double>(v[1]) }; }
};
#endif

// True in the lanes that hold a finite number (false for NaN and infinities).
inline Mask4 isFinite(Float4 x) noexcept
{
    return abs(x) <= Float4(std::numeric_limits<float>::max());
}
} // namespace corvane::dsp

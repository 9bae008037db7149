// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

namespace corvane::dsp
{
// 48-bit linear congruential generator (multiplier 25214903917, increment 11). Each output
// is the upper 32 of the 48 state bits, so runs are identical on every platform.
class RandomLcg
{
public:
    explicit RandomLcg(std::uint64_t seed = 0) noexcept : state(seed & stateMask) {}

    void setSeed(std::uint64_t seed) noexcept { state = seed & stateMask; }
    std::uint64_t getState() const noexcept { return state; }

    // Uniform in [0, 1).
    double next() noexcept
    {
        state = (state * multiplier + increment) & stateMask;
        return static_cast<double>(state >> 16) * (1.0 / 4294967296.0);
    }

    // Uniform in [-1, 1).
    double nextSigned() noexcept { return 2.0 * next() - 1.0; }

private:
    static constexpr std::uint64_t multiplier = 25214903917ULL;
    static constexpr std::uint64_t increment = 11ULL;
    static constexpr std::uint64_t stateMask = (std::uint64_t { 1 } << 48) - 1;

    std::uint64_t state;
};

// How long the segments of a `RandomSegmentLfo` last: baseSeconds + spanSeconds * r with r
// uniform in [0, 1).
struct SegmentLaw
{
    double baseSeconds = 0.5;
    double spanSeconds = 0.5;
    double sampleRate = 48000.0;

    // Phase increment per sample of a freshly drawn segment.
    double drawIncrement(RandomLcg& random) const noexcept
    {
        return 1.0 / ((spanSeconds * random.next() + baseSeconds) * sampleRate);
    }
};

// Smooth random modulation: raised-cosine glides from one random target in [-1, 1) to the
// next, each over a segment of random length. The owning engine's reset sets the public
// fields; the cosine of the phase is then carried from sample to sample by rotation instead
// of being evaluated each time, and evaluated afresh whenever the phase is set or wraps.
struct RandomSegmentLfo
{
    double phase = 0.0;
    double increment = 0.0;
    double previous = 0.0;
    double target = 0.0;

    // One sample at `speed` times the segment rate; returns the new value.
    double advance(double speed, RandomLcg& random, const SegmentLaw& law) noexcept
    {
        const bool continuous = phase == trackedPhase;
        const double step = increment * speed;
        phase += step;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            previous = target;
            target = random.nextSigned();
            increment = law.drawIncrement(random);
            restartRotation();
        }
        else if (!continuous)
        {
            restartRotation();
        }
        else
        {
            if (step != rotationStep)
            {
                rotationStep = step;
                stepCos = std::cos(pi * step);
                stepSin = std::sin(pi * step);
            }
            const double c = cosPhase * stepCos - sinPhase * stepSin;
            sinPhase = sinPhase * stepCos + cosPhase * stepSin;
            cosPhase = c;
        }
        trackedPhase = phase;
        return previous + (target - previous) * (0.5 - 0.5 * cosPhase);
    }

    double value() const noexcept { return previous + (target - previous) * (0.5 - 0.5 * std::cos(pi * phase)); }

private:
    static constexpr double pi = 3.141592653589793238463;

    void restartRotation() noexcept
    {
        cosPhase = std::cos(pi * phase);
        sinPhase = std::sin(pi * phase);
    }

    // The phase the rotation state belongs to; anything else means the phase was set.
    double trackedPhase = -1.0;
    double cosPhase = 1.0, sinPhase = 0.0;
    double rotationStep = -1.0, stepCos = 1.0, stepSin = 0.0;
};
} // namespace corvane::dsp

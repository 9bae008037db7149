// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Float4.h"
#include "dsp/Random.h"

#include <cmath>

namespace corvane::dsp
{
// N random-segment modulators side by side, sharing one generator: each carries the cosine of
// its phase by the same rotation as RandomSegmentLfo::advance and evaluates it afresh at the
// same moments, so its values are those of a RandomSegmentLfo bit for bit. The fields are
// plain arrays, so that engines may step several lanes at once within segments; the owning
// engine's reset sets phase, increment, previous and target and raises restartPending.
template <int N>
struct SegmentModulatorBank
{
    alignas(16) double phase[N] {}, increment[N] {}, previous[N] {}, target[N] {};
    alignas(16) double cosPhase[N] {}, sinPhase[N] {};
    alignas(16) double step[N] {}, stepCos[N] {}, stepSin[N] {};
    bool restartPending = true; // the phases were set: evaluate the cosines afresh

    // Sets every modulator's step for `speed`, rotating by it from now on.
    void setSpeed(double speed) noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            const double newStep = increment[k] * speed;
            if (newStep != step[k])
            {
                step[k] = newStep;
                stepCos[k] = std::cos(pi * newStep);
                stepSin[k] = std::sin(pi * newStep);
            }
        }
    }

    // One sample of every modulator; values in -1 .. 1.
    void advance(double speed, RandomLcg& random, const SegmentLaw& law, double* values) noexcept
    {
        // Every modulator rotates on; the few that start a new segment are done again below.
        for (int k = 0; k < N; ++k)
        {
            phase[k] += step[k];
            const double c = cosPhase[k] * stepCos[k] - sinPhase[k] * stepSin[k];
            sinPhase[k] = sinPhase[k] * stepCos[k] + cosPhase[k] * stepSin[k];
            cosPhase[k] = c;
        }
        bool anyNewSegment = false;
        for (int k = 0; k < N; ++k)
            anyNewSegment = anyNewSegment || phase[k] >= 1.0;

        if (anyNewSegment || restartPending)
        {
            // In order, as the modulators share the generator.
            for (int k = 0; k < N; ++k)
            {
                if (phase[k] >= 1.0)
                {
                    phase[k] -= 1.0;
                    previous[k] = target[k];
                    target[k] = random.nextSigned();
                    increment[k] = law.drawIncrement(random);
                    step[k] = increment[k] * speed;
                    stepCos[k] = std::cos(pi * step[k]);
                    stepSin[k] = std::sin(pi * step[k]);
                }
                else if (!restartPending)
                {
                    continue;
                }
                cosPhase[k] = std::cos(pi * phase[k]);
                sinPhase[k] = std::sin(pi * phase[k]);
            }
            restartPending = false;
        }

        for (int k = 0; k < N; ++k)
            values[k] = previous[k] + (target[k] - previous[k]) * (0.5 - 0.5 * cosPhase[k]);
    }

    // `numSamples` samples of modulators k and k + 1 (k even) side by side, as
    // advance gives them: their values to first[n] and second[n]. Only while
    // staysInSegments(numSamples) holds.
    void advancePairWithinSegments(int k, int numSamples, double* first, double* second) noexcept
    {
        const Double2 half(0.5), stepPair = Double2::loadAligned(step + k);
        const Double2 rotationCos = Double2::loadAligned(stepCos + k), rotationSin = Double2::loadAligned(stepSin + k);
        const Double2 from = Double2::loadAligned(previous + k), span = Double2::loadAligned(target + k) - from;
        Double2 p = Double2::loadAligned(phase + k), c = Double2::loadAligned(cosPhase + k),
                s = Double2::loadAligned(sinPhase + k);
        for (int n = 0; n < numSamples; ++n)
        {
            p = p + stepPair;
            const Double2 rotated = c * rotationCos - s * rotationSin;
            s = s * rotationCos + c * rotationSin;
            c = rotated;
            const Double2 value = from + span * (half - half * c);
            first[n] = value.lane0();
            second[n] = value.lane1();
        }
        p.storeAligned(phase + k);
        c.storeAligned(cosPhase + k);
        s.storeAligned(sinPhase + k);
    }

    // Whether the next `numSamples` samples certainly start no new segment, so that the
    // modulators may be stepped without advance's checks.
    bool staysInSegments(int numSamples) const noexcept
    {
        if (restartPending)
            return false;
        // The phase after n steps, summed one step at a time, stays within rounding of phase +
        // n * step; one step to spare covers that many times over.
        for (int k = 0; k < N; ++k)
            if (phase[k] + (numSamples + 1) * step[k] >= 1.0)
                return false;
        return true;
    }

    static constexpr double pi = 3.141592653589793238463;
};
} // namespace corvane::dsp

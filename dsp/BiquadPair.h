// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Biquad.h"

#include "dsp/Float4.h"

namespace corvane::dsp
{
// Both channels of a Biquad side by side, channel 0 in lane 0: each lane does exactly what
// Biquad::process does, so the results are the same. It takes the section's states when
// made and gives them back when destroyed; the section must not be used meanwhile.
class BiquadPair
{
public:
    explicit BiquadPair(Biquad& section) noexcept
        : biquad(section), b0(section.b0), b1(section.b1), b2(section.b2), a1(section.a1), a2(section.a2),
          s1(Double2::load(section.s1)), s2(Double2::load(section.s2))
    {
    }

    ~BiquadPair()
    {
        s1.store(biquad.s1);
        s2.store(biquad.s2);
    }

    BiquadPair(const BiquadPair&) = delete;
    BiquadPair& operator=(const BiquadPair&) = delete;

    Double2 process(Double2 x) noexcept
    {
        const Double2 y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

private:
    Biquad& biquad;
    const Double2 b0, b1, b2, a1, a2;
    Double2 s1, s2;
};
} // namespace corvane::dsp

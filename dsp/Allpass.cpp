// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Allpass.h"

#include <algorithm>

namespace corvane::dsp
{
// Room for the read two samples beyond the delay, and a floor shared with every line.
constexpr int allpassHeadroomSamples = 2;
constexpr int minimumAllpassSamples = 8;

void Allpass::setLength(int lengthSamples)
{
    length = std::max(lengthSamples, 1);
    line.resize(std::max(length + allpassHeadroomSamples, minimumAllpassSamples));
}
} // namespace corvane::dsp

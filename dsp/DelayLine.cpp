// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DelayLine.h"

#include <algorithm>

namespace corvane::dsp
{
// The cubic read needs four neighbours around its distance.
constexpr int minimumDelayLineSamples = 4;

void DelayLine::resize(int numSamples)
{
    length = std::max(numSamples, minimumDelayLineSamples);
    buffer.assign(static_cast<std::size_t>(length), 0.0f);
    writeIndex = 0;
}

void DelayLine::clear() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}
} // namespace corvane::dsp

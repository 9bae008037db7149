#pragma once

// The few places where the JUCE release we build against differs from the behaviour the
// product relies on. Everything version-specific lives here.

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::compat
{
// Float comparison with an absolute tolerance of the smallest normal float and a tolerance
// relative to the larger magnitude of float epsilon. JUCE 7's approximatelyEqual compares
// against max(a, b) without taking magnitudes, which misjudges negative values.
inline bool approximatelyEqual(float a, float b) noexcept
{
    const float difference = std::abs(a - b);
    if (difference < std::numeric_limits<float>::min())
        return true;
    return difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}
} // namespace corvane::compat

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane::testing
{
// What a golden render is checked against: FNV-1a over the bit patterns of its samples, and
// its energy (which holds on every platform, where the bits may not).
struct SampleFingerprint
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    double energy = 0.0;

    void add(float x) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ULL;
        }
        energy += static_cast<double>(x) * x;
    }

    void add(const std::vector<float>& samples) noexcept
    {
        for (const float x : samples)
            add(x);
    }
};
} // namespace corvane::testing

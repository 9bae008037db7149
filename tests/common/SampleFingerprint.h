// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <string>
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

// A golden render's recording at one rate and channel count.
struct GoldenCase
{
    double sampleRate;
    int numChannels;
    std::uint64_t hash;
    double energy;
};

// "Stereo48000", "Mono44100": the case's name in test listings.
inline std::string goldenCaseName(const ::testing::TestParamInfo<GoldenCase>& info)
{
    return std::string(info.param.numChannels == 1 ? "Mono" : "Stereo")
           + std::to_string(static_cast<int>(info.param.sampleRate));
}

// The energy holds on every platform; the bits depend on the maths library and the compiler's
// floating-point code, recorded with GCC on x86-64 Linux, so only there is the hash checked.
// A failure prints the render's own figures, ready to record.
inline void expectRecordedRender(const SampleFingerprint& fingerprint, const GoldenCase& recorded)
{
    EXPECT_NEAR(fingerprint.energy, recorded.energy, 1e-4 * recorded.energy);
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
    EXPECT_EQ(fingerprint.hash, recorded.hash) << std::hex << "0x" << fingerprint.hash << "ULL, energy " << std::dec
                                               << std::setprecision(17) << fingerprint.energy;
#endif
}
} // namespace corvane::testing

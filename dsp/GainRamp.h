#pragma once

namespace corvane::dsp
{
// A gain that moves linearly across one engine call: sample i of an n-sample call gets
// start + (end - start) * (i + 1) / n, so the last sample gets exactly `end`.
struct GainRamp
{
    float start = 0.0f;
    float end = 0.0f;

    float at(int sampleIndex, int numSamples) const noexcept
    {
        return start + (end - start) * static_cast<float>(sampleIndex + 1) / static_cast<float>(numSamples);
    }

    bool isSilent() const noexcept { return start <= 0.0f && end <= 0.0f; }
};
} // namespace corvane::dsp

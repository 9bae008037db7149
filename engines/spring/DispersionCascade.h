// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace corvane
{
// Eight float lanes processed together: one value per spring plus idle lanes, so that one
// cascade step is two SSE (or one AVX) operations. 32-byte alignment suits both.
struct alignas(32) LaneFrame
{
    static constexpr int numLanes = 8;
    float lanes[numLanes];
};

// A chain of stretched first-order allpass stages, H(z) = (a + z^-S) / (1 + a z^-S) each,
// run on eight lanes at once with one coefficient per lane. A spring's dispersion comes
// from its group delay rising towards fs / (2S) for positive a.
class DispersionCascade
{
public:
    // Sizes the memory (numStages * stretch frames of zeros). Allocates.
    void configure(int numStages, int stretchSamples);
    void reset() noexcept;

    void setCoefficient(int lane, float a) noexcept { coefficients.lanes[lane] = a; }
    float getCoefficient(int lane) const noexcept { return coefficients.lanes[lane]; }
    int getNumStages() const noexcept { return numStages; }
    int getStretch() const noexcept { return stretch; }

    // Runs consecutive frames through every stage, in place. Each stage of each lane does
    // w = x - a m; m := w; x = a w + m_old, where m is the stage's value S samples ago.
    void process(LaneFrame* frames, int numFrames) noexcept;

    // Group delay in samples of a cascade of `numStages` stages of stretch S and coefficient a.
    static double groupDelaySamples(int numStages, int stretchSamples, double coefficient, double frequencyHz,
                                    double sampleRate) noexcept;

private:
    template <int framesInFlight>
    void processGroup(LaneFrame* frames) noexcept;
    template <int framesInRun>
    void processUnstretchedRun(LaneFrame* frames) noexcept;

    int numStages = 0;
    int stretch = 1;
    int position = 0; // ring slot of the next frame, shared by all stages
    LaneFrame coefficients {};
    std::vector<LaneFrame> memory; // stage s keeps its ring at [s * stretch, (s + 1) * stretch)
};
} // namespace corvane

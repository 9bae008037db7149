// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace corvane
{
// One value per spring, padded to two four-float vectors (32-byte aligned, which also suits
// AVX). The padding lanes carry no signal: process leaves them unspecified.
struct alignas(32) LaneFrame
{
    static constexpr int numLanes = 6;
    static constexpr int storedLanes = 8;
    float lanes[storedLanes];
};

// A chain of stretched first-order allpass stages, H(z) = (a + z^-S) / (1 + a z^-S) each,
// run on the six lanes at once with one coefficient per lane. A spring's dispersion comes
// from its group delay rising towards fs / (2S) for positive a.
class DispersionCascade
{
public:
    // Sizes the memory (numStages * stretch frames of zeros). Allocates.
    void configure(int numStages, int stretchSamples);
    void reset() noexcept;

    void setCoefficient(int lane, float a) noexcept { coefficients[lane] = a; }
    float getCoefficient(int lane) const noexcept { return coefficients[lane]; }
    int getNumStages() const noexcept { return numStages; }
    int getStretch() const noexcept { return stretch; }

    // Runs consecutive frames through every stage, in place. Each stage of each lane does
    // w = x - a m; m := w; x = a w + m_old, where m is the stage's value S samples ago.
    void process(LaneFrame* frames, int numFrames) noexcept;

    // Group delay in samples of a cascade of `numStages` stages of stretch S and coefficient a.
    static double groupDelaySamples(int numStages, int stretchSamples, double coefficient, double frequencyHz,
                                    double sampleRate) noexcept;

private:
    template <int framesInRun>
    void processUnstretchedRun(LaneFrame* frames) noexcept;
    template <int framesInRun>
    void processUnstretchedLanes(LaneFrame* frames, int laneOffset) noexcept;
    void processLastLanesInHalves(LaneFrame* frames) noexcept;
    void processStretchedRun(LaneFrame* frames, int slot, int numFrames) noexcept;
    template <int numPairs>
    void processPairs(LaneFrame* frames, int slot) noexcept;
    void processSingle(LaneFrame& frame, int slot) noexcept;

    int numStages = 0;
    int stretch = 1;
    int position = 0; // ring slot of the next frame, shared by all stages
    alignas(16) float coefficients[LaneFrame::storedLanes] {};
    // Stage s, slot q: lanes 0-3 at firstLanes[(s * stretch + q) * 4], lanes 4 and 5 at
    // lastLanes[(s * stretch + q) * 2], so that two neighbouring slots' last lanes make one
    // vector. Unstretched, the stage's value passes from frame to frame in a register
    // instead, and memory holds it between runs.
    std::vector<float> firstLanes, lastLanes;
    std::vector<LaneFrame> memory;
};
} // namespace corvane

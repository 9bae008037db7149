// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/spring/DispersionCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
using Vector = juce::dsp::SIMDRegister<float>;
constexpr int vectorWidth = static_cast<int>(Vector::SIMDNumElements);
constexpr int vectorsPerFrame = LaneFrame::numLanes / vectorWidth;
static_assert(LaneFrame::numLanes % vectorWidth == 0, "a frame must be whole vectors");
static_assert(alignof(LaneFrame) >= Vector::SIMDRegisterSize, "frames must suit aligned vector loads");

// Frames pushed through the stages side by side. One frame's path through the stages is a
// chain of dependent operations; eight independent chains keep the vector units busy and
// still fit the sixteen SSE registers.
constexpr int framesInFlightPerGroup = 8;
} // namespace

void DispersionCascade::configure(int numStagesToUse, int stretchSamples)
{
    numStages = std::max(0, numStagesToUse);
    stretch = std::max(1, stretchSamples);
    memory.assign(static_cast<size_t>(numStages * stretch), LaneFrame {});
    position = 0;
}

void DispersionCascade::reset() noexcept
{
    std::fill(memory.begin(), memory.end(), LaneFrame {});
    position = 0;
}

double DispersionCascade::groupDelaySamples(int numStagesToUse, int stretchSamples, double coefficient,
                                            double frequencyHz, double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586476925;
    const double a = coefficient;
    const double cosine = std::cos(twoPi * frequencyHz * stretchSamples / sampleRate);
    return numStagesToUse * stretchSamples * (1.0 - a * a) / (1.0 + 2.0 * a * cosine + a * a);
}

void DispersionCascade::process(LaneFrame* frames, int numFrames) noexcept
{
    int frame = 0;
    if (stretch == 1)
    {
        for (; frame + framesInFlightPerGroup <= numFrames; frame += framesInFlightPerGroup)
            processUnstretchedRun<framesInFlightPerGroup>(frames + frame);
        for (; frame < numFrames; ++frame)
            processUnstretchedRun<1>(frames + frame);
        return;
    }
    for (; frame + framesInFlightPerGroup <= numFrames; frame += framesInFlightPerGroup)
        processGroup<framesInFlightPerGroup>(frames + frame);
    for (; frame < numFrames; ++frame)
        processGroup<1>(frames + frame);
}

// Stage-major over a few consecutive frames, one vector of lanes at a time. Within a stage
// the frames go oldest first, so a frame that reuses a ring slot (stretch shorter than the
// group) sees the value its predecessor just stored: the results equal running the frames
// one after the other.
template <int framesInFlight>
void DispersionCascade::processGroup(LaneFrame* frames) noexcept
{
    int firstSlot[framesInFlight];
    for (int f = 0; f < framesInFlight; ++f)
    {
        firstSlot[f] = position;
        if (++position == stretch)
            position = 0;
    }

    const int stageStride = stretch * LaneFrame::numLanes;
    for (int v = 0; v < vectorsPerFrame; ++v)
    {
        const int laneOffset = v * vectorWidth;
        const Vector a = Vector::fromRawArray(coefficients.lanes + laneOffset);

        // Each frame's memory entry in the current stage and its running value.
        float* m[framesInFlight];
        Vector x[framesInFlight];
        for (int f = 0; f < framesInFlight; ++f)
        {
            m[f] = memory[static_cast<size_t>(firstSlot[f])].lanes + laneOffset;
            x[f] = Vector::fromRawArray(frames[f].lanes + laneOffset);
        }

        for (int stage = numStages; stage > 0; --stage)
        {
            for (int f = 0; f < framesInFlight; ++f)
            {
                const Vector old = Vector::fromRawArray(m[f]);
                const Vector w = x[f] - a * old;
                w.copyToRawArray(m[f]);
                x[f] = a * w + old;
                m[f] += stageStride;
            }
        }

        for (int f = 0; f < framesInFlight; ++f)
            x[f].copyToRawArray(frames[f].lanes + laneOffset);
    }
}

// Unstretched, a stage's memory is the value it computed for the frame before, so within a
// run of frames that value passes from frame to frame in a register: the ring is read once
// per stage before the run and written once after it. The operations are those of
// processGroup, in the same order for every frame.
template <int framesInRun>
void DispersionCascade::processUnstretchedRun(LaneFrame* frames) noexcept
{
    for (int v = 0; v < vectorsPerFrame; ++v)
    {
        const int laneOffset = v * vectorWidth;
        const Vector a = Vector::fromRawArray(coefficients.lanes + laneOffset);
        Vector x[framesInRun];
        for (int f = 0; f < framesInRun; ++f)
            x[f] = Vector::fromRawArray(frames[f].lanes + laneOffset);

        float* m = memory.data()->lanes + laneOffset;
        for (int stage = 0; stage < numStages; ++stage, m += LaneFrame::numLanes)
        {
            Vector old = Vector::fromRawArray(m);
            for (int f = 0; f < framesInRun; ++f)
            {
                const Vector w = x[f] - a * old;
                x[f] = a * w + old;
                old = w;
            }
            old.copyToRawArray(m);
        }

        for (int f = 0; f < framesInRun; ++f)
            x[f].copyToRawArray(frames[f].lanes + laneOffset);
    }
}
} // namespace corvane

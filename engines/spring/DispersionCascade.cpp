// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/spring/DispersionCascade.h"

#include "dsp/Float4.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
using dsp::Float4;

static_assert(LaneFrame::numLanes == 6 && LaneFrame::storedLanes == 8, "four lanes and two, padded to eight");

// Unstretched frames go through the stages in runs of two halves of this many.
constexpr int framesPerHalfRun = 4;
constexpr int framesPerUnstretchedRun = 2 * framesPerHalfRun;
// Stretched frames go through in pairs, three vectors a pair; three pairs in flight.
constexpr int maxPairsInFlight = 3;
} // namespace

void DispersionCascade::configure(int numStagesToUse, int stretchSamples)
{
    numStages = std::max(0, numStagesToUse);
    stretch = std::max(1, stretchSamples);
    const auto slots = static_cast<size_t>(stretch > 1 ? numStages * stretch : 0);
    firstLanes.assign(slots * 4, 0.0f);
    lastLanes.assign(slots * 2, 0.0f);
    memory.assign(static_cast<size_t>(stretch > 1 ? 0 : numStages), LaneFrame {});
    position = 0;
}

void DispersionCascade::reset() noexcept
{
    std::fill(firstLanes.begin(), firstLanes.end(), 0.0f);
    std::fill(lastLanes.begin(), lastLanes.end(), 0.0f);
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
    if (stretch == 1)
    {
        int frame = 0;
        for (; frame + framesPerUnstretchedRun <= numFrames; frame += framesPerUnstretchedRun)
            processUnstretchedRun<framesPerUnstretchedRun>(frames + frame);
        for (; frame < numFrames; ++frame)
            processUnstretchedRun<1>(frames + frame);
        return;
    }
    // Runs of frames in consecutive ring slots that do not wrap: no frame of a run reads what
    // another writes, so they go through the stages side by side.
    for (int frame = 0; frame < numFrames;)
    {
        const int count = std::min(numFrames - frame, stretch - position);
        processStretchedRun(frames + frame, position, count);
        frame += count;
        position += count;
        if (position == stretch)
            position = 0;
    }
}

// Unstretched, a stage's memory is the value it computed for the frame before, so within a
// run of frames that value passes from frame to frame in a register: memory is read once per
// stage before the run and written once after it. The operations are those of the stage
// formula, in the same order for every frame.
template <int framesInRun>
void DispersionCascade::processUnstretchedRun(LaneFrame* frames) noexcept
{
    static_assert(framesInRun == 1 || framesInRun == 2 * framesPerHalfRun, "a single frame or two halves");
    processUnstretchedLanes<framesInRun>(frames, 0);
    if constexpr (framesInRun == 1)
        processUnstretchedLanes<1>(frames, 4);
    else
        processLastLanesInHalves(frames);
}

// Four lanes from laneOffset on, frame after frame.
template <int framesInRun>
void DispersionCascade::processUnstretchedLanes(LaneFrame* frames, int laneOffset) noexcept
{
    const auto a = Float4::loadAligned(coefficients + laneOffset);
    Float4 x[framesInRun];
    for (int f = 0; f < framesInRun; ++f)
        x[f] = Float4::loadAligned(frames[f].lanes + laneOffset);
    float* m = memory.data()->lanes + laneOffset;
    for (int stage = 0; stage < numStages; ++stage, m += LaneFrame::storedLanes)
    {
        auto old = Float4::loadAligned(m);
        for (int f = 0; f < framesInRun; ++f)
        {
            const auto w = x[f] - a * old;
            x[f] = a * w + old;
            old = w;
        }
        old.storeAligned(m);
    }
    for (int f = 0; f < framesInRun; ++f)
        x[f].storeAligned(frames[f].lanes + laneOffset);
}

// Lanes 4 and 5 of a run of eight unstretched frames: the first half of the run in the low
// lanes of four vectors and the second half in their high lanes, one stage behind, so that
// it meets each stage just after the first half's last frame has left it.
void DispersionCascade::processLastLanesInHalves(LaneFrame* frames) noexcept
{
    if (numStages == 0)
        return;
    const auto a = Float4::loadTwoAndTwo(coefficients + 4, coefficients + 4);
    Float4 y[framesPerHalfRun];
    for (int f = 0; f < framesPerHalfRun; ++f)
        y[f] = Float4::loadTwoAndTwo(frames[f].lanes + 4, frames[f + framesPerHalfRun].lanes + 4);
    // One stage of the first half and the stage before of the second; `old` holds the first
    // half's stage memory and, above it, the value the first half's last frame left in the
    // stage before. Returns both halves' last values.
    const auto step = [&](Float4 old) noexcept {
        for (auto& value : y)
        {
            const auto w = value - a * old;
            value = a * w + old;
            old = w;
        }
        return old;
    };

    float* m = memory.data()->lanes + 4;
    Float4 kept[framesPerHalfRun];
    std::copy(std::begin(y), std::end(y), kept);
    auto carried = step(Float4::loadTwo(m)); // the second half waits
    for (int f = 0; f < framesPerHalfRun; ++f)
        y[f] = blendHalves(y[f], kept[f]);
    for (int stage = 1; stage < numStages; ++stage)
    {
        carried = step(joinLows(Float4::loadTwo(m + stage * LaneFrame::storedLanes), carried));
        carried.storeHighTwo(m + (stage - 1) * LaneFrame::storedLanes);
    }
    std::copy(std::begin(y), std::end(y), kept);
    carried = step(joinLows(Float4::zero(), carried)); // the first half has finished
    carried.storeHighTwo(m + (numStages - 1) * LaneFrame::storedLanes);
    for (int f = 0; f < framesPerHalfRun; ++f)
    {
        y[f] = blendHalves(kept[f], y[f]);
        y[f].storeTwoAndTwo(frames[f].lanes + 4, frames[f + framesPerHalfRun].lanes + 4);
    }
}

void DispersionCascade::processStretchedRun(LaneFrame* frames, int slot, int numFrames) noexcept
{
    int frame = 0;
    for (; numFrames - frame >= 2 * maxPairsInFlight; frame += 2 * maxPairsInFlight)
        processPairs<maxPairsInFlight>(frames + frame, slot + frame);
    if (numFrames - frame >= 4)
    {
        processPairs<2>(frames + frame, slot + frame);
        frame += 4;
    }
    if (numFrames - frame >= 2)
    {
        processPairs<1>(frames + frame, slot + frame);
        frame += 2;
    }
    if (frame < numFrames)
        processSingle(frames[frame], slot + frame);
}

// Pairs of frames in neighbouring slots: lanes 0-3 of each frame, and lanes 4 and 5 of both
// frames together in one vector.
template <int numPairs>
void DispersionCascade::processPairs(LaneFrame* frames, int slot) noexcept
{
    constexpr int numVectors = 3 * numPairs;
    const auto firstA = Float4::loadAligned(coefficients);
    const auto lastA = Float4::loadTwoAndTwo(coefficients + 4, coefficients + 4);
    Float4 x[numVectors];
    for (int p = 0; p < numPairs; ++p)
    {
        x[3 * p] = Float4::loadAligned(frames[2 * p].lanes);
        x[3 * p + 1] = Float4::loadAligned(frames[2 * p + 1].lanes);
        x[3 * p + 2] = Float4::loadTwoAndTwo(frames[2 * p].lanes + 4, frames[2 * p + 1].lanes + 4);
    }

    float* first = firstLanes.data() + slot * 4;
    float* last = lastLanes.data() + slot * 2;
    for (int stage = 0; stage < numStages; ++stage, first += stretch * 4, last += stretch * 2)
    {
        for (int v = 0; v < numVectors; ++v)
        {
            const int p = v / 3;
            const bool isLast = v % 3 == 2;
            float* m = isLast ? last + 4 * p : first + 8 * p + 4 * (v % 3);
            const auto a = isLast ? lastA : firstA;
            const auto old = Float4::load(m);
            const auto w = x[v] - a * old;
            w.store(m);
            x[v] = a * w + old;
        }
    }

    for (int p = 0; p < numPairs; ++p)
    {
        x[3 * p].storeAligned(frames[2 * p].lanes);
        x[3 * p + 1].storeAligned(frames[2 * p + 1].lanes);
        x[3 * p + 2].storeTwoAndTwo(frames[2 * p].lanes + 4, frames[2 * p + 1].lanes + 4);
    }
}

// A frame without a partner: lanes 4 and 5 in the low half of a vector.
void DispersionCascade::processSingle(LaneFrame& frame, int slot) noexcept
{
    const auto firstA = Float4::loadAligned(coefficients), lastA = Float4::loadTwo(coefficients + 4);
    auto firstX = Float4::loadAligned(frame.lanes), lastX = Float4::loadTwo(frame.lanes + 4);
    float* first = firstLanes.data() + slot * 4;
    float* last = lastLanes.data() + slot * 2;
    for (int stage = 0; stage < numStages; ++stage, first += stretch * 4, last += stretch * 2)
    {
        const auto firstOld = Float4::loadAligned(first), lastOld = Float4::loadTwo(last);
        const auto firstW = firstX - firstA * firstOld, lastW = lastX - lastA * lastOld;
        firstW.storeAligned(first);
        lastW.storeTwo(last);
        firstX = firstA * firstW + firstOld;
        lastX = lastA * lastW + lastOld;
    }
    firstX.storeAligned(frame.lanes);
    lastX.storeTwo(frame.lanes + 4);
}
} // namespace corvane

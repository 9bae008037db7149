#include "engines/spring/DispersionCascade.h"

#include "dsp/Float4.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
using dsp::Float4;

constexpr int numLanes = DispersionCascade::numLanes;
// Two frames are this many four-float vectors.
constexpr int vectorsPerPair = 2 * numLanes / 4;
static_assert(2 * numLanes == 4 * vectorsPerPair, "two frames must be whole vectors");

// Frames pushed through the stages side by side: three pairs keep nine independent chains of
// dependent operations in flight, and still fit the sixteen SSE registers.
constexpr int maxPairsInFlight = 3;
} // namespace

void DispersionCascade::configure(int numStagesToUse, int stretchSamples)
{
    numStages = std::max(0, numStagesToUse);
    stretch = std::max(1, stretchSamples);
    memory.assign(static_cast<size_t>(numStages * stretch * numLanes), 0.0f);
    position = 0;
}

void DispersionCascade::reset() noexcept
{
    std::fill(memory.begin(), memory.end(), 0.0f);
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

void DispersionCascade::process(float* frames, int numFrames) noexcept
{
    if (numStages == 0)
        return;
    if (stretch == 1)
    {
        // Every frame meets the one before it in each stage's single slot.
        int frame = 0;
        for (; frame + 2 <= numFrames; frame += 2)
            processStaggeredPair(frames + frame * numLanes);
        if (frame < numFrames)
            stepSingle(frames + frame * numLanes, memory.data(), numLanes, numStages);
        return;
    }
    for (int frame = 0; frame < numFrames;)
    {
        const int count = std::min(numFrames - frame, stretch - position);
        processRun(frames + frame * numLanes, memory.data() + position * numLanes, count);
        frame += count;
        position += count;
        if (position == stretch)
            position = 0;
    }
}

// Frames in consecutive ring slots, none of them wrapping: no frame of the run reads what
// another writes, so they go through the stages side by side, each stage's slots lying next
// to each other.
void DispersionCascade::processRun(float* frames, float* slots, int numFrames) noexcept
{
    const int stride = stretch * numLanes;
    int frame = 0;
    for (; numFrames - frame >= 2 * maxPairsInFlight; frame += 2 * maxPairsInFlight)
        stepPairs<maxPairsInFlight>(frames + frame * numLanes, slots + frame * numLanes, stride, numStages);
    if (numFrames - frame >= 4)
    {
        stepPairs<2>(frames + frame * numLanes, slots + frame * numLanes, stride, numStages);
        frame += 4;
    }
    if (numFrames - frame >= 2)
    {
        stepPairs<1>(frames + frame * numLanes, slots + frame * numLanes, stride, numStages);
        frame += 2;
    }
    if (frame < numFrames)
        stepSingle(frames + frame * numLanes, slots + frame * numLanes, stride, numStages);
}

// Unstretched stages: the later frame of the pair runs one stage behind the earlier one, so
// that it reads each stage's slot just after the earlier frame wrote it. Side by side they
// touch two neighbouring stages' slots, the later frame's first.
void DispersionCascade::processStaggeredPair(float* frames) noexcept
{
    float* const earlier = frames;
    float* const later = frames + numLanes;
    stepSingle(earlier, memory.data(), numLanes, 1);

    float staggered[2 * numLanes];
    std::copy(later, later + numLanes, staggered);
    std::copy(earlier, earlier + numLanes, staggered + numLanes);
    stepPairs<1>(staggered, memory.data(), numLanes, numStages - 1);

    std::copy(staggered + numLanes, staggered + 2 * numLanes, earlier);
    std::copy(staggered, staggered + numLanes, later);
    stepSingle(later, memory.data() + (numStages - 1) * numLanes, numLanes, 1);
}

// numSteps stages of 2 * numPairs packed frames whose memory entries lie side by side at
// memoryAt, the next stage's strideFloats further on.
template <int numPairs>
void DispersionCascade::stepPairs(float* values, float* memoryAt, int strideFloats, int numSteps) const noexcept
{
    constexpr int numVectors = numPairs * vectorsPerPair;
    Float4 a[vectorsPerPair];
    for (int v = 0; v < vectorsPerPair; ++v)
        a[v] = Float4::load(coefficients + 4 * v);
    Float4 x[numVectors];
    for (int v = 0; v < numVectors; ++v)
        x[v] = Float4::load(values + 4 * v);

    for (float* m = memoryAt; numSteps > 0; --numSteps, m += strideFloats)
    {
        for (int v = 0; v < numVectors; ++v)
        {
            const Float4 old = Float4::load(m + 4 * v);
            const Float4 w = x[v] - a[v % vectorsPerPair] * old;
            w.store(m + 4 * v);
            x[v] = a[v % vectorsPerPair] * w + old;
        }
    }

    for (int v = 0; v < numVectors; ++v)
        x[v].store(values + 4 * v);
}

// The same for one frame: its first four lanes as a vector, the other two one by one.
void DispersionCascade::stepSingle(float* values, float* memoryAt, int strideFloats, int numSteps) const noexcept
{
    static_assert(numLanes == 6, "one vector and two single lanes");
    const Float4 a = Float4::load(coefficients);
    const float a4 = coefficients[4], a5 = coefficients[5];
    Float4 x = Float4::load(values);
    float x4 = values[4], x5 = values[5];

    for (float* m = memoryAt; numSteps > 0; --numSteps, m += strideFloats)
    {
        const Float4 old = Float4::load(m);
        const Float4 w = x - a * old;
        w.store(m);
        x = a * w + old;

        const float old4 = m[4], old5 = m[5];
        const float w4 = x4 - a4 * old4, w5 = x5 - a5 * old5;
        m[4] = w4;
        m[5] = w5;
        x4 = a4 * w4 + old4;
        x5 = a5 * w5 + old5;
    }

    x.store(values);
    values[4] = x4;
    values[5] = x5;
}
} // namespace corvane

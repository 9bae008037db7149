#pragma once

#include <vector>

namespace corvane
{
// A chain of stretched first-order allpass stages, H(z) = (a + z^-S) / (1 + a z^-S) each,
// run on six lanes at once (one per spring) with one coefficient per lane. A spring's
// dispersion comes from its group delay rising towards fs / (2S) for positive a.
//
// Frames are packed six floats apiece, so that two frames fill three four-float vectors and
// no lane is idle.
class DispersionCascade
{
public:
    static constexpr int numLanes = 6;

    // Sizes the memory (numStages * stretch frames of zeros). Allocates.
    void configure(int numStages, int stretchSamples);
    void reset() noexcept;

    void setCoefficient(int lane, float a) noexcept
    {
        coefficients[lane] = a;
        coefficients[lane + numLanes] = a;
    }
    float getCoefficient(int lane) const noexcept { return coefficients[lane]; }
    int getNumStages() const noexcept { return numStages; }
    int getStretch() const noexcept { return stretch; }

    // Runs numFrames consecutive frames (numLanes floats each, packed) through every stage,
    // in place. Each stage of each lane does w = x - a m; m := w; x = a w + m_old, where m is
    // the stage's value S samples ago.
    void process(float* frames, int numFrames) noexcept;

    // Group delay in samples of a cascade of `numStages` stages of stretch S and coefficient a.
    static double groupDelaySamples(int numStages, int stretchSamples, double coefficient, double frequencyHz,
                                    double sampleRate) noexcept;

private:
    void processRun(float* frames, float* slots, int numFrames) noexcept;
    void processStaggeredPair(float* frames) noexcept;
    template <int numPairs>
    void stepPairs(float* values, float* memoryAt, int strideFloats, int numSteps) const noexcept;
    void stepSingle(float* values, float* memoryAt, int strideFloats, int numSteps) const noexcept;

    int numStages = 0;
    int stretch = 1;
    int position = 0; // ring slot of the next frame, shared by all stages
    float coefficients[2 * numLanes] {}; // each lane's twice: the lanes of two frames
    std::vector<float> memory;            // stage s, slot q at (s * stretch + q) * numLanes
};
} // namespace corvane

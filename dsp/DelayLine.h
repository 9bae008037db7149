// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/Float4.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corvane::dsp
{
// 4-point, third-order Hermite (Catmull-Rom) interpolation through y(-1) = a, y(0) = b,
// y(1) = c, y(2) = d, evaluated at 0 <= t <= 1. Value is float or a vector of floats
// (juce::dsp::SIMDRegister<float>), which gets the same operations lane by lane.
template <typename Value>
inline Value interpolateCubic(Value a, Value b, Value c, Value d, Value t) noexcept
{
    const Value half(0.5f), oneAndHalf(1.5f), two(2.0f), twoAndHalf(2.5f);
    return ((a - twoAndHalf * b + two * c - half * d + (half * (d - a) + oneAndHalf * (b - c)) * t) * t + half * (c - a)) * t + b;
}

// A float ring buffer. Distances count back from the write position: right after push(x),
// tap(1) is x, tap(2) the sample before it, and tap(0) the oldest sample (the next to go).
class DelayLine
{
public:
    // Sizes the buffer to `numSamples` zeros (at least 4, the cubic read's span). Allocates.
    void resize(int numSamples);
    void clear() noexcept;

    int size() const noexcept { return length; }
    int getWriteIndex() const noexcept { return writeIndex; }

    void push(float x) noexcept
    {
        buffer[static_cast<std::size_t>(writeIndex)] = x;
        if (++writeIndex == length)
            writeIndex = 0;
    }

    // The sample `delaySamples` back, 0 <= delaySamples.
    float tap(int delaySamples) const noexcept
    {
        int index = writeIndex - delaySamples;
        while (index < 0)
            index += length;
        return buffer[static_cast<std::size_t>(index)];
    }

    // Pushes x[0 .. n), as n calls of push would.
    void pushBlock(const float* x, int numSamples) noexcept
    {
        while (numSamples > 0)
        {
            const int count = std::min(numSamples, length - writeIndex);
            std::copy(x, x + count, buffer.data() + writeIndex);
            writeIndex += count;
            if (writeIndex == length)
                writeIndex = 0;
            x += count;
            numSamples -= count;
        }
    }

    // Copies n consecutive samples, oldest first, starting `distance` back: out[i] is
    // tap(distance - i). 0 <= distance - n + 1 and distance <= size().
    void readBlock(int distance, float* out, int numSamples) const noexcept
    {
        int index = writeIndex - distance;
        if (index < 0)
            index += length;
        while (numSamples > 0)
        {
            const int count = std::min(numSamples, length - index);
            std::copy(buffer.data() + index, buffer.data() + index + count, out);
            index = 0;
            out += count;
            numSamples -= count;
        }
    }

    // The n consecutive samples readBlock would copy, in place, when they lie in one run of the
    // buffer; otherwise nullptr. Valid until the next write.
    const float* contiguousBlock(int distance, int numSamples) const noexcept
    {
        int index = writeIndex - distance;
        if (index < 0)
            index += length;
        return index + numSamples <= length ? buffer.data() + index : nullptr;
    }

    // Adds gain times n consecutive samples, oldest first, starting `distance` back: sum[i] +=
    // tap(distance - i) * gain, with the limits of readBlock.
    void addScaledBlock(int distance, float gain, float* sum, int numSamples) const noexcept
    {
        int index = writeIndex - distance;
        if (index < 0)
            index += length;
        while (numSamples > 0)
        {
            const int count = std::min(numSamples, length - index);
            const float* in = buffer.data() + index;
            for (int i = 0; i < count; ++i)
                sum[i] += in[i] * gain;
            index = 0;
            sum += count;
            numSamples -= count;
        }
    }

    // Walks a block through a loop that reads `distance` back and writes at the write
    // position: calls run(in, out, offset, count) for each stretch where neither the reads nor
    // the writes wrap, with in[i] what tap(distance) gives before the (offset + i)-th push and
    // out[i] where that push goes; the line advances by numSamples, which must not exceed
    // distance, so every read reaches a sample from before the block.
    template <typename Run>
    void processRuns(int distance, int numSamples, Run&& run) noexcept
    {
        int readIndex = writeIndex - distance;
        if (readIndex < 0)
            readIndex += length;
        for (int done = 0; done < numSamples;)
        {
            const int count = std::min(numSamples - done, std::min(length - readIndex, length - writeIndex));
            run(buffer.data() + readIndex, buffer.data() + writeIndex, done, count);
            readIndex += count;
            if (readIndex == length)
                readIndex = 0;
            writeIndex += count;
            if (writeIndex == length)
                writeIndex = 0;
            done += count;
        }
    }

    // processRuns for two lines of the same size and write position at once: run(in, out,
    // otherIn, otherOut, offset, count), the other line's stretches at the same positions.
    template <typename Run>
    void processRunsWith(DelayLine& other, int distance, int numSamples, Run&& run) noexcept
    {
        float* const otherData = other.buffer.data();
        const float* const data = buffer.data();
        processRuns(distance, numSamples, [&](const float* in, float* out, int offset, int count) {
            run(in, out, otherData + (in - data), otherData + (out - data), offset, count);
        });
        other.writeIndex = writeIndex;
    }

    // The four neighbours of a fractional distance and the position between them, so that
    // interpolateCubic(a, b, c, d, t) is the Catmull-Rom read there.
    struct CubicPoints
    {
        float a, b, c, d, t;
    };

    // Distances are held to 1 .. size() - 2 (a non-finite one reads 1), so every read stays
    // inside the buffer: tap(i) at D = i, moving towards tap(i + 1).
    CubicPoints cubicPointsAt(double delaySamples) const noexcept
    {
        const double maxDelay = static_cast<double>(length - 2);
        const double d = delaySamples >= 1.0 ? (delaySamples <= maxDelay ? delaySamples : maxDelay) : 1.0;
        const int i = static_cast<int>(d);
        auto p = pointsAround(i);
        p.t = static_cast<float>(d - i);
        return p;
    }

    // The four points of a read between the whole distances i and i + 1, 1 <= i <= size() - 2,
    // with t = 0. Below a distance of 2 the point after the newest sample does not exist yet:
    // the newest sample stands in for it (tap(0) would be the oldest sample in the line).
    CubicPoints pointsAround(int i) const noexcept
    {
        // The four points are contiguous in memory unless they straddle the buffer's end.
        // i <= size() - 2, so one wrap brings the oldest point into the buffer.
        int oldest = writeIndex - i - 2;
        if (oldest < 0)
            oldest += length;
        if (oldest <= length - 4)
        {
            const float* p = buffer.data() + oldest;
            return { i > 1 ? p[3] : p[2], p[2], p[1], p[0], 0.0f };
        }
        return { tap(i > 1 ? i - 1 : 1), tap(i), tap(i + 1), tap(i + 2), 0.0f };
    }

    // Where the reads between the whole distances nearest and farthest (within 1 .. size() - 2)
    // lie in one piece: a pointer `end` such that the four points of distance i, oldest
    // first, are end[-i - 2] .. end[-i + 1] (d, c, b, a of pointsAround). Null when the span
    // straddles the buffer's end or reaches below a distance of 2.
    const float* contiguousEnd(int nearest, int farthest) const noexcept
    {
        // Oldest point read: writeIndex - farthest - 2; newest: writeIndex - nearest + 1.
        if (nearest >= 2)
        {
            if (writeIndex - farthest - 2 >= 0)
                return buffer.data() + writeIndex;
            if (nearest >= writeIndex + 2)
                return buffer.data() + writeIndex + length;
        }
        return nullptr;
    }

    // pointsAround for a block of whole distances, all between nearest and farthest (within
    // 1 .. size() - 2): a[n] .. d[n] belong to indices[n]. When that span is at least 2 and does
    // not straddle the buffer's end, one check covers the block and each read is four loads.
    void pointsAroundBlock(const int* indices, int numReads, int nearest, int farthest, float* a, float* b, float* c,
                           float* d) const noexcept
    {
        if (const float* end = contiguousEnd(nearest, farthest))
        {
            for (int n = 0; n < numReads; ++n)
            {
                const float* p = end - indices[n] - 2;
                a[n] = p[3], b[n] = p[2], c[n] = p[1], d[n] = p[0];
            }
            return;
        }
        for (int n = 0; n < numReads; ++n)
        {
            const auto p = pointsAround(indices[n]);
            a[n] = p.a, b[n] = p.b, c[n] = p.c, d[n] = p.d;
        }
    }

    // Catmull-Rom reads of a block: out[n] is the read between the whole distances whole[n] and
    // whole[n] + 1 at fraction[n], the distances all between nearest and farthest (within
    // 1 .. size() - 2). Where the block's points lie in one piece, the four points of a read
    // are one unaligned load and a 4 x 4 transpose turns four reads into the a, b, c and d of
    // four samples.
    void readCubicBlock(const int* whole, const float* fraction, int numReads, int nearest, int farthest,
                        float* out) const noexcept
    {
        int n = 0;
        if (const float* end = contiguousEnd(nearest, farthest))
        {
            for (; n + 4 <= numReads; n += 4)
            {
                auto d = Float4::load(end - whole[n] - 2), c = Float4::load(end - whole[n + 1] - 2),
                     b = Float4::load(end - whole[n + 2] - 2), a = Float4::load(end - whole[n + 3] - 2);
                transpose(d, c, b, a);
                interpolateCubic(a, b, c, d, Float4::load(fraction + n)).store(out + n);
            }
        }
        for (; n < numReads; ++n)
        {
            const auto p = pointsAround(whole[n]);
            out[n] = interpolateCubic(p.a, p.b, p.c, p.d, fraction[n]);
        }
    }

    // Catmull-Rom read at a fractional distance (see cubicPointsAt).
    float readCubic(double delaySamples) const noexcept
    {
        const auto p = cubicPointsAt(delaySamples);
        return interpolateCubic(p.a, p.b, p.c, p.d, p.t);
    }

private:
    std::vector<float> buffer = std::vector<float>(8, 0.0f);
    int length = 8; // buffer.size(), kept at hand for the audio path
    int writeIndex = 0;
};
} // namespace corvane::dsp

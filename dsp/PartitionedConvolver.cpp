// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/PartitionedConvolver.h"

#include "dsp/Float4.h"
#include "dsp/SplitFft.h"

#include <algorithm>
#include <cstring>

namespace corvane::dsp
{
namespace
{
// Partitions grow by four from level to level up to this size; the last level takes the rest.
// JUCE's own FFT of 16384 points costs about a third of a 32-sample block's budget alone.
constexpr int largestPartition = 2048;
// The smallest partition equals the head, so level 0 starts where the head taps end and its output
// block is due at the very step that computes it. With headSamples 32 the partitions run 32, 128,
// 512, 2048.
constexpr int firstPartition = PartitionedConvolver::headSamples;
constexpr int growth = 4;

// The steps of a level's period that carry its forward and inverse transform, chosen so that no
// two levels transform on the same step (level 0 does all its work on every step).
struct Schedule
{
    int forwardStep;
    int inverseStep;
};
// Indexed by level. Level 1 transforms on steps 0 and 3 of 4. Level 2 uses steps 1 and 14 of 16,
// which are 1 and 2 modulo 4, and level 3 uses 2 and 61 of 64, which are 2 and 1 modulo 4 and 2
// and 13 modulo 16, so none of them meet. An inverse step must stay below the level's
// ticksPerPeriod, or the block would not be made in time.
constexpr Schedule schedules[] = { { 0, 0 }, { 0, 3 }, { 1, 14 }, { 2, 61 }, { 5, 250 }, { 9, 1010 } };

// Doubles from 1 until n is reached: 8192 stays 8192, 5000 gives 8192, and 1 or less gives 1.
int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The exponent of a power of two, which is how SplitFft is told its size here: 64 gives 6.
int ordinal(int powerOfTwo)
{
    int order = 0;
    while ((1 << order) < powerOfTwo)
        ++order;
    return order;
}

// loadLanes picks one float or four by its template argument and storeLanes by overload, so
// accumulate is written once. The four-lane versions use unaligned access because partition
// spectra start at multiples of P + 1, an odd number.
template <typename Lanes>
Lanes loadLanes(const float* p) noexcept;
template <>
float loadLanes<float>(const float* p) noexcept
{
    return *p;
}
template <>
Float4 loadLanes<Float4>(const float* p) noexcept
{
    return Float4::load(p);
}
void storeLanes(float* p, float x) noexcept
{
    *p = x;
}
void storeLanes(float* p, Float4 x) noexcept
{
    x.store(p);
}

// One partition's products summed per output: each output bin gains both inputs' spectra
// times the responses that lead from that input to that output.
struct SpectraProducts
{
    const float* input[4];    // left re, left im, right re, right im
    const float* response[8]; // re, im of left to left, left to right, right to left, right to right
    float* sum[4];            // left output re, im, right output re, im

    // Bins b .. b + lanes - 1; four lanes or one do the same arithmetic.
    template <typename Lanes>
    void accumulate(int b) const noexcept
    {
        // h0 and h1 lead from the left input to the left and right outputs, h2 and h3 from the
        // right input. The complex products are written out: (xlr + i xli)(h0r + i h0i) has real
        // part xlr h0r - xli h0i and imaginary part xlr h0i + xli h0r.
        const Lanes xlr = loadLanes<Lanes>(input[0] + b), xli = loadLanes<Lanes>(input[1] + b);
        const Lanes xrr = loadLanes<Lanes>(input[2] + b), xri = loadLanes<Lanes>(input[3] + b);
        const Lanes h0r = loadLanes<Lanes>(response[0] + b), h0i = loadLanes<Lanes>(response[1] + b);
        const Lanes h1r = loadLanes<Lanes>(response[2] + b), h1i = loadLanes<Lanes>(response[3] + b);
        const Lanes h2r = loadLanes<Lanes>(response[4] + b), h2i = loadLanes<Lanes>(response[5] + b);
        const Lanes h3r = loadLanes<Lanes>(response[6] + b), h3i = loadLanes<Lanes>(response[7] + b);
        storeLanes(sum[0] + b, loadLanes<Lanes>(sum[0] + b) + (xlr * h0r - xli * h0i + xrr * h2r - xri * h2i));
        storeLanes(sum[1] + b, loadLanes<Lanes>(sum[1] + b) + (xlr * h0i + xli * h0r + xrr * h2i + xri * h2r));
        storeLanes(sum[2] + b, loadLanes<Lanes>(sum[2] + b) + (xlr * h1r - xli * h1i + xrr * h3r - xri * h3i));
        storeLanes(sum[3] + b, loadLanes<Lanes>(sum[3] + b) + (xlr * h1i + xli * h1r + xrr * h3i + xri * h3r));
    }
};

// Reading outside the buffer gives silence, so a response shorter than the others is padded with
// zeros and a mono buffer leaves its missing second channel at zero.
float sampleOf(const juce::AudioBuffer<float>& buffer, int channel, int index)
{
    if (channel >= buffer.getNumChannels() || index < 0 || index >= buffer.getNumSamples())
        return 0.0f;
    return buffer.getSample(channel, index);
}
} // namespace

// One partition size with its transform, the input spectra that the outputs share, and the sums
// kept per stream. A stream is one slot of one output, numbered numSlots * output + slot.
struct PartitionedConvolver::Level
{
    int index = 0;
    int partition = 0;    // P
    int bins = 0;         // P + 1
    int offset = 0;       // the first response sample it covers
    int partitions = 0;   // K: its share of the longest response
    // P / headSamples, the number of ticks between two forward transforms of this level.
    int ticksPerPeriod = 1;
    Schedule schedule {};
    std::unique_ptr<SplitFft> fft;
    // Scratch for both directions. The inverse may overwrite what the forward transform left here,
    // because that has been unpacked into the input spectra by then.
    std::vector<float> timeRe, timeIm, frequencyRe, frequencyIm; // 2P each

    // Input spectra, newest first from `newest` backwards: [input][partition * bins + bin].
    std::array<std::vector<float>, 2> inputRe, inputIm;
    int newest = 0;
    // Spectra older than this count are left over from before the reset and must not be
    // multiplied; reset sets the count to 0 instead of clearing them.
    int valid = 0; // spectra computed since the last reset

    std::int64_t newestEnd = 0; // the tick the input block of the newest spectra ends at

    // Per stream: the output spectra being summed [stream][output channel], and whether the
    // stream runs this level in the current period.
    std::vector<std::array<std::vector<float>, 2>> sumRe, sumIm;
    std::vector<char> running;

    // Per output switched on after the reset: the spectra of the (at most two) blocks that
    // reach back across the moment it was switched on, made without the input before it;
    // [output][block parity][input].
    std::vector<std::array<std::array<std::vector<float>, 2>, 2>> keptOutRe, keptOutIm;

    // Shares the partitions out over the steps from forwardStep to inverseStep by rounding up done
    // * K / steps. Level 1 with 6 partitions and 4 steps gives 0, 2, 3, 5, 6 for steps 0 to 4, so
    // the steps take 2, 1, 2 and 1 partitions. The clamp makes the step after the last return K,
    // so consecutive ranges meet without gaps or overlap.
    int firstPartitionOfStep(int step) const noexcept
    {
        const int steps = schedule.inverseStep - schedule.forwardStep + 1;
        const int done = std::clamp(step - schedule.forwardStep, 0, steps);
        return (done * partitions + steps - 1) / steps;
    }
};

// Four responses made ready to run, from either input to either output. An output has one slot
// playing and one spare, which can be filled before a switch.
struct PartitionedConvolver::Slot
{
    // The head taps of each response, reversed.
    std::array<std::array<float, headSamples>, numResponses> head {};
    // Per level: each response's partition spectra [response][partition * bins + bin], halved
    // for the unpacking of the two inputs' shared transform and divided by the transform size
    // for the inverse transform (both powers of two, so exact); and how many partitions are
    // not silent.
    std::vector<std::array<std::vector<float>, numResponses>> re, im;
    // A released slot holds 0 here, which keeps tick from reading its empty spectra.
    std::vector<int> partitions;
};

// Makes the object usable before the first real prepare: a longest response of headSamples needs
// no levels, and the released slots give silence.
PartitionedConvolver::PartitionedConvolver()
{
    prepare(headSamples, headSamples);
}

// Defined here because destroying the unique_ptrs needs Level and Slot as complete types, and both
// are defined in this file.
PartitionedConvolver::~PartitionedConvolver() = default;

// Allocates the levels, rings and slots, drops earlier responses and ends with a reset. Response
// length and fade length are raised to at least 1, which also keeps the division by fadeLength in
// process defined.
void PartitionedConvolver::prepare(int maxResponseSamples, int crossfadeSamples, int numOutputs)
{
    maxSamples = std::max(1, maxResponseSamples);
    fadeLength = std::max(1, crossfadeSamples);
    outputs = std::vector<Output>(static_cast<size_t>(std::clamp(numOutputs, 1, maxOutputs)));
    listActiveOutputs();
    for (auto& output : outputs)
        for (auto& slot : output.slots)
            slot = std::make_unique<Slot>();
    const size_t streams = outputs.size() * numSlots;

    levels.clear();
    int offset = headSamples;
    for (int index = 0; offset < maxSamples; ++index)
    {
        auto level = std::make_unique<Level>();
        // Two more bits of shift per level multiply the size by four.
        const int partition = index == 0 ? firstPartition : firstPartition << (2 * index);
        // The next level would start at response sample 8P, so this one is the last if the longest
        // response ends by then. Otherwise it stops at 8P, twice the next partition, which gives
        // the next level a whole period to do its work. Level 0 covers samples 32 to 255 in 7
        // partitions, level 1 covers 256 to 1023 in 6 partitions of 128.
        const bool last = partition >= largestPartition || growth * 2 * partition >= maxSamples
                          || index + 1 == static_cast<int>(std::size(schedules));
        const int end = last ? maxSamples : growth * 2 * partition;
        level->index = index;
        level->partition = partition;
        level->bins = partition + 1;
        level->offset = offset;
        // Rounded up, so a remainder gets a partition of its own: a last level of 2048 from sample
        // 4096 to 48000 takes 22 partitions.
        level->partitions = (end - offset + partition - 1) / partition;
        level->ticksPerPeriod = partition / headSamples;
        level->schedule = schedules[index];
        level->fft = std::make_unique<SplitFft>(ordinal(2 * partition));
        for (auto* buffer : { &level->timeRe, &level->timeIm, &level->frequencyRe, &level->frequencyIm })
            buffer->assign(static_cast<size_t>(2 * partition), 0.0f);
        const auto spectra = static_cast<size_t>(level->partitions * level->bins);
        for (int input = 0; input < 2; ++input)
        {
            level->inputRe[static_cast<size_t>(input)].assign(spectra, 0.0f);
            level->inputIm[static_cast<size_t>(input)].assign(spectra, 0.0f);
        }
        level->sumRe.resize(streams);
        level->sumIm.resize(streams);
        level->running.assign(streams, 0);
        for (auto* sums : { &level->sumRe, &level->sumIm })
            for (auto& perStream : *sums)
                for (auto& sum : perStream)
                    sum.assign(static_cast<size_t>(level->bins), 0.0f);
        level->keptOutRe.resize(outputs.size());
        level->keptOutIm.resize(outputs.size());
        for (auto* kept : { &level->keptOutRe, &level->keptOutIm })
            for (auto& perOutput : *kept)
                for (auto& perParity : perOutput)
                    for (auto& spectrum : perParity)
                        spectrum.assign(static_cast<size_t>(level->bins), 0.0f);
        offset = offset + level->partitions * partition;
        levels.push_back(std::move(level));
        if (last)
            break;
    }

    // Levels grow in size, so the last one has the longest period; it sets the ring length here
    // and the waiting time in crossfadeToSpare.
    const int top = levels.empty() ? headSamples : levels.back()->partition;
    topTicksPerPeriod = top / headSamples;
    // A power of two, so positions wrap with a mask. Four of the largest partitions leave room for
    // the 2P input samples a forward transform reads some steps after its period started, and for
    // output blocks written ahead of playback.
    const int ringSize = std::max(4 * headSamples, nextPowerOfTwo(4 * top));
    inputMask = outputMask = ringSize - 1;
    for (auto& channel : inputRing)
        channel.assign(static_cast<size_t>(ringSize), 0.0f);
    for (int o = 0; o < getNumOutputs(); ++o)
    {
        for (auto& perSlot : outputs[static_cast<size_t>(o)].ring)
            for (auto& channel : perSlot)
                channel.assign(static_cast<size_t>(ringSize), 0.0f);
        // Must follow the building of the levels, as releaseSlot sizes the slot's lists by their
        // number.
        for (int s = 0; s < numSlots; ++s)
            releaseSlot(s, o);
    }
    // headWindow is not reallocated above and may still hold old input; raising the flag makes
    // reset clear it.
    inputDirty = true;
    reset();
}

// Prepares a slot in three stages: the four lengths are reduced to one, the first headSamples taps
// are stored for direct convolution, and the rest is cut into partitions and transformed for each
// level. It allocates and replaces the vectors that tick reads, so the slot must not be in use by
// a running stream meanwhile. Only the lowest bit of slotIndex counts.
void PartitionedConvolver::setResponses(int slotIndex, const juce::AudioBuffer<float>& leftInput,
                                        const juce::AudioBuffer<float>& rightInput, int output)
{
    auto& slot = *outputs[static_cast<size_t>(output)].slots[static_cast<size_t>(slotIndex & 1)];
    const juce::AudioBuffer<float>* sources[numResponses] = { &leftInput, &leftInput, &rightInput, &rightInput };
    const int channels[numResponses] = { 0, 1, 0, 1 };
    int length = 0;
    // The longest of the four sets the length for the whole slot, and what lies beyond maxSamples
    // is cut off.
    for (const auto* source : sources)
        length = std::max(length, std::min(source->getNumSamples(), maxSamples));

    // Tap k goes to position 31 - k, so that renderStream can walk forwards through the taps and
    // the input window together.
    for (int r = 0; r < numResponses; ++r)
        for (int k = 0; k < headSamples; ++k)
            slot.head[static_cast<size_t>(r)][static_cast<size_t>(headSamples - 1 - k)] =
                k < length ? sampleOf(*sources[r], channels[r], k) : 0.0f;

    for (size_t l = 0; l < levels.size(); ++l)
    {
        const auto& level = *levels[l];
        const int size = 2 * level.partition;
        // Its own transform: the audio thread's must not be shared.
        SplitFft fft(ordinal(size));
        const std::vector<float> silence(static_cast<size_t>(size), 0.0f);
        std::vector<float> time(static_cast<size_t>(size)), spectrumRe(static_cast<size_t>(size)),
            spectrumIm(static_cast<size_t>(size));
        const float scale = 0.5f / static_cast<float>(size);
        // The rounded-up number of partitions the response reaches. A response of 300 samples uses
        // (300 - 256 + 127) / 128 = 1 partition of level 1. Level 0 would count 9 and is held at
        // its 7, and a level that starts beyond the end is held at 0.
        const int used = std::clamp((length - level.offset + level.partition - 1) / level.partition, 0, level.partitions);
        slot.partitions[l] = used;
        for (int r = 0; r < numResponses; ++r)
        {
            // Sized for the partitions in use; what the slot held before is released.
            auto& re = slot.re[l][static_cast<size_t>(r)];
            auto& im = slot.im[l][static_cast<size_t>(r)];
            re = std::vector<float>(static_cast<size_t>(used * level.bins));
            im = std::vector<float>(static_cast<size_t>(used * level.bins));
            for (int j = 0; j < used; ++j)
            {
                // The upper half of the block stays zero. With P taps in a transform of 2P points,
                // the second half of the circular convolution is then free of wrap-around, and
                // that is the half inverseTransform keeps.
                std::fill(time.begin(), time.end(), 0.0f);
                const int first = level.offset + j * level.partition;
                for (int k = 0; k < level.partition && first + k < length; ++k)
                    time[static_cast<size_t>(k)] = sampleOf(*sources[r], channels[r], first + k);
                fft.forward(time.data(), silence.data(), spectrumRe.data(), spectrumIm.data());
                // The taps are real, so the bins above P mirror these as conjugates and need not
                // be stored.
                for (int b = 0; b < level.bins; ++b)
                {
                    re[static_cast<size_t>(j * level.bins + b)] = scale * spectrumRe[static_cast<size_t>(b)];
                    im[static_cast<size_t>(j * level.bins + b)] = scale * spectrumIm[static_cast<size_t>(b)];
                }
            }
        }
    }
}

// Leaves a silent slot and frees its spectra: new vectors are assigned because clearing the old
// ones would keep their memory. Like setResponses, it must not run on a slot that a running stream
// reads.
void PartitionedConvolver::releaseSlot(int slotIndex, int output)
{
    auto& slot = *outputs[static_cast<size_t>(output)].slots[static_cast<size_t>(slotIndex & 1)];
    for (auto& taps : slot.head)
        taps.fill(0.0f);
    slot.re = std::vector<std::array<std::vector<float>, numResponses>>(levels.size());
    slot.im = std::vector<std::array<std::vector<float>, numResponses>>(levels.size());
    slot.partitions.assign(levels.size(), 0);
}

// Returns to sample 0 without allocating and keeps the responses. The counters must be zero before
// resetOutput runs, since it records samplesDone as the join moment and a join at 0 means that the
// output has heard the input from the start.
void PartitionedConvolver::reset() noexcept
{
    // What was never written since the last clearing stays as it is: resetting a convolver
    // that has not run costs next to nothing.
    if (inputDirty)
    {
        for (auto& channel : inputRing)
            std::fill(channel.begin(), channel.end(), 0.0f);
        for (auto& window : headWindow)
            window.fill(0.0f);
        inputDirty = false;
    }
    for (auto& level : levels)
    {
        level->newest = 0;
        level->valid = 0;
        level->newestEnd = 0;
    }
    samplesDone = 0;
    ticks = 0;
    fill = 0;
    latestJoin = 0;
    for (int o = 0; o < getNumOutputs(); ++o)
        resetOutput(o);
}

// Clears one output's signal state; from now on it hears the input from this moment on.
void PartitionedConvolver::resetOutput(int outputIndex) noexcept
{
    // A crossfade in progress is completed first, so its incoming slot is the current one when the
    // running flags are set below.
    auto& output = outputs[static_cast<size_t>(outputIndex)];
    if (output.crossfading)
        completeCrossfade(output);
    for (int s = 0; s < numSlots; ++s)
        clearOutputRing(output, s);
    // The join moment makes the later stages leave out older input, so the input history shared
    // with the other outputs can stay untouched.
    output.joinedAt = samplesDone;
    latestJoin = std::max(latestJoin, samplesDone);
    for (auto& level : levels)
        for (int s = 0; s < numSlots; ++s)
        {
            // The sums are cleared as well, because a period may be half done and its inverse
            // transform would still add them to the ring.
            const auto stream = static_cast<size_t>(numSlots * outputIndex + s);
            level->running[stream] = output.active && s == output.current;
            for (auto* sums : { &level->sumRe, &level->sumIm })
                for (auto& sum : (*sums)[stream])
                    std::fill(sum.begin(), sum.end(), 0.0f);
        }
}

// Switching in either direction clears the output's signal state, also when it already was in that
// state. The list of active outputs is rebuilt here, so process and tick see the change on their
// next pass.
void PartitionedConvolver::switchOutput(int outputIndex, bool active) noexcept
{
    auto& output = outputs[static_cast<size_t>(outputIndex)];
    output.active = active;
    listActiveOutputs();
    resetOutput(outputIndex);
    // Switched on after the reset, it joins each level at the level's next period: every block
    // transformed before then ended before this moment.
    if (active && samplesDone > 0)
        for (auto& level : levels)
            for (int s = 0; s < numSlots; ++s)
                level->running[static_cast<size_t>(numSlots * outputIndex + s)] = 0;
}

// Packs the active indices to the front in ascending order, so the processing loops skip inactive
// outputs without testing them.
void PartitionedConvolver::listActiveOutputs() noexcept
{
    numActiveOutputs = 0;
    for (int o = 0; o < getNumOutputs(); ++o)
        if (outputs[static_cast<size_t>(o)].active)
            activeOutputs[static_cast<size_t>(numActiveOutputs++)] = o;
}

// The dirty flag is raised by process for the slots it plays, so clearing a ring that has not been
// used since costs one test.
void PartitionedConvolver::clearOutputRing(Output& output, int slot) noexcept
{
    if (! output.ringDirty[static_cast<size_t>(slot)])
        return;
    for (auto& channel : output.ring[static_cast<size_t>(slot)])
        std::fill(channel.begin(), channel.end(), 0.0f);
    output.ringDirty[static_cast<size_t>(slot)] = false;
}

// Starts running the spare slot beside the current one and sets when the fade may begin; process
// does the fading. If a crossfade is still going it is cut short first, so its incoming slot
// becomes current and the slot it replaced becomes the new spare.
void PartitionedConvolver::crossfadeToSpare(int outputIndex) noexcept
{
    auto& output = outputs[static_cast<size_t>(outputIndex)];
    if (output.crossfading)
        completeCrossfade(output);
    output.incoming = 1 - output.current;
    // The ring may still hold blocks from the last time this slot played, which would sound again
    // in the new fade.
    clearOutputRing(output, output.incoming);
    for (auto& level : levels)
        level->running[static_cast<size_t>(numSlots * outputIndex + output.incoming)] = 0; // from its next period on
    // Every level of the new slot is complete once the longest level has run one whole period
    // started after now.
    const std::int64_t nextTick = ticks + 1;
    const std::int64_t period = topTicksPerPeriod;
    // Rounds the next tick up to a period start of the longest level, then adds one period for its
    // block to become due. With 64 ticks per period and ticks at 10, the period starts at tick 64
    // and the fade at tick 128, sample 4096.
    const std::int64_t firstFullPeriod = (nextTick + period - 1) / period * period;
    output.fadeStart = (firstFullPeriod + period) * headSamples;
    output.crossfading = true;
}

// Switches at once, without a fade, and starts from silence. With a single output the whole
// convolver is reset; with several, the input history must survive for the others, so this output
// alone is cleared.
void PartitionedConvolver::switchToSpare(int outputIndex) noexcept
{
    auto& output = outputs[static_cast<size_t>(outputIndex)];
    if (output.crossfading)
        completeCrossfade(output);
    output.current = 1 - output.current;
    if (outputs.size() == 1)
        reset();
    else
        resetOutput(outputIndex);
}

// Jumps to the incoming slot. Before fadeStart its longer levels may not have delivered their
// first blocks yet.
void PartitionedConvolver::finishCrossfade(int outputIndex) noexcept
{
    auto& output = outputs[static_cast<size_t>(outputIndex)];
    if (output.crossfading)
        completeCrossfade(output);
}

// The argument must be an element of outputs, as its index is taken from its address. The slot
// that was replaced stops running in the levels at once, and its ring stays marked dirty for
// clearOutputRing.
void PartitionedConvolver::completeCrossfade(Output& output) noexcept
{
    output.current = output.incoming;
    output.crossfading = false;
    const auto index = static_cast<int>(&output - outputs.data());
    for (auto& level : levels)
        level->running[static_cast<size_t>(numSlots * index + 1 - output.current)] = 0;
}

// Writes a piece of one stream: what the levels have already placed in its ring, plus the direct
// convolution with the head taps, which is why the output has no added delay. The piece must lie
// within one tick, start + length at most headSamples, and process must have put its input into
// headWindow beforehand.
void PartitionedConvolver::renderStream(int stream, int start, int length, float* left, float* right) noexcept
{
    const auto& output = outputs[static_cast<size_t>(stream / numSlots)];
    const auto& head = output.slots[static_cast<size_t>(stream % numSlots)]->head;
    const auto& ring = output.ring[static_cast<size_t>(stream % numSlots)];
    const int position = static_cast<int>(samplesDone & outputMask);
    // No wrap is needed within the piece: samplesDone modulo headSamples equals fill, and the ring
    // length is a multiple of headSamples.
    for (int i = 0; i < length; ++i)
    {
        left[i] = ring[0][static_cast<size_t>(position + i)];
        right[i] = ring[1][static_cast<size_t>(position + i)];
    }
    // Window sample start + i + k is the input k - 31 samples before output i.
    const float* windowLeft = headWindow[0].data() + start;
    const float* windowRight = headWindow[1].data() + start;
    // An output switched on within the window does not hear the input before that.
    std::array<std::array<float, 2 * headSamples>, 2> keptOut;
    // The sample number of window entry 0. For an output that joined at sample 100, with
    // samplesDone 100 and fill 4, the window starts at 65, so 35 entries are silenced and entry 35
    // is sample 100. The work is done on a copy because the other streams still need the full
    // window.
    const std::int64_t windowStart = samplesDone - fill - (headSamples - 1);
    if (output.joinedAt > 0 && output.joinedAt > windowStart)
    {
        const auto before = static_cast<size_t>(output.joinedAt - windowStart);
        for (size_t c = 0; c < 2; ++c)
        {
            keptOut[c] = headWindow[c];
            std::fill(keptOut[c].begin(), keptOut[c].begin() + static_cast<std::ptrdiff_t>(std::min(before, keptOut[c].size())), 0.0f);
        }
        windowLeft = keptOut[0].data() + start;
        windowRight = keptOut[1].data() + start;
    }
    // With the taps in the outer loop, the inner one runs over consecutive samples with fixed
    // gains.
    for (int k = 0; k < headSamples; ++k)
    {
        const float ll = head[0][static_cast<size_t>(k)], lr = head[1][static_cast<size_t>(k)];
        const float rl = head[2][static_cast<size_t>(k)], rr = head[3][static_cast<size_t>(k)];
        const float* wl = windowLeft + k;
        const float* wr = windowRight + k;
        for (int i = 0; i < length; ++i)
        {
            left[i] += ll * wl[i] + rl * wr[i];
            right[i] += lr * wl[i] + rr * wr[i];
        }
    }
}

// Cuts the call into pieces that end at tick boundaries, so callers may pass blocks of varying
// length. A piece goes through the same order: store the input, render the active outputs, clear
// what was played, advance the counters, and run tick when headSamples have been gathered. The
// input of a piece is read before its output is written, so an output may share its buffer with an
// input. Pointers are read for active outputs alone.
void PartitionedConvolver::process(const float* inputLeft, const float* inputRight, float* const* outputChannels,
                                   int numSamples) noexcept
{
    inputDirty = true;
    int done = 0;
    while (done < numSamples)
    {
        // With fill 20, a call of 100 samples is cut into 12, 32, 32 and 24.
        const int length = std::min(numSamples - done, headSamples - fill);
        const int inputPosition = static_cast<int>(samplesDone & inputMask);
        for (int i = 0; i < length; ++i)
        {
            const float l = inputLeft[done + i], r = inputRight[done + i];
            // The first headSamples - 1 entries hold the input before this tick, so even the
            // tick's first sample finds the history its head taps reach back to.
            headWindow[0][static_cast<size_t>(headSamples - 1 + fill + i)] = l;
            headWindow[1][static_cast<size_t>(headSamples - 1 + fill + i)] = r;
            inputRing[0][static_cast<size_t>(inputPosition + i)] = l;
            inputRing[1][static_cast<size_t>(inputPosition + i)] = r;
        }

        const int outputPosition = static_cast<int>(samplesDone & outputMask);
        for (int a = 0; a < numActiveOutputs; ++a)
        {
            const int o = activeOutputs[static_cast<size_t>(a)];
            auto& output = outputs[static_cast<size_t>(o)];
            output.ringDirty[static_cast<size_t>(output.current)] = true;
            if (output.crossfading)
                output.ringDirty[static_cast<size_t>(output.incoming)] = true;
            float* left = outputChannels[2 * o] + done;
            float* right = outputChannels[2 * o + 1] + done;
            // fadeStart is a multiple of headSamples and a piece does not cross one, so a piece
            // lies either wholly before the fade or wholly after its start. Before it, the
            // incoming slot runs in the levels but is not heard.
            if (! output.crossfading || samplesDone + length <= output.fadeStart)
            {
                renderStream(numSlots * o + output.current, fill, length, left, right);
            }
            else
            {
                auto& oldLeft = scratch[0];
                auto& oldRight = scratch[1];
                auto& newLeft = scratch[2];
                auto& newRight = scratch[3];
                renderStream(numSlots * o + output.current, fill, length, oldLeft.data(), oldRight.data());
                renderStream(numSlots * o + output.incoming, fill, length, newLeft.data(), newRight.data());
                for (int i = 0; i < length; ++i)
                {
                    const auto t = samplesDone + i;
                    // Reaches 1 exactly on the last fade sample: with fadeLength 40 the first gets
                    // 1/40 and the 40th gets 1. The clamp holds 1 for the rest of that piece,
                    // until the crossfade is completed below.
                    const float g = std::clamp(static_cast<float>(t - output.fadeStart + 1) / static_cast<float>(fadeLength), 0.0f, 1.0f);
                    left[i] = oldLeft[static_cast<size_t>(i)] + g * (newLeft[static_cast<size_t>(i)] - oldLeft[static_cast<size_t>(i)]);
                    right[i] = oldRight[static_cast<size_t>(i)] + g * (newRight[static_cast<size_t>(i)] - oldRight[static_cast<size_t>(i)]);
                }
            }
            // Played samples are zeroed because the levels add into the ring; otherwise the next
            // pass around it would repeat them. This has to come after rendering.
            for (int s = 0; s < numSlots; ++s)
                if (streamRuns(numSlots * o + s))
                    for (auto& channel : output.ring[static_cast<size_t>(s)])
                        std::fill(channel.begin() + outputPosition, channel.begin() + outputPosition + length, 0.0f);
        }

        done += length;
        fill += length;
        samplesDone += length;
        for (auto& output : outputs)
            if (output.crossfading && samplesDone >= output.fadeStart + fadeLength)
                completeCrossfade(output);
        // The window's second half moves to the front and becomes the history of the next tick.
        // ticks is raised before the call, so that ticks * headSamples equals samplesDone inside
        // tick.
        if (fill == headSamples)
        {
            fill = 0;
            for (auto& window : headWindow)
                std::copy(window.begin() + headSamples, window.end(), window.begin());
            ++ticks;
            tick();
        }
    }
}

// Runs one step of the levels. At a period start a level clears its sums and takes in the current
// streams. At forwardStep it transforms the newest input, up to inverseStep it multiplies a share
// of the partitions, and at inverseStep it adds the result to the output rings. Spreading the
// products this way evens out the load of the long partitions.
void PartitionedConvolver::tick() noexcept
{
    // The streams that run this step (none switches on or off within it).
    std::array<int, numSlots * maxOutputs> runningStreams {};
    int numRunning = 0;
    for (int a = 0; a < numActiveOutputs; ++a)
    {
        const int o = activeOutputs[static_cast<size_t>(a)];
        const auto& output = outputs[static_cast<size_t>(o)];
        runningStreams[static_cast<size_t>(numRunning++)] = numSlots * o + output.current;
        if (output.crossfading)
            runningStreams[static_cast<size_t>(numRunning++)] = numSlots * o + output.incoming;
    }

    for (auto& levelPointer : levels)
    {
        auto& level = *levelPointer;
        const auto step = static_cast<int>(ticks % level.ticksPerPeriod);
        const std::int64_t periodStart = ticks - step;
        if (step == 0)
        {
            // A level takes on new streams at a period start alone, because one that came in later
            // would miss the partitions already multiplied.
            for (auto& running : level.running)
                running = 0;
            for (int r = 0; r < numRunning; ++r)
            {
                const auto s = static_cast<size_t>(runningStreams[static_cast<size_t>(r)]);
                level.running[s] = 1;
                for (int c = 0; c < 2; ++c)
                {
                    std::fill(level.sumRe[s][static_cast<size_t>(c)].begin(), level.sumRe[s][static_cast<size_t>(c)].end(), 0.0f);
                    std::fill(level.sumIm[s][static_cast<size_t>(c)].begin(), level.sumIm[s][static_cast<size_t>(c)].end(), 0.0f);
                }
            }
        }
        // Between these steps the level has nothing to do, and its results wait in the ring until
        // they are due.
        if (step < level.schedule.forwardStep || step > level.schedule.inverseStep)
            continue;
        // One forward transform serves the streams of the level. It must precede the products,
        // which begin on this same step with the newest spectrum.
        if (step == level.schedule.forwardStep)
            forwardTransform(level, periodStart);
        const int first = level.firstPartitionOfStep(step);
        const int end = level.firstPartitionOfStep(step + 1);
        for (int r = 0; r < numRunning; ++r)
        {
            const int s = runningStreams[static_cast<size_t>(r)];
            // A stream whose flag was lowered in mid-period waits here for the level's next period
            // start.
            if (! level.running[static_cast<size_t>(s)])
                continue;
            const auto& output = outputs[static_cast<size_t>(s / numSlots)];
            const auto& slot = *output.slots[static_cast<size_t>(s % numSlots)];
            // Limits the products to the spectra made since the reset and to the partitions the
            // response fills.
            int used = std::min(level.valid, slot.partitions[static_cast<size_t>(level.index)]);
            if (output.joinedAt > 0)
                used = std::min(used, partitionsAfterJoin(level, output));
            if (first < std::min(end, used))
            {
                const auto& re = slot.re[static_cast<size_t>(level.index)];
                const auto& im = slot.im[static_cast<size_t>(level.index)];
                auto& sumRe = level.sumRe[static_cast<size_t>(s)];
                auto& sumIm = level.sumIm[static_cast<size_t>(s)];
                const StreamSpectra spectra { { re[0].data(), im[0].data(), re[1].data(), im[1].data(), re[2].data(), im[2].data(),
                                                re[3].data(), im[3].data() },
                                              { sumRe[0].data(), sumIm[0].data(), sumRe[1].data(), sumIm[1].data() } };
                // The choice is made once per range, so outputs that have heard everything since
                // the reset skip the test for blocks that reach back across a join.
                if (output.joinedAt > 0)
                    for (int j = first; j < std::min(end, used); ++j)
                        multiplyAccumulate<true>(level, output, spectra, j);
                else
                    for (int j = first; j < std::min(end, used); ++j)
                        multiplyAccumulate<false>(level, output, spectra, j);
            }
            // Comes after the products, since the last share of partitions is multiplied on this
            // same step.
            if (step == level.schedule.inverseStep)
                inverseTransform(level, s, periodStart);
        }
    }
}

// How many of the level's newest spectra come from blocks that end after the output was
// switched on (the older ones hold only input it does not hear).
int PartitionedConvolver::partitionsAfterJoin(const Level& level, const Output& output) const noexcept
{
    if (output.joinedAt == 0)
        return level.partitions;
    const std::int64_t newestEnd = level.newestEnd * headSamples;
    if (newestEnd <= output.joinedAt)
        return 0;
    // Rounded up, so a block that contains the join is counted. With P 128, the newest block
    // ending at sample 1280 and a join at 1000, the result is (280 + 127) / 128 = 3, the blocks
    // ending at 1280, 1152 and 1024.
    return static_cast<int>(std::min<std::int64_t>(level.partitions, (newestEnd - output.joinedAt + level.partition - 1) / level.partition));
}

namespace
{
// The two inputs' spectra from their shared complex transform z (left real, right imaginary).
void unpackInputs(const float* zr, const float* zi, int size, int bins, float* leftRe, float* leftIm, float* rightRe,
                  float* rightIm) noexcept
{
    // For real inputs, Z[b] plus the conjugate of Z[size - b] is twice the left spectrum, and
    // their difference divided by i is twice the right one. The factor of two stays in, as the
    // response spectra are already halved. The mask makes bin 0 its own mirror.
    for (int b = 0; b < bins; ++b)
    {
        const int mirror = (size - b) & (size - 1);
        leftRe[b] = zr[b] + zr[mirror];
        leftIm[b] = zi[b] - zi[mirror];
        rightRe[b] = zi[b] + zi[mirror];
        rightIm[b] = zr[mirror] - zr[b];
    }
}
} // namespace

// The block of P samples that ended at the period start, with the one before it, both inputs
// in one complex transform; unpacked into the two inputs' spectra. Outputs switched on within
// those two blocks get the same transform without the input before that moment.
void PartitionedConvolver::forwardTransform(Level& level, std::int64_t periodStartTick) noexcept
{
    const int size = 2 * level.partition;
    // Negative in the first periods after a reset. The mask then leads to the end of the ring,
    // which is still zero, so the time before the start counts as silence.
    const std::int64_t start = periodStartTick * headSamples - size;
    for (int n = 0; n < size; ++n)
    {
        const auto index = static_cast<size_t>((start + n) & inputMask);
        level.timeRe[static_cast<size_t>(n)] = inputRing[0][index];
        level.timeIm[static_cast<size_t>(n)] = inputRing[1][index];
    }
    level.fft->forward(level.timeRe.data(), level.timeIm.data(), level.frequencyRe.data(), level.frequencyIm.data());

    // Spectra are kept in a ring of K entries, and the new one replaces the oldest, so no spectra
    // have to be moved.
    level.newest = level.newest + 1 == level.partitions ? 0 : level.newest + 1;
    level.valid = std::min(level.valid + 1, level.partitions);
    level.newestEnd = periodStartTick;
    const auto base = static_cast<size_t>(level.newest * level.bins);
    unpackInputs(level.frequencyRe.data(), level.frequencyIm.data(), size, level.bins, level.inputRe[0].data() + base,
                 level.inputIm[0].data() + base, level.inputRe[1].data() + base, level.inputIm[1].data() + base);

    const std::int64_t end = periodStartTick * headSamples;
    // Leaves early when no output joined after this block began, which is the usual case once
    // joins lie more than two partitions back. A join at 0 needs no spectra of its own, as the
    // input before it is zero.
    if (latestJoin <= std::max<std::int64_t>(0, start))
        return;
    for (int o = 0; o < getNumOutputs(); ++o)
    {
        const auto& output = outputs[static_cast<size_t>(o)];
        // A join at or after the end of the block needs nothing either: partitionsAfterJoin leaves
        // that block out.
        if (! output.active || output.joinedAt <= std::max<std::int64_t>(0, start) || output.joinedAt >= end)
            continue;
        const auto before = static_cast<size_t>(output.joinedAt - start);
        std::fill(level.timeRe.begin(), level.timeRe.begin() + static_cast<std::ptrdiff_t>(before), 0.0f);
        std::fill(level.timeIm.begin(), level.timeIm.begin() + static_cast<std::ptrdiff_t>(before), 0.0f);
        level.fft->forward(level.timeRe.data(), level.timeIm.data(), level.frequencyRe.data(), level.frequencyIm.data());
        // Blocks overlap by half, so at most two neighbouring ones contain a join, and the parity
        // of their period number tells them apart. With P 128 and a join at 1000 these end at 1024
        // and 1152, periods 8 and 9, which use entries 0 and 1.
        const auto parity = static_cast<size_t>((periodStartTick / level.ticksPerPeriod) & 1);
        auto& re = level.keptOutRe[static_cast<size_t>(o)][parity];
        auto& im = level.keptOutIm[static_cast<size_t>(o)][parity];
        unpackInputs(level.frequencyRe.data(), level.frequencyIm.data(), size, level.bins, re[0].data(), im[0].data(),
                     re[1].data(), im[1].data());
    }
}

template <bool mayReachBack>
void PartitionedConvolver::multiplyAccumulate(const Level& level, const Output& output, const StreamSpectra& stream,
                                              int partition) noexcept
{
    // Partition j meets the input spectrum made j periods ago, as its taps lie j * P samples
    // further into the response. One wrap is enough, because partition is less than K.
    int spectrum = level.newest - partition;
    if (spectrum < 0)
        spectrum += level.partitions;
    // The input spectra: shared, or this output's own for a block that reaches back across the
    // moment it was switched on.
    const auto inputBase = static_cast<size_t>(spectrum * level.bins);
    const float* inputLeftRe = level.inputRe[0].data() + inputBase;
    const float* inputLeftIm = level.inputIm[0].data() + inputBase;
    const float* inputRightRe = level.inputRe[1].data() + inputBase;
    const float* inputRightIm = level.inputIm[1].data() + inputBase;
    if (mayReachBack)
    {
        // When the block of 2P samples began before the join, the output's own spectra from
        // forwardTransform are used, found by the same parity of the block's period number. Older
        // blocks that hold no heard input were left out by partitionsAfterJoin.
        const std::int64_t blockEndTick = level.newestEnd - static_cast<std::int64_t>(partition) * level.ticksPerPeriod;
        if (output.joinedAt > blockEndTick * headSamples - 2 * level.partition)
        {
            const auto parity = static_cast<size_t>((blockEndTick / level.ticksPerPeriod) & 1);
            const auto outputIndex = static_cast<size_t>(&output - outputs.data());
            const auto& re = level.keptOutRe[outputIndex][parity];
            const auto& im = level.keptOutIm[outputIndex][parity];
            inputLeftRe = re[0].data();
            inputLeftIm = im[0].data();
            inputRightRe = re[1].data();
            inputRightIm = im[1].data();
        }
    }
    const auto responseBase = static_cast<size_t>(partition * level.bins);
    const auto* const response = stream.response;
    const SpectraProducts spectra {
        { inputLeftRe, inputLeftIm, inputRightRe, inputRightIm },
        { response[0] + responseBase, response[1] + responseBase, response[2] + responseBase, response[3] + responseBase,
          response[4] + responseBase, response[5] + responseBase, response[6] + responseBase, response[7] + responseBase },
        { stream.sum[0], stream.sum[1], stream.sum[2], stream.sum[3] }
    };
    const int bins = level.bins;
    int b = 0;
    // P + 1 leaves one bin over after the groups of four, which is the bin at P: 33 bins are 8
    // groups and a single.
    for (; b + 4 <= bins; b += 4)
        spectra.accumulate<Float4>(b);
    for (; b < bins; ++b)
        spectra.accumulate<float>(b);
}

// Both outputs' spectra in one complex inverse transform (left real, right imaginary); the
// second half of the result is the output block due one period after the transformed input
// (level 0: due at once).
void PartitionedConvolver::inverseTransform(Level& level, int stream, std::int64_t periodStartTick) noexcept
{
    const int size = 2 * level.partition;
    const int half = level.partition;
    const float* lr = level.sumRe[static_cast<size_t>(stream)][0].data();
    const float* li = level.sumIm[static_cast<size_t>(stream)][0].data();
    const float* rr = level.sumRe[static_cast<size_t>(stream)][1].data();
    const float* ri = level.sumIm[static_cast<size_t>(stream)][1].data();
    float* yr = level.frequencyRe.data();
    float* yi = level.frequencyIm.data();
    // Forms L + iR bin by bin. Both outputs are real signals, so the bins above P follow from the
    // conjugates at size - b in the second loop, and the inverse returns left in the real part and
    // right in the imaginary part.
    for (int b = 0; b <= half; ++b)
    {
        yr[b] = lr[b] - ri[b];
        yi[b] = li[b] + rr[b];
    }
    for (int b = half + 1; b < size; ++b)
    {
        const int m = size - b;
        yr[b] = lr[m] + ri[m];
        yi[b] = rr[m] - li[m];
    }
    level.fft->inverse(yr, yi, level.timeRe.data(), level.timeIm.data());

    // Level 1 has offset 256 and P 128, so a period starting at sample 128 is due at 256; its
    // inverse runs at step 3, sample 224, one tick ahead. At level 0 offset and P are equal, so
    // the block is due at the period start itself, which is the next sample to be played.
    const std::int64_t due = periodStartTick * headSamples + (level.offset - half);
    auto& ring = outputs[static_cast<size_t>(stream / numSlots)].ring[static_cast<size_t>(stream % numSlots)];
    for (int n = 0; n < half; ++n)
    {
        const auto index = static_cast<size_t>((due + n) & outputMask);
        // Added, not assigned, because the blocks of several levels overlap in the stream's ring.
        // The first half of the transform is dropped, as it contains the wrap-around.
        ring[0][index] += level.timeRe[static_cast<size_t>(half + n)];
        ring[1][index] += level.timeIm[static_cast<size_t>(half + n)];
    }
}
} // namespace corvane::dsp

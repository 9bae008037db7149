// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessorHarness.h"
#include "core/Parameters.h"

#include "common/BusLayoutChecks.h"
#include "common/EngineSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane
{
namespace
{
using testing::ProcessorHarness;

// Checks the processor from its gain formulas up to whole rendered signals. The first tests call
// the mix and engine-gain functions directly; the rest play signals through a ProcessorHarness and
// read the output or the trace of the latest block. Order matters in them: a parameter set before
// prepare is in force from the first sample, while one set afterwards glides or crossfades. The
// ramp lengths below hold at this sample rate only.
constexpr double rate = 48000.0;
constexpr int shortRampSamples = 960; // 20 ms at 48 kHz
constexpr int longRampSamples = 1440; // 30 ms at 48 kHz

TEST(MixLaw, KeepsBothSidesAtUnityInTheMiddle)
{
    struct Case
    {
        float mix, wet, dry;
    };
    // The rows fit wet = min(1, 2 * mix) and dry = min(1, 2 * (1 - mix)): at 0.25 the wet side is
    // at 0.5 with the dry side still full, and 0.75 mirrors that.
    const Case cases[] = { { 0.0f, 0.0f, 1.0f }, { 0.25f, 0.5f, 1.0f }, { 0.5f, 1.0f, 1.0f },
                           { 0.75f, 1.0f, 0.5f }, { 1.0f, 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mix);
        EXPECT_FLOAT_EQ(wetLaw(c.mix), c.wet);
        EXPECT_FLOAT_EQ(dryLaw(c.mix), c.dry);
    }
}

TEST(EngineGains, ExpressCrossfadeSwitchAndMixAsRampPairs)
{
    // Half-way through a Hall -> Plate change, reverb switching off, mix moving 0.25 -> 0.75.
    SubBlockRampValues r;
    // The suffixes 0 and 1 stand for the value at the start and at the end of one sub-block.
    r.on0 = 1.0f, r.on1 = 0.5f;
    r.mix0 = 0.25f, r.mix1 = 0.75f;
    r.plate0 = 0.5f, r.plate1 = 0.75f;
    r.hall0 = 0.5f, r.hall1 = 0.25f;
    const auto g = computeEngineGains(r);

    // Spring has no weight of its own in the ramp values. Here 1 - 0.5 - 0.5 and 1 - 0.75 - 0.25
    // both leave it nothing.
    EXPECT_FLOAT_EQ(g.springInput.start, 0.0f);
    EXPECT_FLOAT_EQ(g.springWet.end, 0.0f);
    EXPECT_FLOAT_EQ(g.plateInput.start, 0.5f);
    // An engine's input is scaled by its weight and by the on switch: 0.75 * 0.5 = 0.375.
    EXPECT_FLOAT_EQ(g.plateInput.end, 0.375f);
    EXPECT_FLOAT_EQ(g.plateWet.start, 0.5f * 0.5f);
    // The wet gain is the weight times the wet law and leaves out the on switch, which is at 0.5
    // here. Switching off therefore closes the inputs while sound already in an engine can ring
    // out.
    EXPECT_FLOAT_EQ(g.plateWet.end, 0.75f * 1.0f);
    EXPECT_FLOAT_EQ(g.hallWet.start, 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(g.hallWet.end, 0.25f);
    EXPECT_FLOAT_EQ(g.roomInput.end, 0.0f);
    EXPECT_FLOAT_EQ(g.dry.start, 1.0f);
    // With the reverb half off, the dry gain is half-way between unity and the mix law.
    EXPECT_FLOAT_EQ(g.dry.end, 1.0f + 0.5f * (0.5f - 1.0f));

    // Spring weight is what the others leave, never negative.
    SubBlockRampValues overlap;
    overlap.on0 = overlap.on1 = 1.0f;
    overlap.mix0 = overlap.mix1 = 1.0f;
    // The weights add up to 1.4 at the start, so the remainder of -0.4 is held at 0. At the end
    // only the room's 0.25 is set, which leaves 0.75 for the spring.
    overlap.plate0 = 0.8f, overlap.hall0 = 0.6f;
    overlap.room1 = 0.25f;
    const auto o = computeEngineGains(overlap);
    EXPECT_FLOAT_EQ(o.springInput.start, 0.0f);
    EXPECT_FLOAT_EQ(o.springInput.end, 0.75f);
}

// GoogleTest builds a new fixture for each test, so no test inherits another's processor state.
struct ProcessorFixture : ::testing::Test
{
    ProcessorHarness host;

    // With the reverb switched off from the start no engine ever hears the input, so the
    // output is exactly the dry path.
    void prepareDryOnly()
    {
        host.set(ids::reverbOn, 0.0f);
        // Reverb and bypass are linked switches, and bypass would return the input without the
        // output gain, so it is set to off explicitly.
        host.set(ids::masterBypass, 0.0f);
        host.prepare(rate);
    }
};

TEST_F(ProcessorFixture, OutputGainScalesTheDryPathByItsDecibels)
{
    for (float gainDb : { -12.0f, 0.0f, 12.0f })
    {
        SCOPED_TRACE(gainDb);
        // A new processor for each gain lets the gain be set before prepare. On a prepared one,
        // the first 30 ms would be a glide.
        ProcessorHarness h;
        h.set(ids::reverbOn, 0.0f);
        h.set(ids::masterBypass, 0.0f);
        h.set(ids::outputGain, gainDb);
        h.prepare(rate);
        const auto out = h.run(h.constant(256, 0.25f), 64);
        for (const auto& channel : out)
            for (float y : channel)
                ASSERT_NEAR(y, 0.25f * std::pow(10.0f, gainDb / 20.0f), 1e-6f);
    }
}

TEST_F(ProcessorFixture, OutputGainGlidesOverThirtyMilliseconds)
{
    prepareDryOnly();
    // Set after prepare, so the gain starts at unity and has to travel to 12 dB, a factor of about
    // 3.98.
    host.set(ids::outputGain, 12.0f);
    const auto out = host.run(host.constant(2 * longRampSamples, 1.0f), 512);
    const float target = std::pow(10.0f, 12.0f / 20.0f);
    // The first sample already includes one step of the linear ramp, so sample n has taken n + 1
    // steps. Half-way is therefore index 719 and the target is reached at index 1439.
    EXPECT_NEAR(out[0][0], 1.0f + (target - 1.0f) / longRampSamples, 1e-5f);
    EXPECT_NEAR(out[0][longRampSamples / 2 - 1], 1.0f + 0.5f * (target - 1.0f), 1e-4f);
    EXPECT_NEAR(out[0][longRampSamples - 1], target, 1e-5f);
    EXPECT_FLOAT_EQ(out[1].back(), target);
}

TEST_F(ProcessorFixture, BypassReturnsTheExactInputAfterTwentyMilliseconds)
{
    host.set(ids::reverbMix, 100.0f);
    host.set(ids::outputGain, -6.0f);
    host.prepare(rate);
    // Fills the engines with 100 ms of signal first, so that bypass has a sounding reverb and a -6
    // dB gain to remove.
    host.run(host.constant(4800, 0.5f), 480);

    host.set(ids::masterBypass, 1.0f);
    std::vector<std::vector<float>> input(2, std::vector<float>(4 * shortRampSamples));
    juce::Random random(7);
    for (auto& channel : input)
        for (auto& x : channel)
            x = random.nextFloat() * 2.0f - 1.0f;
    // Both bad samples lie well past the crossfade, in the stretch where the output is compared
    // exactly. They must come out as 0 even in bypass.
    input[0][2 * shortRampSamples] = std::numeric_limits<float>::quiet_NaN();
    input[1][2 * shortRampSamples + 5] = std::numeric_limits<float>::infinity();

    // Blocks of 100 don't divide the 960-sample fade, so it ends inside a block.
    const auto out = host.run(input, 100);
    // Half-way through the fade the output must still differ, which rules out an abrupt switch.
    EXPECT_NE(out[0][shortRampSamples / 2], input[0][shortRampSamples / 2]);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = shortRampSamples; i < input[ch].size(); ++i)
        {
            const float expected = std::isfinite(input[ch][i]) ? input[ch][i] : 0.0f;
            // Exact equality: once the fade is over, the input has to come through without even a
            // rounding error.
            ASSERT_EQ(out[ch][i], expected) << "channel " << ch << " sample " << i;
        }
}

TEST_F(ProcessorFixture, NonFiniteInputNeverReachesTheOutput)
{
    host.set(ids::reverbType, 0.0f);
    host.set(ids::reverbMix, 50.0f);
    host.prepare(rate);
    auto input = host.constant(4096, 0.1f);
    // Puts NaN in the left channel and negative infinity in the right on every 97th sample, so
    // each block of 333 holds several.
    for (size_t i = 0; i < input[0].size(); i += 97)
    {
        input[0][i] = std::numeric_limits<float>::quiet_NaN();
        input[1][i] = -std::numeric_limits<float>::infinity();
    }
    const auto out = host.run(input, 333);
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_TRUE(std::isfinite(y));
    // A finite output alone could hide a wrong replacement value. At sample 97 the result must be
    // exactly 0, not the surrounding 0.1.
    EXPECT_EQ(out[0][97], 0.0f);
}

TEST_F(ProcessorFixture, HostBlockOfHundredSamplesRunsAsThreeFullSubBlocksAndOneOfFour)
{
    host.set(ids::reverbType, 0.0f);
    host.set(ids::reverbMix, 30.0f);
    host.prepare(rate);
    // Changed after prepare, so the block below catches the mix at the start of its ramp from 0.3
    // to 1.
    host.set(ids::reverbMix, 100.0f);
    host.run(host.constant(100, 0.0f), 100);

    const auto& trace = host.processor.getLastBlockTrace();
    // 100 = 3 * 32 + 4.
    EXPECT_EQ(trace.numSubBlocks, 4);
    EXPECT_EQ(trace.lastSubBlockSize, 4);

    // The mix ramp moves 0.7 over 1440 samples; the last sub-block spans samples 96 ... 100.
    const float mixBefore = 0.3f + 0.7f * 96.0f / longRampSamples;
    const float mixAfter = 0.3f + 0.7f * 100.0f / longRampSamples;
    // With the mix still below one half, the wet gain is twice the mix: about 0.693 at sample 96
    // and 0.697 at sample 100. For the same reason the dry gain is still 1.
    EXPECT_NEAR(trace.lastGains.springWet.start, 2.0f * mixBefore, 1e-5f);
    EXPECT_NEAR(trace.lastGains.springWet.end, 2.0f * mixAfter, 1e-5f);
    EXPECT_FLOAT_EQ(trace.lastGains.dry.end, 1.0f);
    EXPECT_FLOAT_EQ(trace.lastGains.springInput.end, 1.0f);
}

TEST_F(ProcessorFixture, TypeChangeCrossfadesTheEngineWeightsOverTwentyMilliseconds)
{
    host.set(ids::reverbType, 2.0f);
    // At this mix the wet law gives 1, so the wet gains read below are the engine weights
    // themselves.
    host.set(ids::reverbMix, 50.0f);
    host.prepare(rate);
    host.set(ids::reverbType, 1.0f);
    host.run(host.constant(shortRampSamples / 2, 0.0f), shortRampSamples / 2);
    const auto& halfWay = host.processor.getLastBlockTrace().lastGains;
    EXPECT_NEAR(halfWay.plateWet.end, 0.5f, 1e-5f);
    EXPECT_NEAR(halfWay.hallWet.end, 0.5f, 1e-5f);
    // Going from hall to plate must not pass through the spring, whose weight is 1 - 0.5 - 0.5 = 0
    // at this point.
    EXPECT_NEAR(halfWay.springWet.end, 0.0f, 1e-6f);

    // The second half runs in blocks of 32 where the first was a single block of 480: the fade
    // counts samples, not blocks.
    host.run(host.constant(shortRampSamples / 2, 0.0f), 32);
    const auto& done = host.processor.getLastBlockTrace().lastGains;
    EXPECT_FLOAT_EQ(done.plateInput.end, 1.0f);
    EXPECT_FLOAT_EQ(done.hallInput.end, 0.0f);
}

// The processor works its engines' settings out again only when a parameter moved. Each row
// plays two equal processors for a while with nothing moving, then moves one parameter in
// the second: from the next block on its output must differ from its twin's.
TEST(ParameterChanges, EachParameterMovedAloneAfterSteadyBlocksReachesTheAudio)
{
    struct Case
    {
        const char* id;
        float type; // the reverb type that hears the parameter
        float value;
    };
    const Case cases[] = {
        { ids::reverbOn, 1.0f, 0.0f },        { ids::reverbDwell, 1.0f, 9.0f },      { ids::reverbDecay, 1.0f, 5.0f },
        { ids::reverbTone, 1.0f, 1.0f },      { ids::reverbMix, 1.0f, 80.0f },       { ids::reverbDrip, 0.0f, 1.0f },
        { ids::reverbType, 1.0f, 2.0f },      { ids::roomDecay, 3.0f, 1.0f },        { ids::roomSize, 3.0f, 9.0f },
        { ids::platePreDelay, 1.0f, 150.0f }, { ids::hallDecay, 2.0f, 9.0f },        { ids::springLowCut, 0.0f, 800.0f },
        { ids::plateLowCut, 1.0f, 800.0f },   { ids::hallLowCut, 2.0f, 800.0f },     { ids::roomLowCut, 3.0f, 800.0f },
        { ids::reverbHighCut, 1.0f, 2000.0f }, { ids::reverbDensity, 1.0f, 1.0f },   { ids::springPreDelay, 0.0f, 150.0f },
        { ids::reverbDuck, 1.0f, -40.0f },    { ids::reverbMod, 2.0f, 100.0f },      { ids::reverbModSpeed, 1.0f, 100.0f },
        { ids::reverbWidth, 1.0f, 0.0f },     { ids::outputGain, 1.0f, -6.0f },      { ids::masterBypass, 1.0f, 1.0f },
    };
    // 64 steady blocks are 2048 samples. The 640 later ones are 20480 samples, about 427 ms, which
    // leaves time for a change of pre-delay to 150 ms to be heard.
    constexpr int blockSize = 32, steadyBlocks = 64, laterBlocks = 640;
    const auto noise = testing::noiseBurst((steadyBlocks + laterBlocks) * blockSize, (steadyBlocks + laterBlocks) * blockSize, 0.3f, 5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        ProcessorHarness steady, moved;
        for (auto* h : { &steady, &moved })
        {
            h->set(ids::reverbType, c.type);
            h->set(ids::reverbMix, 50.0f);
            // The room's decay is shaped on another thread unless rendering offline.
            h->processor.setNonRealtime(true);
            h->prepare(rate, blockSize);
        }
        // Cuts a range of blocks out of the shared noise as two channels: part(64, 640) covers
        // samples 2048 up to 22528.
        auto part = [&noise](int fromBlock, int numBlocks) {
            const auto from = static_cast<size_t>(fromBlock * blockSize), to = static_cast<size_t>((fromBlock + numBlocks) * blockSize);
            return std::vector<std::vector<float>> { { noise.left.begin() + (long) from, noise.left.begin() + (long) to },
                                                     { noise.right.begin() + (long) from, noise.right.begin() + (long) to } };
        };
        // The twins must match exactly before the change. Otherwise a later difference could not
        // be put down to the parameter.
        ASSERT_EQ(steady.run(part(0, steadyBlocks), blockSize), moved.run(part(0, steadyBlocks), blockSize));
        // A row whose value equals the default would change nothing and make the comparison below
        // meaningless.
        ASSERT_NE(moved.get(c.id), c.value) << "the row must move the parameter";
        moved.set(c.id, c.value);
        // Both continue from where the steady part ended, and a single differing sample is enough.
        EXPECT_NE(steady.run(part(steadyBlocks, laterBlocks), blockSize), moved.run(part(steadyBlocks, laterBlocks), blockSize));
    }
}

// Feeds a steady level until the ducking detector has settled and reads the published amount.
float settledDuckAmount(float thresholdDb, float levelDb, int numChannels = 2)
{
    ProcessorHarness h(numChannels);
    h.set(ids::reverbDuck, thresholdDb);
    h.prepare(rate);
    // 9600 samples are 200 ms. The level is converted to an amplitude, so -6 dB feeds about 0.5.
    h.run(h.constant(9600, std::pow(10.0f, levelDb / 20.0f)), 256);
    return h.processor.getReverbDuckAmount();
}

TEST(Ducking, StartsAtTheThresholdAndIsFullTwentyDecibelsAbove)
{
    struct Case
    {
        float thresholdDb, levelDb, amount;
    };
    // The amount is the level's excess over the threshold divided by 20 dB and held between 0 and
    // 1: -30 over -40 gives 10 / 20 = 0.5, and -15 over -20 gives 0.25. In the last two rows the
    // level stays under the threshold, so nothing ducks.
    const Case cases[] = {
        { -40.0f, -50.0f, 0.0f }, { -40.0f, -40.0f, 0.0f }, { -40.0f, -30.0f, 0.5f }, { -40.0f, -20.0f, 1.0f },
        { -40.0f, -6.0f, 1.0f },  { -20.0f, -15.0f, 0.25f }, { -0.1f, -6.0f, 0.0f },  { 0.0f, -6.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.thresholdDb) + " dB threshold, " + juce::String(c.levelDb) + " dB level");
        EXPECT_NEAR(settledDuckAmount(c.thresholdDb, c.levelDb), c.amount, 2e-3f);
    }
}

TEST(Ducking, MonoLayoutNeverDucksAndStaysOnTheSimplePath)
{
    // The same threshold and level give an amount of 1 in stereo.
    EXPECT_EQ(settledDuckAmount(-40.0f, -6.0f, 1), 0.0f);

    ProcessorHarness mono(1);
    mono.set(ids::reverbDuck, -40.0f);
    // Width and ducking are both set far from neutral, so the simple path here can only come from
    // the mono layout.
    mono.set(ids::reverbWidth, 200.0f);
    mono.prepare(rate);
    mono.run(mono.constant(512, 0.5f), 64);
    EXPECT_FALSE(mono.processor.getLastBlockTrace().lastSubBlockTookWidePath);
}

TEST(Ducking, EnvelopeReleasesBackToTheSimplePathAfterTheInputStops)
{
    ProcessorHarness h;
    h.set(ids::reverbDuck, -40.0f);
    h.prepare(rate);
    // 0.5 is about -6 dB, far above the -40 dB threshold, so ducking is fully engaged.
    h.run(h.constant(4800, 0.5f), 256);
    EXPECT_TRUE(h.processor.getLastBlockTrace().lastSubBlockTookWidePath);

    // Both the threshold and the detector have to come to rest. The silence that follows gives
    // them 4800 samples, 100 ms.
    h.set(ids::reverbDuck, 0.0f);
    h.run(h.constant(4800, 0.0f), 256);
    EXPECT_FALSE(h.processor.getLastBlockTrace().lastSubBlockTookWidePath);
}

TEST(Ducking, UntouchedWidthAndDuckingNeverLeaveTheSimplePath)
{
    ProcessorHarness h;
    h.prepare(rate);
    // 0.9 is about -0.9 dB, loud enough to duck at nearly any threshold below 0 dB. The defaults
    // must still give exactly 0.
    h.run(h.constant(4800, 0.9f), 256);
    EXPECT_FALSE(h.processor.getLastBlockTrace().lastSubBlockTookWidePath);
    EXPECT_EQ(h.processor.getReverbDuckAmount(), 0.0f);
}

TEST(LinkedToggles, SwitchingOneOfReverbAndBypassMovesTheOther)
{
    struct Case
    {
        const char* touched;
        float newValue;
        float expectedReverbOn, expectedBypass;
    };
    const Case cases[] = {
        { ids::reverbOn, 0.0f, 0.0f, 1.0f },
        { ids::masterBypass, 1.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.touched);
        ProcessorHarness h;
        h.set(c.touched, c.newValue);
        // The partner is moved by an asynchronous update. This runs a pending one at once, so the
        // test needs no message loop.
        h.processor.handleUpdateNowIfNeeded();
        EXPECT_EQ(h.get(ids::reverbOn), c.expectedReverbOn);
        EXPECT_EQ(h.get(ids::masterBypass), c.expectedBypass);

        // And back again from the other side.
        const char* other = juce::String(c.touched) == ids::reverbOn ? ids::masterBypass : ids::reverbOn;
        // Reverb returns by going to 1 and bypass by going to 0, hence the choice of value.
        h.set(other, juce::String(other) == ids::reverbOn ? 1.0f : 0.0f);
        h.processor.handleUpdateNowIfNeeded();
        EXPECT_EQ(h.get(ids::reverbOn), 1.0f);
        EXPECT_EQ(h.get(ids::masterBypass), 0.0f);
    }
}

TEST(LinkedToggles, ReverbOffEngagesBypassInTheAudio)
{
    ProcessorHarness h;
    h.set(ids::outputGain, 6.0f);
    h.prepare(rate);
    h.set(ids::reverbOn, 0.0f);
    // Delivers the linked bypass before any audio runs, so its fade starts with the first block
    // and is over long before the last sample.
    h.processor.handleUpdateNowIfNeeded();
    const auto out = h.run(h.constant(2 * longRampSamples, 0.25f), 512);
    // Bypass wins over the output gain once its 20 ms crossfade is over.
    EXPECT_EQ(out[0].back(), 0.25f);
    // With the 6 dB gain applied, the result would be about 0.5.
    EXPECT_EQ(out[1].back(), 0.25f);
}

TEST(Prepare, SnapsTargetsSoPlaybackStartsWithoutGlides)
{
    ProcessorHarness h;
    h.set(ids::reverbOn, 0.0f);
    h.set(ids::outputGain, -12.0f);
    h.prepare(rate);
    const auto out = h.run(h.constant(8, 1.0f), 8);
    // The very first sample is already at about 0.25. A glide would have started near 1.
    EXPECT_NEAR(out[0][0], std::pow(10.0f, -12.0f / 20.0f), 1e-6f);
}

TEST(Prepare, UnusableSampleRatePassesAudioThroughUntouched)
{
    // Zero, negative and NaN are separate cases because a plain comparison such as rate <= 0 is
    // false for NaN.
    for (double badRate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        ProcessorHarness h;
        h.set(ids::outputGain, 12.0f);
        h.prepare(badRate);
        // The 12 dB gain would turn 0.5 into about 2, so an unchanged sample shows that no
        // processing took place.
        const auto out = h.run(h.constant(64, 0.5f), 64);
        EXPECT_EQ(out[0][10], 0.5f);
    }
}

TEST(Reporting, TailLatencyAndBusesAreWhatHostsExpect)
{
    ProcessorHarness h;
    // Hosts use the tail to decide how long to keep rendering after the input ends, and the
    // latency to line tracks up.
    EXPECT_EQ(h.processor.getTailLengthSeconds(), 12.0);
    EXPECT_EQ(h.processor.getLatencySamples(), 0);
    EXPECT_EQ(h.processor.getName(), "Corvane Reverb");
    // The very same parameter object, so the host's bypass control and the plug-in's own can't
    // disagree.
    EXPECT_EQ(h.processor.getBypassParameter(), h.processor.getParameterState().getParameter(ids::masterBypass));

    corvane::testing::expectOnlyMatchingMonoOrStereoLayouts(h.processor);
}

TEST(SiblingSlots, ResolveToTheirFixedFallbacks)
{
    ProcessorHarness h;
    struct Case
    {
        const char* id;
        float value;
    };
    // These ids are answered with constants, so code asking for them gets a usable value without a
    // check of its own.
    const Case cases[] = { { "tremoloCrossover", 900.0f }, { "rotaryCrossover", 800.0f }, { "modHighCut", 20000.0f },
                           { "filterFreq", 130.0f },       { "delayDuck", 0.0f },        { "modRate", 1.0f } };
    for (const auto& c : cases)
    {
        const auto* slot = h.processor.getValueSlot(c.id);
        // Stops before the load on the next line would go through a null pointer.
        ASSERT_NE(slot, nullptr) << c.id;
        EXPECT_EQ(slot->load(), c.value) << c.id;
    }
    h.set(ids::reverbWidth, 150.0f);
    // A slot for one of the processor's own parameters follows its current value, unlike the
    // constants above.
    EXPECT_EQ(h.processor.getValueSlot(ids::reverbWidth)->load(), 150.0f);
}
} // namespace
} // namespace corvane

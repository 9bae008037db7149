// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-render run as a user runs it: the built program as a child process, with files in
// a temporary folder, checked by reading back what it wrote.

#include "CorvaneBuildPaths.h"
#include "RenderToolPath.h"
#include "common/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Generous limit for one run; a run takes a fraction of a second.
constexpr int runTimeoutMilliseconds = 60000;

// The automatic tail stops below this level.
constexpr float quietLevel = 3.1622777e-5f; // -90 dBFS

// Starts as a failed run: exitCode stays -1 when the child process cannot start or does not end in
// time, so a test expecting 0, 1 or 2 fails in those cases too.
struct RunResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// A decoded file. The samples are held as floats whatever the file stores, so bitsPerSample and
// isFloat keep the stored format for the tests that check it.
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// Chooses the encoder in writeAudio and, in the round trip, the file extension that has to go with
// it.
enum class FileType
{
    wav,
    aiff,
    flac
};

// Base of the tests here. GoogleTest builds a new fixture object for each test, so files never
// carry over from one to the next. The usual path is writeInput, run, then readAudio on the input
// and the output, with identicalSamples or a tolerance to compare them.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A folder of its own, also when CTest runs several tests at once.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("corvane-render-" + juce::Uuid().toString());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(folder.createDirectory().wasOk());
        // The home folder lies inside the test's own folder, so TearDown removes it along with
        // everything else.
        corvane::testing::useHomeFolder(file("home"));
    }

    // Runs after failed assertions as well, so no files remain to look at. That is why the checks
    // print the tool's output with their messages.
    void TearDown() override { folder.deleteRecursively(); }

    // Only builds a path. Nothing is created and the file need not exist, so this serves for
    // outputs and for deliberately missing files alike.
    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }

    // Runs the tool on one of the build's own bundles.
    static RunResult run(const juce::StringArray& arguments, const char* bundle = CORVANE_VST3_BUNDLE_PATH)
    {
        // The plug-in bundle goes in front of the caller's arguments, so tests list only what they
        // vary. Each array element is one argument, which lets paths and preset names contain
        // spaces.
        juce::StringArray command { CORVANE_RENDER_TOOL_PATH, "--plugin", bundle };
        command.addArray(arguments);

        juce::ChildProcess process;
        RunResult result;
        // Capturing stderr along with stdout lets the error tests find the message in the same
        // string as normal output.
        if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;
        // Reading comes before waiting: a child that fills the pipe would block until someone
        // empties it, and waiting first could then never see it end.
        result.output = process.readAllProcessOutput();
        // The exit code means something only once the process has ended. After a timeout it keeps
        // its initial -1.
        if (process.waitForProcessToFinish(runTimeoutMilliseconds))
            result.exitCode = static_cast<int>(process.getExitCode());
        return result;
    }

    // A short deterministic signal: decaying noise bursts, different in each channel. With
    // fullFloatPrecision the samples use every mantissa bit, else they sit on the 24-bit grid.
    static juce::AudioBuffer<float> testSignal(int numChannels, int numSamples, bool fullFloatPrecision)
    {
        // The seed is fixed and the generator is local, so equal arguments give equal samples on
        // every call. One generator runs on through the channels, which is what makes them differ.
        juce::Random random(1234);
        juce::AudioBuffer<float> signal(numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                // The envelope restarts every 4000 samples and falls from 1 to about e^-8, or
                // 0.0003. A quarter second at 48 kHz is 12000 samples, so three bursts.
                const float envelope = std::exp(-8.0f * static_cast<float>(i % 4000) / 4000.0f);
                // nextFloat gives values from 0 up to but not including 1, so x stays within -0.5
                // to 0.5 and integer formats have headroom.
                float x = 0.5f * envelope * (2.0f * random.nextFloat() - 1.0f);
                // 8388608 is 2^23, the number of 24-bit steps per unit. For example 0.1 is
                // 838860.8 steps and becomes 838861 / 8388608. Without this, a 24-bit file would
                // round the samples itself and no longer hold the generated signal exactly.
                if (!fullFloatPrecision)
                    x = std::round(x * 8388608.0f) / 8388608.0f;
                signal.setSample(ch, i, x);
            }
        return signal;
    }

    // Returns void because the ASSERT macros need that. A failed one leaves only this function:
    // the failure is recorded, but the calling test carries on.
    static void writeAudio(const juce::File& target, const juce::AudioBuffer<float>& samples, double sampleRate, FileType type, int bits)
    {
        std::unique_ptr<juce::AudioFormat> format;
        switch (type)
        {
            case FileType::wav: format = std::make_unique<juce::WavAudioFormat>(); break;
            case FileType::aiff: format = std::make_unique<juce::AiffAudioFormat>(); break;
            case FileType::flac: format = std::make_unique<juce::FlacAudioFormat>(); break;
        }
        // The stream stays in a unique_ptr until a writer exists, so every early return on a
        // failed assertion still closes and frees it.
        auto stream = std::make_unique<juce::FileOutputStream>(target);
        ASSERT_TRUE(stream->openedOk());
        // With 32 bits JUCE's WAV writer stores floating-point samples, which the tests asking for
        // a 32-bit input depend on. A null result means that the format refused this combination
        // of rate, channels and depth.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(samples.getNumChannels()), bits, {}, 0));
        ASSERT_NE(writer, nullptr);
        // A writer that was created owns the stream and deletes it. Without the release both
        // owners would delete it, and releasing before the null check would leak it on failure.
        stream.release();
        // The writer is destroyed on return, which completes the header and closes the file, so
        // the tool can read it as soon as this function is done.
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples()));
    }

    // Empty when the file is missing or cannot be decoded. Callers check has_value() with a fatal
    // assertion before they dereference the result.
    static std::optional<Audio> readAudio(const juce::File& source)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // JUCE offers the file to the formats that accept its extension, so a test file's name has
        // to match its contents.
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(source));
        if (reader == nullptr)
            return std::nullopt;
        Audio audio;
        audio.sampleRate = reader->sampleRate;
        audio.bitsPerSample = static_cast<int>(reader->bitsPerSample);
        audio.isFloat = reader->usesFloatingPointData;
        // The buffer takes the file's own channel count and length, so the comparisons see what
        // was stored, not a size the test assumed.
        audio.samples.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
        reader->read(&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
        return audio;
    }

    // Whether a and b agree bit for bit in their first numSamples samples.
    static bool identicalSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
    {
        // Longer buffers are fine, since only the first numSamples count. A buffer that is too
        // short is a mismatch, and rejecting it here keeps memcmp from reading past its end.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() < numSamples || b.getNumSamples() < numSamples)
            return false;
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here although ==
        // calls them equal.
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * static_cast<size_t>(numSamples)) != 0)
                return false;
        return true;
    }

    // Writes a quarter second of the test signal: 11025 samples at 44.1 kHz, 12000 at 48 kHz,
    // 24000 at 96 kHz. Only a 32-bit file gets full-precision samples; other depths get values on
    // the 24-bit grid, so a 24-bit file loses nothing.
    juce::File writeInput(const juce::String& name, int numChannels, double sampleRate, FileType type = FileType::wav, int bits = 24)
    {
        const auto input = file(name);
        writeAudio(input, testSignal(numChannels, static_cast<int>(0.25 * sampleRate), bits == 32), sampleRate, type, bits);
        return input;
    }

    // Set in SetUp before anything calls file(), and deleted with its contents in TearDown.
    juce::File folder;
};

//==============================================================================
struct RoundTripCase
{
    // Becomes part of the GoogleTest name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    FileType type;
    double sampleRate;
    int numChannels;
    int inputBits;
    // Adds --float to the run. The output is then expected as 32-bit float, otherwise as 24-bit
    // integer.
    bool floatOutput;
};

// Test listings name the case instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the folder and process helpers with GoogleTest's parameter, so each TEST_P below runs once
// per RoundTripCase.
class RenderRoundTrip : public RenderTool, public ::testing::WithParamInterface<RoundTripCase>
{
};

// With the mix at 0 the plug-in passes its input unchanged, so the file must come back
// sample for sample, at its own rate and channel count, in the depth asked for.
TEST_P(RenderRoundTrip, DryRenderReturnsTheInputAtItsRateAndChannelCount)
{
    const auto& c = GetParam();
    // The extension follows the type because the input is also read back by readAudio, which
    // depends on it.
    const auto extension = c.type == FileType::wav ? ".wav" : c.type == FileType::aiff ? ".aiff" : ".flac";
    const auto input = writeInput(juce::String("in") + extension, c.numChannels, c.sampleRate, c.type, c.inputBits);
    const auto output = file("out.wav");

    juce::StringArray arguments { "--set", "reverbMix=0", "--tail", "0", input.getFullPathName(), output.getFullPathName() };
    // Here the option comes after both file names, while other tests put it before them, so both
    // orders are exercised.
    if (c.floatOutput)
        arguments.add("--float");
    const auto result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // The reference is the input file read back, not the generated buffer, so both sides have gone
    // through the same decoding.
    const auto in = readAudio(input);
    const auto out = readAudio(output);
    // Fatal, because the checks below dereference both optionals.
    ASSERT_TRUE(in.has_value() && out.has_value());
    EXPECT_EQ(out->sampleRate, c.sampleRate);
    EXPECT_EQ(out->samples.getNumChannels(), c.numChannels);
    EXPECT_EQ(out->samples.getNumSamples(), in->samples.getNumSamples());
    // The output depth depends on --float alone, not on the input: the AIFF case goes in with 24
    // bits and comes out as 32-bit float.
    EXPECT_EQ(out->bitsPerSample, c.floatOutput ? 32 : 24);
    EXPECT_EQ(out->isFloat, c.floatOutput);
    EXPECT_TRUE(identicalSamples(in->samples, out->samples, in->samples.getNumSamples()));
    EXPECT_TRUE(result.output.contains("out.wav: ")) << result.output;
}

// With the plug-in's own settings the output keeps the format and adds a tail of at most
// the plug-in's 12 s.
TEST_P(RenderRoundTrip, DefaultRenderKeepsTheFormatAndStaysFinite)
{
    const auto& c = GetParam();
    // Only the case's rate and channel count matter in this test. The input is a 24-bit WAV and
    // the output is float in every case.
    const auto input = writeInput("in.wav", c.numChannels, c.sampleRate);
    const auto output = file("out.wav");

    const auto result = run({ "--float", input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const auto out = readAudio(output);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->sampleRate, c.sampleRate);
    EXPECT_EQ(out->samples.getNumChannels(), c.numChannels);
    // Repeats the length formula of writeInput and has to change with it. At 44.1 kHz the output
    // may have from 11025 to 11025 + 529200 = 540225 samples.
    const int inputLength = static_cast<int>(0.25 * c.sampleRate);
    EXPECT_GE(out->samples.getNumSamples(), inputLength);
    EXPECT_LE(out->samples.getNumSamples(), inputLength + static_cast<int>(12.0 * c.sampleRate));
    for (int ch = 0; ch < out->samples.getNumChannels(); ++ch)
        for (int i = 0; i < out->samples.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(out->samples.getSample(ch, i))) << "channel " << ch << " sample " << i;
}

// A case with a 32-bit input needs floatOutput set: its samples use the full float precision,
// which a 24-bit output would round, and the bit-for-bit comparison would fail.
INSTANTIATE_TEST_SUITE_P(Formats, RenderRoundTrip,
                         ::testing::Values(RoundTripCase { "stereo_44k1_wav", FileType::wav, 44100.0, 2, 24, false },
                                           RoundTripCase { "mono_44k1_aiff", FileType::aiff, 44100.0, 1, 24, true },
                                           RoundTripCase { "stereo_96k_flac", FileType::flac, 96000.0, 2, 24, false },
                                           RoundTripCase { "mono_96k_float_wav", FileType::wav, 96000.0, 1, 32, true }),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

//==============================================================================
TEST_F(RenderTool, BypassReturnsTheInputBitForBitWithoutATail)
{
    for (const int numChannels : { 1, 2 })
    {
        SCOPED_TRACE(numChannels == 1 ? "mono" : "stereo");
        const auto input = writeInput("float-in.wav", numChannels, 48000.0, FileType::wav, 32);
        const auto output = file("bypassed.wav");

        // No --tail is given, so the length check also covers what the tool adds of its own
        // accord. --float is needed because the 32-bit input would not survive a 24-bit output
        // unchanged.
        const auto result = run({ "--set", "masterBypass=1", "--float", input.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ(result.exitCode, 0) << result.output;

        const auto in = readAudio(input);
        const auto out = readAudio(output);
        ASSERT_TRUE(in.has_value() && out.has_value());
        EXPECT_EQ(out->samples.getNumSamples(), in->samples.getNumSamples());
        EXPECT_TRUE(identicalSamples(in->samples, out->samples, in->samples.getNumSamples()));
    }
}

TEST_F(RenderTool, RendersAreIdenticalOnEveryRun)
{
    const auto input = writeInput("in.wav", 2, 48000.0);
    for (const char* type : { "Spring", "Plate", "Hall", "Room" })
    {
        SCOPED_TRACE(type);
        // At 100 % mix the reverb is all that is heard, so a difference between runs cannot hide
        // under the dry signal. The fixed tail keeps the length the same for each type.
        const juce::StringArray settings { "--set", juce::String("reverbType=") + type, "--set", "reverbMix=100", "--tail", "1" };
        juce::StringArray first(settings), second(settings);
        first.addArray({ input.getFullPathName(), file("first.wav").getFullPathName() });
        second.addArray({ input.getFullPathName(), file("second.wav").getFullPathName() });
        ASSERT_EQ(run(first).exitCode, 0);
        ASSERT_EQ(run(second).exitCode, 0);

        // Whole files are compared, so headers have to match as well as samples. Each render came
        // from its own process, so nothing held in memory links the two.
        juce::MemoryBlock a, b;
        ASSERT_TRUE(file("first.wav").loadFileAsData(a) && file("second.wav").loadFileAsData(b));
        EXPECT_TRUE(a == b);
    }
}

TEST_F(RenderTool, TailOptionsSetTheLengthAfterTheInput)
{
    const auto input = writeInput("in.wav", 2, 48000.0);
    const int inputLength = static_cast<int>(0.25 * 48000.0);

    const auto fixed = file("fixed.wav");
    // A tail of 3 s gives 12000 + 144000 = 156000 samples. The next run differs only in leaving
    // out --tail, so the two files can be compared sample by sample.
    ASSERT_EQ(run({ "--set", "reverbType=Spring", "--set", "reverbMix=100", "--float", "--tail", "3", input.getFullPathName(), fixed.getFullPathName() }).exitCode, 0);
    const auto automatic = file("auto.wav");
    ASSERT_EQ(run({ "--set", "reverbType=Spring", "--set", "reverbMix=100", "--float", input.getFullPathName(), automatic.getFullPathName() }).exitCode, 0);

    const auto full = readAudio(fixed);
    const auto trimmed = readAudio(automatic);
    ASSERT_TRUE(full.has_value() && trimmed.has_value());
    EXPECT_EQ(full->samples.getNumSamples(), inputLength + 3 * 48000);

    // The automatic tail is the same render cut where the output has fallen below -90 dBFS
    // for good: its last sample is above that level and nothing after it is.
    const int cut = trimmed->samples.getNumSamples();
    // These two bounds are fatal because cut is used as an index and a loop start below. The upper
    // one also relies on this Spring setting falling quiet within the 3 s of the fixed render.
    ASSERT_GE(cut, inputLength);
    ASSERT_LE(cut, full->samples.getNumSamples());
    EXPECT_TRUE(identicalSamples(full->samples, trimmed->samples, cut));
    // Without a tail the last sample belongs to the input, which is kept however quiet it is, so
    // there is no level to check.
    if (cut > inputLength)
    {
        // One channel above the level is enough to keep a sample, hence the larger of the two.
        EXPECT_GT(std::max(std::abs(trimmed->samples.getSample(0, cut - 1)), std::abs(trimmed->samples.getSample(1, cut - 1))), quietLevel);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = cut; i < full->samples.getNumSamples(); ++i)
            ASSERT_LE(std::abs(full->samples.getSample(ch, i)), quietLevel) << "channel " << ch << " sample " << i;
}

//==============================================================================
TEST_F(RenderTool, StateSavedAfterSettingsRendersTheSameAsTheSettings)
{
    const auto input = writeInput("in.wav", 2, 48000.0);
    const auto state = file("plate.state");
    // The common part of both paths. Each run extends its own copy, so the saved state and the
    // direct render start from exactly the same settings.
    const juce::StringArray settings { "--set", "reverbType=Plate", "--set", "reverbMix=55", "--set", "outputGain=-3" };

    // Saving needs no files to render.
    auto save = settings;
    save.addArray({ "--state-out", state.getFullPathName() });
    ASSERT_EQ(run(save).exitCode, 0);
    ASSERT_TRUE(state.existsAsFile());

    auto direct = settings;
    // A fixed tail gives all three renders the same 60000 samples. With automatic tails their
    // lengths could differ with the settings, and the comparisons would fail on length alone.
    direct.addArray({ "--float", "--tail", "1", input.getFullPathName(), file("direct.wav").getFullPathName() });
    ASSERT_EQ(run(direct).exitCode, 0);
    ASSERT_EQ(run({ "--state-in", state.getFullPathName(), "--float", "--tail", "1", input.getFullPathName(), file("restored.wav").getFullPathName() }).exitCode, 0);
    // The control render. If the settings had no audible effect, a restored state that did nothing
    // would pass the first comparison; differing from the defaults rules that out.
    ASSERT_EQ(run({ "--float", "--tail", "1", input.getFullPathName(), file("default.wav").getFullPathName() }).exitCode, 0);

    const auto fromSettings = readAudio(file("direct.wav"));
    const auto fromState = readAudio(file("restored.wav"));
    const auto withDefaults = readAudio(file("default.wav"));
    ASSERT_TRUE(fromSettings.has_value() && fromState.has_value() && withDefaults.has_value());
    EXPECT_TRUE(identicalSamples(fromSettings->samples, fromState->samples, fromSettings->samples.getNumSamples()));
    EXPECT_FALSE(identicalSamples(fromSettings->samples, withDefaults->samples, fromSettings->samples.getNumSamples()));

    const auto listing = run({ "--state-in", state.getFullPathName(), "--list" });
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    for (const char* expected : { "Reverb Mode", "Reverb Mix", "Output" })
        EXPECT_TRUE(listing.output.contains(expected));
    const auto lines = juce::StringArray::fromLines(listing.output);
    // Finds the line for an id and returns its last column. The space after the id keeps reverbMod
    // from matching reverbModSpeed, and splitting at three spaces keeps a value such as "55 %"
    // whole.
    auto currentText = [&lines](const juce::String& id) {
        for (const auto& line : lines)
            if (line.trim().startsWith(id + " "))
                return line.trimEnd().fromLastOccurrenceOf("   ", false, false).trim();
        // An id that is not listed gives an empty text, which fails the comparison with the
        // expected value.
        return juce::String();
    };
    EXPECT_EQ(currentText("reverbType"), "Plate");
    EXPECT_EQ(currentText("reverbMix"), "55 %");
    EXPECT_EQ(currentText("outputGain"), "-3.0 dB");
}

#ifdef CORVANE_LV2_BUNDLE_PATH
// A project moved between formats: the state either bundle saves restores the same sound in
// the other.
TEST_F(RenderTool, StateFilesCarryTheSoundBetweenTheVst3AndTheLv2Bundle)
{
    const auto input = writeInput("in.wav", 2, 48000.0);
    const auto fromVst3 = file("vst3.state");
    const auto fromLv2 = file("lv2.state");
    ASSERT_EQ(run({ "--set", "reverbType=Room", "--set", "reverbMix=60", "--set", "roomSize=8", "--state-out", fromVst3.getFullPathName() }).exitCode, 0);
    // The LV2 bundle loads the VST3 state and saves it again, so the second file has passed
    // through both formats before anything is rendered.
    const auto resaved = run({ "--state-in", fromVst3.getFullPathName(), "--state-out", fromLv2.getFullPathName() }, CORVANE_LV2_BUNDLE_PATH);
    ASSERT_EQ(resaved.exitCode, 0) << resaved.output;

    // Uses EXPECT because the lambda returns a value and ASSERT is allowed only in void functions.
    // A failed run shows up again as an empty result in the checks below.
    auto render = [&](const juce::File& state, const char* bundle, const juce::String& name) {
        const auto result = run({ "--state-in", state.getFullPathName(), "--float", "--tail", "1", input.getFullPathName(), file(name).getFullPathName() }, bundle);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return readAudio(file(name));
    };
    const auto reference = render(fromVst3, CORVANE_VST3_BUNDLE_PATH, "vst3.wav");
    // Together with the reference this covers both states in both bundles. Each render has its own
    // file name, so none can be mistaken for another's output.
    const auto renders = { render(fromVst3, CORVANE_LV2_BUNDLE_PATH, "vst3-state-in-lv2.wav"),
                           render(fromLv2, CORVANE_VST3_BUNDLE_PATH, "lv2-state-in-vst3.wav"),
                           render(fromLv2, CORVANE_LV2_BUNDLE_PATH, "lv2.wav") };
    ASSERT_TRUE(reference.has_value());
    const float peak = reference->samples.getMagnitude(0, reference->samples.getNumSamples());
    // Guards against a hollow pass: if every render were silent they would all agree.
    ASSERT_GT(peak, 0.01f);
    for (const auto& other : renders)
    {
        ASSERT_TRUE(other.has_value());
        ASSERT_EQ(other->samples.getNumSamples(), reference->samples.getNumSamples());
        // The tolerance is relative to the reference's peak, a millionth of it or -120 dB. With a
        // peak of 0.2, samples may differ by 2e-7.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < reference->samples.getNumSamples(); ++i)
                ASSERT_NEAR(other->samples.getSample(ch, i), reference->samples.getSample(ch, i), 1.0e-6f * peak) << "channel " << ch << " sample " << i;
    }
}
#endif

TEST_F(RenderTool, ListShowsEveryParameterAndThePresets)
{
    const auto result = run({ "--list" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Kept by hand, so a new parameter is not checked until its id is added. The spaces around
    // each id make it match as a whole word: reverbMod is not satisfied by the reverbModSpeed
    // line.
    for (const char* id : { "reverbOn", "reverbDwell", "reverbDecay", "reverbTone", "reverbMix", "reverbDrip", "reverbType", "roomDecay",
                            "roomSize", "platePreDelay", "hallDecay", "springLowCut", "plateLowCut", "hallLowCut", "roomLowCut",
                            "reverbHighCut", "reverbDensity", "springPreDelay", "reverbDuck", "reverbMod", "reverbModSpeed",
                            "reverbWidth", "outputGain", "masterBypass" })
        EXPECT_TRUE(result.output.contains(juce::String("  ") + id + " ")) << id;
    EXPECT_TRUE(result.output.contains("Spring | Plate | Hall | Room"));
    EXPECT_TRUE(result.output.contains("Factory presets:"));
}

TEST_F(RenderTool, FactoryPresetsAreRenderedByNameAndSettingsApplyOnTop)
{
    const auto presets = run({ "--list-presets" });
    ASSERT_EQ(presets.exitCode, 0) << presets.output;
    if (presets.output.trim().isEmpty())
        GTEST_SKIP() << "the plug-in has no factory presets yet";
    const auto names = juce::StringArray::fromLines(presets.output.trim());

    const auto input = writeInput("in.wav", 2, 48000.0, FileType::wav, 32);
    // A project state whose "Default" was modified: the preset must still be applied over it.
    const auto modified = file("modified.state");
    ASSERT_EQ(run({ "--set", "reverbMix=50", "--set", "reverbType=Spring", "--state-out", modified.getFullPathName() }).exitCode, 0);
    // The first two and the last preset are tried alone, then the first two again on top of the
    // modified state.
    for (const auto& [name, stateIn] : { std::pair { names[0], false }, std::pair { names[1], false },
                                         std::pair { names[names.size() - 1], false }, std::pair { names[0], true },
                                         std::pair { names[1], true } })
    {
        SCOPED_TRACE(name.toStdString() + (stateIn ? " over a modified state" : ""));
        // Checks only that the preset renders at all. What a preset sounds like is not compared
        // with anything.
        const auto result = run({ "--preset", name, "--tail", "0.5", input.getFullPathName(), file("preset.wav").getFullPathName() });
        EXPECT_EQ(result.exitCode, 0) << result.output;

        // Settings after a preset win over it: dry only, 6 dB down.
        juce::StringArray arguments;
        if (stateIn)
            arguments.addArray({ "--state-in", modified.getFullPathName() });
        // Width and ducking are set as well as mix and gain, so that a preset's own values for
        // them cannot change the level of the dry signal.
        arguments.addArray({ "--preset", name, "--set", "reverbMix=0", "--set", "outputGain=-6", "--set", "reverbWidth=100",
                                      "--set", "reverbDuck=0", "--float", "--tail", "0", input.getFullPathName(), file("dry.wav").getFullPathName() });
        const auto dry = run(arguments);
        ASSERT_EQ(dry.exitCode, 0) << dry.output;
        const auto in = readAudio(input);
        const auto out = readAudio(file("dry.wav"));
        ASSERT_TRUE(in.has_value() && out.has_value());
        // -6 dB is a factor of about 0.501, so an input sample of 0.4 must come out near 0.2005,
        // within one millionth.
        const float gain = std::pow(10.0f, -6.0f / 20.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in->samples.getNumSamples(); ++i)
                ASSERT_NEAR(out->samples.getSample(ch, i), gain * in->samples.getSample(ch, i), 1e-6f) << "channel " << ch << " sample " << i;
    }
}

TEST_F(RenderTool, PresetFileAppliesItsValuesButNeverTheBypass)
{
    const auto input = writeInput("in.wav", 2, 48000.0, FileType::wav, 32);
    const auto preset = file("Quiet Dry.corvane-preset");
    // The raw string opens directly with the XML declaration, because XML allows nothing in front
    // of it, not even a line break.
    ASSERT_TRUE(preset.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<CorvanePreset product="Corvane Reverb" name="Quiet Dry">
  <Parameters stateVersion="13">
    <PARAM id="reverbMix" value="0"/>
    <PARAM id="outputGain" value="-6"/>
    <PARAM id="masterBypass" value="1"/>
  </Parameters>
</CorvanePreset>
)"));

    // Here --preset gets a path instead of a factory name, and the path contains a space.
    const auto result = run({ "--preset", preset.getFullPathName(), "--float", "--tail", "0", input.getFullPathName(), file("out.wav").getFullPathName() });
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // Dry only, 6 dB down, and not bypassed (which would leave the level alone).
    const auto in = readAudio(input);
    const auto out = readAudio(file("out.wav"));
    ASSERT_TRUE(in.has_value() && out.has_value());
    const float gain = std::pow(10.0f, -6.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in->samples.getNumSamples(); ++i)
            ASSERT_NEAR(out->samples.getSample(ch, i), gain * in->samples.getSample(ch, i), 1e-6f) << "channel " << ch << " sample " << i;
}

TEST_F(RenderTool, SiblingPresetFileSetsTheValuesThisProductHasWithinRange)
{
    const auto preset = file("Shared.corvane-preset");
    ASSERT_TRUE(preset.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<CorvanePreset product="Corvane Modulation" name="Shared">
  <Parameters stateVersion="13">
    <PARAM id="modRate" value="3"/>
    <PARAM id="reverbMix" value="55"/>
    <PARAM id="reverbWidth" value="500"/>
    <PARAM id="reverbTone" value="nan"/>
    <PARAM id="outputGain" value="-6"/>
    <PARAM id="masterBypass" value="1"/>
  </Parameters>
</CorvanePreset>
)"));

    // --list shows the resulting values without rendering, so no input file is needed. The --set
    // checks that a setting still applies along with a preset file.
    const auto result = run({ "--preset", preset.getFullPathName(), "--set", "reverbDwell=2", "--list" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // 55 is taken as it is, 500 is limited to 100 %, "nan" leaves the tone at 5.0, and the bypass
    // stays off although the file asks for it. The unknown modRate must not make the run fail.
    const std::pair<const char*, const char*> expected[] = {
        { "reverbMix", "55 %" },     { "reverbWidth", "100 %" }, { "reverbTone", "5.0" },
        { "outputGain", "-6.0 dB" }, { "masterBypass", "Off" },  { "reverbDwell", "2.0" },
    };
    const auto lines = juce::StringArray::fromLines(result.output);
    for (const auto& [id, value] : expected)
    {
        bool found = false;
        // The space put before the value makes it match from its start, so "5.0" does not accept a
        // line ending in "15.0".
        for (const auto& candidate : lines)
            if (candidate.startsWith(juce::String("  ") + id + " "))
                found = candidate.trimEnd().endsWith(juce::String(" ") + value);
        EXPECT_TRUE(found) << id << " should read " << value << "\n" << result.output;
    }
}

//==============================================================================
struct ErrorCase
{
    const char* name;
    std::vector<std::string> arguments; // IN, OUT: the input and output files; {dir}: the folder
    int exitCode;
    // A fragment that must appear somewhere in the output, so a case can leave out parts that
    // vary, such as the temporary path.
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderErrors : public RenderTool, public ::testing::WithParamInterface<ErrorCase>
{
};

// Each failure ends with one line on stderr and its exit status, and leaves the folder as it
// was: an existing output untouched, no partial or temporary files.
TEST_P(RenderErrors, FailsWithOneLineAndLeavesTheFolderAlone)
{
    const auto& c = GetParam();
    const auto input = writeInput("in.wav", 2, 48000.0);
    const auto output = file("out.wav");
    // Known text stands in for an earlier render, so any write to the output shows, even by a run
    // that fails later.
    ASSERT_TRUE(output.replaceWithText("previous render"));
    ASSERT_TRUE(file("folder.wav").createDirectory().wasOk());
    ASSERT_TRUE(file("garbage.wav").replaceWithText("this is not audio"));
    ASSERT_TRUE(file("other.corvane-preset").replaceWithText(
        R"(<CorvanePreset product="Other Vendor Verb" name="Wobble"><Parameters stateVersion="13"/></CorvanePreset>)"));

    juce::StringArray arguments;
    // IN and OUT are replaced only as whole arguments, while {dir} is replaced anywhere inside
    // one. A new case can therefore name any file in the folder.
    for (const auto& argument : c.arguments)
        arguments.add(argument == "IN" ? input.getFullPathName()
                      : argument == "OUT" ? output.getFullPathName()
                                          : juce::String(argument).replace("{dir}", folder.getFullPathName()));

    // Taken after all the preparation, so that only what the tool itself adds or removes can
    // change the count. Subfolders are counted but not searched.
    juce::Array<juce::File> before;
    folder.findChildFiles(before, juce::File::findFilesAndDirectories, false);

    const auto result = run(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    const auto lines = juce::StringArray::fromLines(result.output.trim());
    EXPECT_EQ(lines.size(), 1) << result.output;
    EXPECT_TRUE(lines[0].startsWith("corvane-render: error: ")) << result.output;
    EXPECT_TRUE(result.output.contains(c.message)) << result.output;

    EXPECT_EQ(output.loadFileAsString(), "previous render");
    juce::Array<juce::File> after;
    folder.findChildFiles(after, juce::File::findFilesAndDirectories, false);
    EXPECT_EQ(after.size(), before.size());
    // The input must still decode to its 0.25 * 48000 = 12000 samples. This matters most for the
    // case that names the input as the output.
    const auto in = readAudio(input);
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(in->samples.getNumSamples(), 12000);
}

// In this table status 1 goes with input, output and state files that cannot be used, and 2 with
// wrong arguments. Preset problems count as 2 even when the preset file is missing, and so does an
// output without the .wav extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    ::testing::Values(
        ErrorCase { "missing_input", { "{dir}/missing.wav", "OUT" }, 1, "input not found: '" },
        ErrorCase { "unreadable_input", { "{dir}/garbage.wav", "OUT" }, 1, "not a WAV, AIFF or FLAC file" },
        ErrorCase { "unknown_preset", { "--preset", "No Such Preset", "IN", "OUT" }, 2, "unknown preset 'No Such Preset'" },
        ErrorCase { "missing_preset_file", { "--preset", "{dir}/gone.corvane-preset", "IN", "OUT" }, 2, "preset file not found" },
        ErrorCase { "not_a_preset_file", { "--preset", "{dir}/garbage.wav", "IN", "OUT" }, 2, "not a preset file" },
        ErrorCase { "foreign_products_preset", { "--preset", "{dir}/other.corvane-preset", "IN", "OUT" }, 2,
                    "is for Other Vendor Verb; only presets of Corvane Reverb and the Corvane Effects" },
        ErrorCase { "unknown_parameter", { "--set", "roomSizes=3", "IN", "OUT" }, 2, "unknown parameter 'roomSizes'" },
        ErrorCase { "value_above_range", { "--set", "reverbMix=150", "IN", "OUT" }, 2, "reverbMix=150 is out of range (0 % to 100 %)" },
        ErrorCase { "value_below_range", { "--set", "reverbHighCut=1k", "IN", "OUT" }, 2, "reverbHighCut=1k is out of range (1.50 kHz to Off)" },
        ErrorCase { "unknown_choice", { "--set", "reverbType=Cathedral", "IN", "OUT" }, 2, "is not one of Spring, Plate, Hall, Room" },
        ErrorCase { "not_a_number", { "--set", "reverbMix=lots", "IN", "OUT" }, 2, "reverbMix=lots is not a value" },
        ErrorCase { "setting_without_value", { "--set", "reverbMix", "IN", "OUT" }, 2, "--set needs ID=VALUE" },
        ErrorCase { "zero_block", { "--block", "0", "IN", "OUT" }, 2, "--block needs a whole number" },
        ErrorCase { "unknown_option", { "--louder", "IN", "OUT" }, 2, "unknown option '--louder'" },
        ErrorCase { "output_folder_missing", { "IN", "{dir}/missing/out.wav" }, 1, "does not exist" },
        ErrorCase { "output_is_a_folder", { "IN", "{dir}/folder.wav" }, 1, "it is a folder" },
        ErrorCase { "output_not_wav", { "IN", "{dir}/out.flac" }, 2, "OUTPUT must be a .wav file" },
        ErrorCase { "output_is_the_input", { "IN", "IN" }, 2, "the input is never overwritten" },
        ErrorCase { "missing_state", { "--state-in", "{dir}/missing.state", "IN", "OUT" }, 1, "cannot read state file" },
        ErrorCase { "not_a_state", { "--state-in", "{dir}/garbage.wav", "IN", "OUT" }, 1, "not a Corvane Reverb state file" }),
    [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Keeps JUCE's message system alive for the whole run: the return value is computed before
    // this object is destroyed, so the shutdown follows the last test.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

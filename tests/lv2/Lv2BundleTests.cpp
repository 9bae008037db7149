// SPDX-License-Identifier: GPL-3.0-or-later
// The built LV2 bundle loaded through lilv the way a Linux host loads it: its description read
// from the bundle's Turtle files, parameters set with patch messages, presets and state through
// lilv, and renders checked against the VST3 bundle rendered by corvane-render.

#include "CorvaneBuildPaths.h"
#include "Lv2Host.h"
#include "RenderToolPath.h"

#include "common/PluckedPhrase.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <lilv/lilv.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Checks the built LV2 bundle on two levels: its static description, read by lilv into plain maps,
// and its behaviour, driven through the `corvane_lv2_*` host functions. Tests queue settings, a
// preset or a saved state on a freshly opened instance, then run audio through it, because that is
// when messages are taken and values announced. `hostView` then merges the announced values over
// the bundle's defaults for comparison with the processor, and renders are compared sample by
// sample. The fixture supplies the VST3 reference render and a temporary folder shared by the
// tests of a suite.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
// The phrase, then enough of the tail to hear every type's decay.
constexpr int phraseSamples = 60000;
constexpr double tailSeconds = 1.5;
// 60000 + 1.5 * 48000 = 132000 samples, which is 257 full blocks of 512 and a last one of 416. The
// render tool gets the same tail, so the two renders can be compared at equal length.
const int renderSamples = phraseSamples + static_cast<int>(tailSeconds * sampleRate);

using Audio = std::vector<std::vector<float>>;
using Lv2Plugin = std::unique_ptr<CorvaneLv2Plugin, decltype(&corvane_lv2_close)>;

// Builds the URI that `BundleDescription::parameters` takes apart again: the identifier is
// whatever follows the last colon, so it must not contain a colon itself.
std::string parameterUri(const std::string& id)
{
    return std::string(CORVANE_LV2_URI) + ":" + id;
}

// One parameter copied out of the lilv world, so it stays valid after the `BundleDescription` it
// came from is gone.
struct Lv2Parameter
{
    std::string id;
    std::string label;
    // NaN where the bundle states no such number, which makes the range and default comparisons
    // fail instead of passing on a made-up zero.
    float minimum, maximum, defaultValue;
    // Labels by the value they stand for, in the parameter's own units; empty for a parameter
    // without scale points.
    std::map<float, std::string> scalePoints;
};

// The bundle's description as lilv reads it, without any other installed plug-in.
class BundleDescription
{
public:
    // Loads a single bundle into a fresh world. If the bundle does not hold the expected URI,
    // `plugin` stays null, so a caller that wants a readable failure checks `getPlugin` first.
    BundleDescription() : world(lilv_world_new())
    {
        // The trailing slash is needed: lilv takes a bundle as a directory URI and resolves the
        // manifest's relative names against it.
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, (std::string(CORVANE_LV2_BUNDLE_PATH) + "/").c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* uri = lilv_new_uri(world, CORVANE_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        // lilv reads the files the manifest points to on first use of the plug-in's data.
        if (plugin != nullptr)
            lilv_plugin_get_num_ports(plugin);
    }

    // Also ends the life of the plug-in pointer handed out by `getPlugin`, which belongs to the
    // world. Nodes made by `uriNode` must be freed before this.
    ~BundleDescription() { lilv_world_free(world); }

    // A copy would hold the same world pointer and free it a second time.
    BundleDescription(const BundleDescription&) = delete;
    BundleDescription& operator=(const BundleDescription&) = delete;

    const LilvPlugin* getPlugin() const { return plugin; }

    // A URI node of this world, to be freed with lilv_node_free.
    LilvNode* uriNode(const char* uri) const { return lilv_new_uri(world, uri); }

    // The parameters a host may write, keyed by identifier.
    std::map<std::string, Lv2Parameter> parameters() const
    {
        std::map<std::string, Lv2Parameter> result;
        LilvNode* writable = uriNode(LV2_PATCH__writable);
        // A null object acts as a wildcard: this asks for everything the plug-in names as
        // patch:writable. The returned collection is owned here, while the nodes taken from it are
        // borrowed and must not be freed one by one.
        LilvNodes* found = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable, nullptr);
        LILV_FOREACH (nodes, i, found)
        {
            const LilvNode* parameter = lilv_nodes_get(found, i);
            const std::string uri = lilv_node_as_uri(parameter);
            Lv2Parameter p;
            // For a URI ending in ":reverbMix" this leaves "reverbMix". With no colon at all,
            // `rfind` gives npos, npos + 1 wraps to 0 and the whole URI becomes the identifier.
            p.id = uri.substr(uri.rfind(':') + 1);
            p.label = text(parameter, "http://www.w3.org/2000/01/rdf-schema#label");
            p.minimum = number(parameter, LILV_NS_LV2 "minimum");
            p.maximum = number(parameter, LILV_NS_LV2 "maximum");
            p.defaultValue = number(parameter, LILV_NS_LV2 "default");
            LilvNode* scalePoint = uriNode(LILV_NS_LV2 "scalePoint");
            LilvNodes* points = lilv_world_find_nodes(world, parameter, scalePoint, nullptr);
            LILV_FOREACH (nodes, k, points)
            {
                const LilvNode* point = lilv_nodes_get(points, k);
                // The value is the map key, so two points at the same value would collapse into
                // one, the later label winning.
                p.scalePoints[number(point, LILV_NS_RDF "value")] = text(point, "http://www.w3.org/2000/01/rdf-schema#label");
            }
            lilv_nodes_free(points);
            lilv_node_free(scalePoint);
            result[p.id] = p;
        }
        lilv_nodes_free(found);
        lilv_node_free(writable);
        return result;
    }

    // The presets' labels by URI.
    std::map<std::string, std::string> presets() const
    {
        std::map<std::string, std::string> result;
        LilvNode* presetClass = uriNode(LV2_PRESETS__Preset);
        // Finds the presets that declare they apply to this plug-in. At this stage their URIs are
        // known, but the labels may still sit in files not yet read.
        LilvNodes* found = lilv_plugin_get_related(plugin, presetClass);
        LILV_FOREACH (nodes, i, found)
        {
            const LilvNode* preset = lilv_nodes_get(found, i);
            // Must come before the label is read: it loads the file the preset's seeAlso points to
            // into the world. Without it the label could come back as an empty string.
            lilv_world_load_resource(world, preset);
            result[lilv_node_as_uri(preset)] = text(preset, "http://www.w3.org/2000/01/rdf-schema#label");
        }
        lilv_nodes_free(found);
        lilv_node_free(presetClass);
        return result;
    }

private:
    // The object of the first matching statement, or an empty string if there is none.
    // `lilv_world_get` returns a node the caller owns, hence the copy into a string before it is
    // freed; `lilv_node_free` accepts null.
    std::string text(const LilvNode* subject, const char* predicate) const
    {
        LilvNode* key = uriNode(predicate);
        LilvNode* value = lilv_world_get(world, subject, key, nullptr);
        const std::string result = value != nullptr ? lilv_node_as_string(value) : "";
        lilv_node_free(value);
        lilv_node_free(key);
        return result;
    }

    // Works as `text` does, but marks a missing statement with NaN, since 0 is a legitimate
    // minimum or default.
    float number(const LilvNode* subject, const char* predicate) const
    {
        LilvNode* key = uriNode(predicate);
        LilvNode* value = lilv_world_get(world, subject, key, nullptr);
        const float result = value != nullptr ? lilv_node_as_float(value) : NAN;
        lilv_node_free(value);
        lilv_node_free(key);
        return result;
    }

    LilvWorld* world;
    // Borrowed from the world and never freed separately; null when the URI was not found.
    const LilvPlugin* plugin = nullptr;
};

// Opens a new instance for one test step, closed by the pointer's deleter. A failure is recorded
// with the host's message but does not stop the test, because a function returning a value cannot
// use ASSERT; callers that go on to use the instance check for null.
Lv2Plugin openPlugin()
{
    char error[256] = {};
    Lv2Plugin plugin(corvane_lv2_open_bundle(CORVANE_LV2_BUNDLE_PATH, CORVANE_LV2_URI, sampleRate, blockSize, error, sizeof error),
                     corvane_lv2_close);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        EXPECT_EQ(corvane_lv2_set_control(plugin.get(), "freeWheeling", 1.0f), 1); // rendering offline
    }
    return plugin;
}

// Runs one silent block: the plug-in takes the waiting messages and announces its changes.
void runSilence(CorvaneLv2Plugin* plugin)
{
    // Both input channels read the same zeros. The 1024 output floats hold the left channel in the
    // first half and the right in the second, and are thrown away.
    std::vector<float> in(blockSize, 0.0f), out(blockSize * numChannels);
    const float* inputs[] = { in.data(), in.data() };
    float* outputs[] = { out.data(), out.data() + blockSize };
    corvane_lv2_process(plugin, inputs, outputs, blockSize);
}

// The phrase through the plug-in in host blocks; the first block carries the waiting settings.
Audio renderLv2(CorvaneLv2Plugin* plugin)
{
    // The input ends at sample 60000, while the loop below runs on to 132000 to collect the tail.
    auto input = corvane::testing::pluckedPhrase(numChannels, sampleRate, phraseSamples);
    Audio output(numChannels, std::vector<float>(static_cast<size_t>(renderSamples)));
    std::vector<float> zeros(blockSize, 0.0f);
    std::vector<float> left(blockSize), right(blockSize);
    for (int start = 0; start < renderSamples; start += blockSize)
    {
        const int n = std::min(blockSize, renderSamples - start);
        // Number of frames in this block that still come from the phrase. The block at 59904 takes
        // 96 and pads 416 with zeros; from 60416 on the difference is negative and the clamp gives
        // 0.
        const int fromInput = std::clamp(phraseSamples - start, 0, n);
        const float* inputs[numChannels];
        std::vector<float> padded[numChannels];
        for (int ch = 0; ch < numChannels; ++ch)
        {
            padded[ch].assign(static_cast<size_t>(n), 0.0f);
            // Capping the offset at the phrase's length keeps the iterator inside the vector once
            // the tail has begun, even though nothing is copied then.
            std::copy_n(input[(size_t) ch].begin() + std::min(start, phraseSamples), fromInput, padded[ch].begin());
            inputs[ch] = padded[ch].data();
        }
        float* outputs[] = { left.data(), right.data() };
        // The last block is shorter than the size announced when the instance was opened: 416
        // frames instead of 512.
        corvane_lv2_process(plugin, inputs, outputs, static_cast<uint32_t>(n));
        std::copy_n(left.begin(), n, output[0].begin() + start);
        std::copy_n(right.begin(), n, output[1].begin() + start);
    }
    return output;
}

float peakOf(const Audio& audio)
{
    float peak = 0.0f;
    for (const auto& channel : audio)
        for (float x : channel)
            peak = std::max(peak, std::abs(x));
    return peak;
}

// The largest difference between two renders, relative to the first one's peak.
double relativeDifference(const Audio& reference, const Audio& other)
{
    // Samples the second render lacks count as zero, so a cut-off tail shows up as a difference.
    // Samples beyond the reference's length are not looked at, which is why the VST3 comparison
    // asserts equal lengths first. `other` needs at least as many channels as `reference`.
    double largest = 0.0;
    for (size_t ch = 0; ch < reference.size(); ++ch)
        for (size_t i = 0; i < reference[ch].size(); ++i)
        {
            const double x = i < other[ch].size() ? other[ch][i] : 0.0;
            largest = std::max(largest, std::abs(static_cast<double>(reference[ch][i]) - x));
        }
    // The floor keeps a silent reference from causing a division by zero; two silent renders give
    // 0.
    return largest / std::max(1.0e-9, static_cast<double>(peakOf(reference)));
}

// The plug-in's 24 values as a host sees them: the bundle's defaults, overwritten by every
// value the plug-in has announced.
std::map<std::string, float> hostView(const CorvaneLv2Plugin* plugin, const std::map<std::string, Lv2Parameter>& parameters)
{
    std::map<std::string, float> values;
    for (const auto& [id, parameter] : parameters)
    {
        // Passed in as the starting value, so a parameter that was never announced keeps its
        // default. Run at least one block after changing anything, or this still shows the old
        // values.
        float value = parameter.defaultValue;
        corvane_lv2_reported_parameter(plugin, parameterUri(id).c_str(), &value);
        values[id] = value;
    }
    return values;
}

// One setting in the two forms the two hosts need. Both must state the same value, for example
// -3.0f and "-3", or the renders differ for reasons that have nothing to do with the plug-in.
struct Setting
{
    const char* id;
    float value;    // as the LV2 parameter takes it
    const char* text; // as corvane-render's --set takes it
};

// `Lv2State` derives from this fixture, so GoogleTest runs the suite setup and teardown once for
// each of the two suites, each with its own folder.
class Lv2Bundle : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Only the build's bundle: no installed plug-in takes part.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("corvane-lv2-" + juce::Uuid().toString());
        folder.getChildFile("lv2").createDirectory();
        ::setenv("LV2_PATH", folder.getChildFile("lv2").getFullPathName().toRawUTF8(), 1);
    }

    static void TearDownTestSuite() { folder.deleteRecursively(); }

    // The phrase through the VST3 bundle with the same settings, rendered by corvane-render.
    static Audio renderVst3(const std::vector<Setting>& settings)
    {
        // A fresh name for each render, so that a file left by an earlier call cannot be mistaken
        // for this one's result.
        const auto id = juce::Uuid().toString();
        const auto in = folder.getChildFile(id + "-in.wav");
        const auto out = folder.getChildFile(id + "-out.wav");
        writeWav(in, corvane::testing::pluckedPhrase(numChannels, sampleRate, phraseSamples));

        // Block size and tail match `renderLv2`; differing values could change the length or the
        // processing and break the comparison.
        juce::StringArray command { CORVANE_RENDER_TOOL_PATH, "--plugin", CORVANE_VST3_BUNDLE_PATH, "--block", juce::String(blockSize),
                                    "--tail", juce::String(tailSeconds), "--float", "--quiet" };
        for (const auto& setting : settings)
            command.addArray({ "--set", juce::String(setting.id) + "=" + setting.text });
        command.addArray({ in.getFullPathName(), out.getFullPathName() });
        juce::ChildProcess process;
        EXPECT_TRUE(process.start(command));
        // Reading blocks until the process has finished and drains its output, so the exit code
        // asked for next is final, and the text is at hand to explain a failure.
        const auto output = process.readAllProcessOutput();
        EXPECT_EQ(process.getExitCode(), 0u) << output;
        return readWav(out);
    }

    // Returns void because ASSERT needs it. Channels must be equally long, as the first one's size
    // is used for each.
    static void writeWav(const juce::File& file, const Audio& audio)
    {
        juce::AudioBuffer<float> buffer(numChannels, static_cast<int>(audio[0].size()));
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom(ch, 0, audio[(size_t) ch].data(), buffer.getNumSamples());
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        // At 32 bits JUCE writes floating-point samples. A 16-bit file would have steps of about
        // 3e-5 of full scale, far above the 1e-6 the render comparison allows.
        std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(stream.get(), sampleRate, numChannels, 32, {}, 0));
        ASSERT_NE(writer, nullptr);
        // The writer has taken over the stream and will delete it. Before the check above
        // ownership had to stay here, since a failed creation leaves the stream to the caller.
        stream.release();
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }

    static Audio readWav(const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(juce::WavAudioFormat().createReaderFor(file.createInputStream().release(), true));
        // Two empty channels instead of a null access; the caller's length check then fails, with
        // 0 against 132000 samples.
        if (reader == nullptr)
            return Audio(numChannels);
        juce::AudioBuffer<float> buffer(numChannels, static_cast<int>(reader->lengthInSamples));
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        Audio audio(numChannels);
        for (int ch = 0; ch < numChannels; ++ch)
            audio[(size_t) ch].assign(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + buffer.getNumSamples());
        return audio;
    }

    // Static because the suite-level setup and the static render helper use it; it holds the WAV
    // files until the suite ends.
    static inline juce::File folder;
};

TEST_F(Lv2Bundle, IsFoundByItsUriAsAStereoEffectWithAnEditor)
{
    const BundleDescription bundle;
    const LilvPlugin* plugin = bundle.getPlugin();
    ASSERT_NE(plugin, nullptr) << "no " << CORVANE_LV2_URI << " in " << CORVANE_LV2_BUNDLE_PATH;

    LilvNode* name = lilv_plugin_get_name(plugin);
    EXPECT_STREQ(lilv_node_as_string(name), "Corvane Reverb");
    lilv_node_free(name);

    LilvNode* audio = bundle.uriNode(LILV_URI_AUDIO_PORT);
    LilvNode* input = bundle.uriNode(LILV_URI_INPUT_PORT);
    LilvNode* output = bundle.uriNode(LILV_URI_OUTPUT_PORT);
    // The class list ends with a null, and a port must belong to each class listed to be counted:
    // here audio and input together.
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, audio, input, nullptr), 2u);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, audio, output, nullptr), 2u);
    lilv_node_free(audio);
    lilv_node_free(input);
    lilv_node_free(output);

    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    EXPECT_EQ(lilv_uis_size(uis), 1u);
    lilv_uis_free(uis);
}

TEST_F(Lv2Bundle, DescribesTheParametersWithTheProcessorsNamesRangesDefaultsAndTypeLabels)
{
    // The temporary description and its world are gone after this statement; the map holds copies
    // and stays usable.
    const auto parameters = BundleDescription().parameters();
    corvane::CorvaneEffectsAudioProcessor processor;
    ASSERT_EQ(parameters.size(), 24u);
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        SCOPED_TRACE(ranged->getParameterID().toStdString());
        const auto found = parameters.find(ranged->getParameterID().toStdString());
        ASSERT_NE(found, parameters.end());
        const auto& p = found->second;
        EXPECT_EQ(p.label, ranged->getName(64).toStdString());
        EXPECT_FLOAT_EQ(p.minimum, ranged->getNormalisableRange().start);
        EXPECT_FLOAT_EQ(p.maximum, ranged->getNormalisableRange().end);
        // The processor keeps its default normalised to 0..1, so it is converted to real units
        // first. The tolerance scales with the range: over a span of 100 it is 0.01.
        EXPECT_NEAR(p.defaultValue, ranged->convertFrom0to1(ranged->getDefaultValue()), 1.0e-4 * (p.maximum - p.minimum));
    }

    // The reverb type's labels sit at the values its patch messages take; toggles at 0 and 1.
    const std::map<float, std::string> types { { 0.0f, "Spring" }, { 1.0f, "Plate" }, { 2.0f, "Hall" }, { 3.0f, "Room" } };
    // Comparing whole maps also catches extra points. Exact float keys work because these small
    // whole numbers have exact representations.
    EXPECT_EQ(parameters.at("reverbType").scalePoints, types);
    const std::map<float, std::string> onOff { { 0.0f, "Off" }, { 1.0f, "On" } };
    EXPECT_EQ(parameters.at("masterBypass").scalePoints, onOff);
}

TEST_F(Lv2Bundle, OffersTheFactoryProgramsAsPresetsThatSetTheSameValues)
{
    const BundleDescription bundle;
    const auto parameters = bundle.parameters();
    const auto presets = bundle.presets();
    corvane::CorvaneEffectsAudioProcessor processor;
    ASSERT_EQ(presets.size(), 12u);
    ASSERT_EQ(processor.getNumPrograms(), 12);

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        const auto name = processor.getProgramName(program).toStdString();
        SCOPED_TRACE(name);
        // Matched by label, since the map is sorted by URI and its order need not follow the
        // program numbers.
        const auto preset = std::find_if(presets.begin(), presets.end(), [&](const auto& entry) { return entry.second == name; });
        ASSERT_NE(preset, presets.end());

        // A new instance for each program, so values set by the previous preset cannot hide one
        // that this preset leaves out.
        auto plugin = openPlugin();
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(corvane_lv2_load_preset(plugin.get(), preset->first.c_str()), 1);
        // The preset's values are announced during processing; reading them before this block
        // would show the defaults.
        runSilence(plugin.get());
        const auto values = hostView(plugin.get(), parameters);

        processor.setCurrentProgram(program);
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*>(parameter);
            const auto id = ranged->getParameterID().toStdString();
            EXPECT_NEAR(values.at(id), ranged->convertFrom0to1(ranged->getValue()), 1.0e-4 * (ranged->getNormalisableRange().getRange().getLength()))
                << id;
        }
    }
}

// Each type with settings away from the defaults, set through patch messages in LV2 and
// through the parameters' text in the VST3.
TEST_F(Lv2Bundle, RendersEachTypeAsTheVst3Bundle)
{
    const char* const typeNames[] = { "Spring", "Plate", "Hall", "Room" };
    // The loop index doubles as the `reverbType` value, so the names must stay in the order of the
    // bundle's scale points, 0 for Spring up to 3 for Room.
    for (int type = 0; type < 4; ++type)
    {
        SCOPED_TRACE(typeNames[type]);
        const std::vector<Setting> settings { { "reverbType", static_cast<float>(type), typeNames[type] },
                                              { "reverbMix", 60.0f, "60" },
                                              { "platePreDelay", 35.0f, "35" },
                                              { "reverbHighCut", 6000.0f, "6000" },
                                              { "outputGain", -3.0f, "-3" } };
        auto plugin = openPlugin();
        ASSERT_NE(plugin, nullptr);
        for (const auto& setting : settings)
            ASSERT_EQ(corvane_lv2_set_parameter(plugin.get(), parameterUri(setting.id).c_str(), setting.value), 1);
        // No silent block comes first: the settings wait for the phrase's first block, so both
        // plug-ins start the phrase from a fresh instance.
        const auto lv2 = renderLv2(plugin.get());
        const auto vst3 = renderVst3(settings);

        ASSERT_EQ(vst3[0].size(), lv2[0].size());
        // Two silent renders would also agree, so the reference must be audible for the next check
        // to mean something.
        EXPECT_GT(peakOf(vst3), 0.01f);
        // One millionth of the reference's peak, or -120 dB: room for rounding between the two
        // paths, not for a different setting.
        EXPECT_LE(relativeDifference(vst3, lv2), 1.0e-6);
    }
}

class Lv2State : public Lv2Bundle
{
protected:
    // Runs before each test and keeps the bundle's defaults as the baseline that saved and
    // restored values are measured against.
    void SetUp() override
    {
        parameters = BundleDescription().parameters();
        for (const auto& [id, parameter] : parameters)
            defaults[id] = parameter.defaultValue;
    }

    // An instance with settings away from the defaults, and its saved state.
    std::string saveChangedState(std::map<std::string, float>& values)
    {
        // `values` receives the full set a host should see, the defaults with seven entries
        // replaced, so that callers can also check that untouched parameters survive.
        auto plugin = openPlugin();
        values = defaults;
        const std::map<std::string, float> changes { { "reverbType", 3.0f }, { "reverbMix", 45.0f }, { "roomDecay", 4.5f },
                                                     { "roomSize", 7.5f },   { "reverbWidth", 150.0f }, { "outputGain", -4.5f },
                                                     { "reverbHighCut", 5000.0f } };
        for (const auto& [id, value] : changes)
        {
            corvane_lv2_set_parameter(plugin.get(), parameterUri(id).c_str(), value);
            values[id] = value;
        }
        // The messages are still waiting until a block runs; saving before it could capture the
        // defaults.
        runSilence(plugin.get());
        char* text = corvane_lv2_save_state(plugin.get());
        // Copied before the host's buffer is released. A failed save gives an empty string, which
        // the callers' search for the state property then reports.
        const std::string state = text != nullptr ? text : "";
        corvane_lv2_free_text(text);
        return state;
    }

    std::map<std::string, Lv2Parameter> parameters;
    std::map<std::string, float> defaults;
};

TEST_F(Lv2State, RestoredIntoANewInstanceReportsTheSameValuesAndRendersIdentically)
{
    std::map<std::string, float> saved;
    const auto state = saveChangedState(saved);
    ASSERT_NE(state.find(":StateString"), std::string::npos) << state;

    auto restored = openPlugin();
    ASSERT_EQ(corvane_lv2_restore_state(restored.get(), state.c_str()), 1);
    // Rendering also takes in the restored state and announces its values, so `hostView` comes
    // after it and no separate silent block is needed.
    const auto restoredAudio = renderLv2(restored.get());
    const auto reported = hostView(restored.get(), parameters);
    for (const auto& [id, value] : saved)
        EXPECT_NEAR(reported.at(id), value, 1.0e-4 * (parameters.at(id).maximum - parameters.at(id).minimum)) << id;

    // The comparison instance gets each value as a patch message, including those equal to the
    // default, and never sees the state text.
    auto original = openPlugin();
    for (const auto& [id, value] : saved)
        corvane_lv2_set_parameter(original.get(), parameterUri(id).c_str(), value);
    // Exactly zero is demanded, as both sides run the same plug-in over the same blocks and a
    // restored value that is slightly off would be heard as a difference.
    EXPECT_EQ(relativeDifference(renderLv2(original.get()), restoredAudio), 0.0);
}

// What a host may hand over instead of a state this plug-in saved.
TEST_F(Lv2State, DamagedOrForeignStateLeavesTheDefaults)
{
    std::map<std::string, float> saved;
    const auto state = saveChangedState(saved);
    const auto key = state.find(":StateString>");
    ASSERT_NE(key, std::string::npos) << state;
    // The value lies between the first two quotes after the property name; `open` and `close` are
    // the positions of those quotes.
    const auto open = state.find('"', key);
    const auto close = state.find('"', open + 1);
    ASSERT_NE(close, std::string::npos);
    // Swaps the text between the quotes and keeps both quotes and what surrounds them, so `"abc"`
    // with the value `x` becomes `"x"` and the damage stays inside the value.
    const auto withValue = [&](const std::string& value) { return state.substr(0, open + 1) + value + state.substr(close); };

    juce::MemoryBlock foreignChunk;
    // A chunk in the binary form JUCE gives XML state, but with DelayState as its root element.
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("DelayState"), foreignChunk);
    const std::string content = state.substr(open + 1, close - open - 1);

    // The truncated case keeps the first half of the text, rounded down. The last case replaces
    // the state property by a program number: with 12 programs the valid indices are 0 to 11, so
    // 99 lies outside.
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "truncated chunk", withValue(content.substr(0, content.size() / 2)) },
        { "not base64", withValue("%%% not a state %%%") },
        { "empty chunk", withValue("") },
        { "another plug-in's chunk", withValue(foreignChunk.toBase64Encoding().toStdString()) },
        { "a program beyond the list",
          state.substr(0, key) + ":Program> \"99\"^^<http://www.w3.org/2001/XMLSchema#int>" + state.substr(close + 1) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = openPlugin();
        // The result is deliberately left open: the host may report success or failure, and the
        // test judges the values and the sound that follow.
        corvane_lv2_restore_state(plugin.get(), c.text.c_str());
        runSilence(plugin.get());
        // Exact equality: no parameter may have moved, not even by a rounding step.
        EXPECT_EQ(hostView(plugin.get(), parameters), defaults);
        // The instance must still process audio after the bad state, with an audible result rather
        // than silence.
        const auto audio = renderLv2(plugin.get());
        const float peak = peakOf(audio);
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_GT(peak, 0.01f);
    }
}
} // namespace

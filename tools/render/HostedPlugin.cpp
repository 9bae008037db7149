// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostedPlugin.h"

#include "OutputFile.h"
#include "RenderError.h"
#include "core/ProductInfo.h"
#include "core/VersionedState.h"
#include "presets/PresetFile.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

namespace corvane::render
{
// The build's bundle as a path from the hosting program's folder; every program that hosts
// the plug-in defines it (corvane_use_hosted_plugin generates the definition).
extern const char* const vst3BundleFromProgram;

namespace
{
const char* const bundleName = "Corvane Reverb.vst3";
#if JUCE_PLUGINHOST_LV2
const juce::String lv2Uri = CORVANE_LV2_URI;
#endif

// The plug-in's own chunk inside a host's: JUCE's VST3 host keeps it in base64 under
// "IComponent" of its XML; its LV2 host keeps the LV2 state as Turtle, where the plug-in's
// wrapper stores the chunk in JUCE's base64 as the string property ending ":StateString".
// Returns the range of the base64 text in the host chunk's text, or an empty range.
juce::Range<int> encodedPluginChunk(const juce::String& hostText)
{
    const int key = hostText.indexOf(":StateString>");
    const int open = key < 0 ? -1 : hostText.indexOfChar(key, '"');
    const int close = open < 0 ? -1 : hostText.indexOfChar(open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int>(open + 1, close);
}

std::unique_ptr<juce::XmlElement> vst3HostState(const juce::MemoryBlock& hostChunk)
{
    auto host = juce::AudioProcessor::getXmlFromBinary(hostChunk.getData(), static_cast<int>(hostChunk.getSize()));
    return host != nullptr && host->hasTagName("VST3PluginState") && host->getChildByName("IComponent") != nullptr ? std::move(host)
                                                                                                                  : nullptr;
}

// The plug-in's state inside either host's chunk, or nullptr.
std::unique_ptr<juce::XmlElement> pluginStateIn(const juce::MemoryBlock& hostChunk)
{
    juce::String encoded;
    if (const auto host = vst3HostState(hostChunk))
    {
        encoded = host->getChildByName("IComponent")->getAllSubText();
    }
    else
    {
        const auto text = hostChunk.toString();
        const auto range = encodedPluginChunk(text);
        encoded = text.substring(range.getStart(), range.getEnd());
    }
    juce::MemoryBlock chunk;
    auto state = encoded.isNotEmpty() && chunk.fromBase64Encoding(encoded)
                     ? juce::AudioProcessor::getXmlFromBinary(chunk.getData(), static_cast<int>(chunk.getSize()))
                     : nullptr;
    return state != nullptr && state->hasTagName("Parameters") ? std::move(state) : nullptr;
}

// Long enough for the asynchronous updates the plug-in posts after a change (the link
// between its on switch and its bypass) to run.
constexpr int settleMilliseconds = 20;

// Range-end probing (see isBeyondRangeEnd): the first step inwards, relative to the number;
// the farthest it searches for a number inside the range; the relative precision of the
// boundaries it finds.
constexpr double rangeProbeFraction = 1.0e-3;
constexpr double largestProbeDistance = 1.0e12;
constexpr double boundaryPrecision = 1.0e-9;

// Entries are parsed into floats, so plateau edges move by a few float steps of the number.
constexpr double entryTolerance = 1.0e-6;

std::string quoted(const juce::String& text)
{
    return "'" + text.toStdString() + "'";
}

// The leading decimal number of a text, the way JUCE's text-to-value parsing reads it:
// optional sign, digits with an optional point, optional exponent.
struct LeadingNumber
{
    double value = 0.0;
    int length = 0; // 0 when the text has no leading number
};

LeadingNumber readLeadingNumber(const juce::String& text)
{
    const auto s = text.toStdString();
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));)
            ++i, ++digits;
    if (digits == 0)
        return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
        {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            i = j;
        }
    }
    return { std::strtod(s.substr(0, i).c_str(), nullptr), static_cast<int>(i) };
}

juce::String withNumberReplaced(const juce::String& text, const LeadingNumber& number, double newValue)
{
    std::ostringstream formatted;
    formatted.precision(12);
    formatted << newValue;
    return juce::String(formatted.str()) + text.substring(number.length);
}

RenderError outOfRange(const juce::String& id, const juce::String& text, const juce::AudioProcessorParameter& parameter)
{
    return usageError(id.toStdString() + "=" + text.toStdString() + " is out of range (" + HostedPlugin::describe(parameter, 0.0f).toStdString()
                      + " to " + HostedPlugin::describe(parameter, 1.0f).toStdString() + ")");
}

// A choice or switch: one of its value texts (ignoring case) or its index.
float discreteValueFromText(const juce::String& id, const juce::String& text, const juce::AudioProcessorParameter& parameter)
{
    const int numValues = parameter.getNumSteps();
    const auto normalised = [numValues](int index) { return static_cast<float>(index) / static_cast<float>(numValues - 1); };

    juce::StringArray names;
    for (int i = 0; i < numValues; ++i)
    {
        names.add(parameter.getText(normalised(i), 64));
        if (names[i].equalsIgnoreCase(text))
            return normalised(i);
    }

    if (text.isNotEmpty() && text.containsOnly("0123456789"))
    {
        const int index = text.getIntValue();
        if (index < numValues)
            return normalised(index);
    }

    throw usageError(id.toStdString() + "=" + text.toStdString() + " is not one of " + names.joinIntoString(", ").toStdString()
                     + " (or their index 0 to " + std::to_string(numValues - 1) + ")");
}

// Whether an entered number that reads as one end of a continuous parameter's range lies
// beyond that end. The text entry clamps and snaps to the parameter's step, so every number
// past the end reads as the end. Scanning inwards finds where the end's plateau of numbers
// begins, and the plateau before it gives the step: the end lies half a step past the start
// of its plateau, and numbers up to half a step past the end would still round to it.
bool isBeyondRangeEnd(const juce::AudioProcessorParameter& parameter, const juce::String& text, const LeadingNumber& number, bool top)
{
    const double inwards = top ? -1.0 : 1.0;
    const auto valueAt = [&](double x) { return parameter.getValueForText(withNumberReplaced(text, number, x)); };
    const auto reaches = [top](float value, float level) { return top ? value >= level : value <= level; };
    const auto precision = [](double x) { return boundaryPrecision * std::max(1.0, std::abs(x)); };

    struct Plateau
    {
        double start;  // first number that reads as the level
        double inside; // a number just before it that does not
    };
    const auto findPlateauStart = [&](double from, float level) -> std::optional<Plateau> {
        double distance = rangeProbeFraction * std::max(1.0, std::abs(from));
        while (reaches(valueAt(from + inwards * distance), level))
            if ((distance *= 2.0) > largestProbeDistance)
                return std::nullopt;
        Plateau plateau { from, from + inwards * distance };
        while (std::abs(plateau.start - plateau.inside) > precision(plateau.start))
        {
            const double middle = 0.5 * (plateau.start + plateau.inside);
            (reaches(valueAt(middle), level) ? plateau.start : plateau.inside) = middle;
        }
        return plateau;
    };

    const auto end = findPlateauStart(number.value, top ? 1.0f : 0.0f);
    if (!end.has_value())
        return false;
    const auto previous = findPlateauStart(end->inside, valueAt(end->inside));
    const double stepWidth = previous.has_value() ? std::abs(end->start - previous->start) : 0.0;
    return (number.value - end->start) * -inwards > stepWidth + entryTolerance * std::max(1.0, std::abs(number.value));
}

// A continuous parameter: whatever its text entry reads, as long as it lies in the range.
float continuousValueFromText(const juce::String& id, const juce::String& text, const juce::AudioProcessorParameter& parameter)
{
    const float value = parameter.getValueForText(text);
    const auto number = readLeadingNumber(text);
    if (number.length == 0)
    {
        // Words such as "Off" are accepted where they are the parameter's own text.
        if (parameter.getText(value, 64).equalsIgnoreCase(text))
            return value;
        throw usageError(id.toStdString() + "=" + text.toStdString() + " is not a value (expected a number, e.g. "
                         + HostedPlugin::describe(parameter, parameter.getDefaultValue()).toStdString() + ")");
    }

    if ((value <= 0.0f && isBeyondRangeEnd(parameter, text, number, false))
        || (value >= 1.0f && isBeyondRangeEnd(parameter, text, number, true)))
        throw outOfRange(id, text, parameter);
    return value;
}
} // namespace

HostedPlugin::HostedPlugin(const juce::File& bundle, double sampleRate, int blockSize)
{
    if (!bundle.exists())
        throw fileError("plug-in not found: " + bundle.getFullPathName().toStdString() + " (build it, or name the bundle with --plugin)");

    isLv2 = bundle.isDirectory() && bundle.getChildFile("manifest.ttl").existsAsFile();
    if (isLv2)
        findLv2(bundle);
    else
        findVst3(bundle);

    juce::String error;
    instance = formats.createPluginInstance(description, sampleRate, blockSize, error);
    if (instance == nullptr)
        throw fileError("the plug-in could not be loaded: " + error.toStdString());
    mapParameterIds();
}

void HostedPlugin::findVst3(const juce::File& bundle)
{
    formats.addFormat(new juce::VST3PluginFormat());

    // JUCE's VST3 host opens a bundle folder itself on Linux; on Windows it wants the module
    // inside the bundle, as Windows hosts pass it.
    auto module = bundle;
#if JUCE_WINDOWS
    if (bundle.isDirectory())
        module = bundle.getChildFile("Contents/x86_64-win").getChildFile(bundle.getFileName());
#endif

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile(found, module.getFullPathName());
    if (found.isEmpty())
        throw fileError("no VST3 plug-in in " + bundle.getFullPathName().toStdString());
    description = *found[0];
}

void HostedPlugin::findLv2(const juce::File& bundle)
{
#if JUCE_PLUGINHOST_LV2
    // JUCE's LV2 host knows plug-ins by URI once it has read the bundles of a folder.
    auto* format = new juce::LV2PluginFormat();
    formats.addFormat(format);
    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& uri : format->searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false))
        if (uri == lv2Uri)
            format->findAllTypesForFile(found, uri);
    if (found.isEmpty())
        throw fileError("no " + std::string(product::name) + " LV2 plug-in (" + lv2Uri.toStdString() + ") in " + bundle.getFullPathName().toStdString());
    description = *found[0];
#else
    throw fileError("this build hosts no LV2 plug-ins: " + bundle.getFullPathName().toStdString());
#endif
}

void HostedPlugin::mapParameterIds()
{
    // JUCE's VST3 wrapper gives each parameter the hash of its identifier as its VST3 id,
    // with the sign bit cleared because some hosts dislike negative ids. Its LV2 wrapper names
    // each one by the plug-in's URI, a colon and the identifier, which JUCE's LV2 host gives
    // as the parameter id after "des:". The identifiers themselves come from the plug-in's state.
    std::map<juce::String, juce::String> idsByHostId;
    const auto state = readPluginState();
    for (const auto* child : state->getChildIterator())
    {
        const auto id = child->getStringAttribute("id");
        const auto hostId = isLv2 ? "des:" + description.fileOrIdentifier + ":" + id
                                  : juce::String(static_cast<juce::uint32>(id.hashCode()) & 0x7fffffffu);
        idsByHostId[hostId] = id;
    }
    for (auto* parameter : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (const auto entry = idsByHostId.find(hosted->getParameterID()); entry != idsByHostId.end())
                parameters.push_back({ entry->second, parameter });
    if (parameters.empty())
        throw fileError("the plug-in's state names no parameters");
}

HostedPlugin::~HostedPlugin()
{
    instance.reset();
    settle();
}

juce::File HostedPlugin::findDefaultBundle()
{
    const auto toolFolder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    // A path relative to the program, so an installed program names no folder of the
    // machine it was built on (and finds no build bundle there).
    const auto buildBundle = toolFolder.getChildFile(juce::String(vst3BundleFromProgram).replaceCharacter('/', juce::File::getSeparatorChar()));
#if JUCE_WINDOWS
    // Where the installer puts the bundle, and where every Windows host looks for it.
    const auto commonFiles = juce::SystemStats::getEnvironmentVariable(
        "CommonProgramFiles",
        juce::File::getSpecialLocation(juce::File::globalApplicationsDirectory).getChildFile("Common Files").getFullPathName());
    const juce::File candidates[] = {
        buildBundle,
        juce::File(commonFiles).getChildFile("VST3").getChildFile(bundleName),
    };
#else
    const juce::File candidates[] = {
        buildBundle,
        // The bundle installed with this renderer: /usr/bin beside /usr/lib/vst3.
        toolFolder.getChildFile("../lib/vst3").getChildFile(bundleName),
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".vst3").getChildFile(bundleName),
        juce::File("/usr/local/lib/vst3").getChildFile(bundleName),
        juce::File("/usr/lib/vst3").getChildFile(bundleName),
    };
#endif
    for (const auto& candidate : candidates)
        if (candidate.exists())
            return candidate;
    // None there: name the one this renderer would have used, for the error message.
    const bool runsFromBuild = buildBundle.getParentDirectory().getParentDirectory().getParentDirectory().isDirectory();
    return runsFromBuild ? candidates[0] : candidates[1];
}

juce::StringArray HostedPlugin::getPresetNames()
{
    juce::StringArray names;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add(instance->getProgramName(i));
    return names;
}

void HostedPlugin::loadPreset(const juce::String& nameOrFile)
{
    const auto names = getPresetNames();
    int index = names.indexOf(nameOrFile);
    if (index < 0)
        index = names.indexOf(nameOrFile, true);

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(nameOrFile);
    if (index < 0 && (nameOrFile.endsWithIgnoreCase(".corvane-preset") || file.existsAsFile()))
    {
        if (!file.existsAsFile())
            throw usageError("preset file not found: " + file.getFullPathName().toStdString());
        loadPresetFile(file);
        return;
    }

    if (index < 0)
    {
        const auto known = names.isEmpty() ? std::string("the plug-in has no factory presets")
                                           : "factory presets: " + names.joinIntoString(", ").toStdString();
        throw usageError("unknown preset " + quoted(nameOrFile) + " (" + known + ")");
    }

    // Nothing to do when the preset is already current and unmodified.
    const auto state = readPluginState();
    if (state->getStringAttribute("preset") == names[index] && !state->getBoolAttribute("presetModified"))
        return;

    // The plug-in reports program 0 while its preset is modified or not a factory one, and
    // ignores a request for the program it reports: reach "Default" through another one.
    if (index == 0)
        instance->setCurrentProgram(1);
    instance->setCurrentProgram(index);
    settle();
    flushParameterChanges();
}

void HostedPlugin::loadPresetFile(const juce::File& file)
{
    // A preset file is applied through the plug-in's state by the plug-in's own reading
    // rules: a file of this product replaces the parameters it lists; a sibling product's
    // file sets the identifiers this product has, where their values are in range. The
    // bypass switch and locked parameters are never changed by a preset.
    auto contents = presets::readPresetFile(file);
    if (!contents)
        throw usageError("not a preset file: " + file.getFullPathName().toStdString());

    juce::StringArray siblings;
    for (const char* name : product::familyProductNames)
        if (description.name != name)
            siblings.add(name);
    const auto origin = presets::classifyProduct(contents->product, description.name, siblings);
    if (origin == presets::PresetOrigin::unknown)
        throw usageError("preset file " + quoted(file.getFileName()) + " is for "
                         + (contents->product.isEmpty() ? juce::String("no product") : contents->product).toStdString()
                         + "; only presets of " + description.name.toStdString() + " and the "
                         + siblings.joinIntoString(", ").toStdString() + " can be rendered");

    const auto current = readPluginState();
    const auto locked = juce::StringArray::fromTokens(current->getStringAttribute("locked"), ",", {});
    const auto ranges = origin == presets::PresetOrigin::siblingProduct ? readParameterRanges() : ParameterRanges {};
    const presets::ParameterLookup lookup = [&](const juce::String& id) -> std::optional<presets::ParameterInfo> {
        const auto* param = current->getChildByAttribute("id", id);
        if (param == nullptr || findParameter(id) == nullptr)
            return std::nullopt;
        presets::ParameterInfo info;
        info.currentValue = param->getDoubleAttribute("value");
        if (const auto range = ranges.find(id); range != ranges.end())
            std::tie(info.minimum, info.maximum) = range->second;
        return info;
    };

    juce::XmlElement state(*current);
    if (origin == presets::PresetOrigin::thisProduct)
    {
        state = *contents->state;
        presets::keepUnchangeableValues(state, locked, lookup);
    }
    else
    {
        juce::XmlElement fileState(*contents->state);
        for (const auto& [id, value] : presets::siblingValuesToApply(fileState, currentStateVersion, migrateState, locked, lookup))
            state.getChildByAttribute("id", id)->setAttribute("value", value);
    }

    state.setAttribute("preset", contents->name);
    state.setAttribute("presetModified", 0);
    state.setAttribute("locked", locked.joinIntoString(","));
    writePluginState(state);
}

HostedPlugin::ParameterRanges HostedPlugin::readParameterRanges()
{
    // The state holds real-world values: read it with every parameter at each end of its
    // range, then put the original state back.
    const auto original = readHostChunk();
    auto valuesAt = [this](float normalised) {
        for (const auto& parameter : parameters)
            parameter.parameter->setValueNotifyingHost(normalised);
        if (isLv2)
            flushParameterChanges();
        return readPluginState();
    };
    const auto lowest = valuesAt(0.0f);
    const auto highest = valuesAt(1.0f);

    ParameterRanges ranges;
    for (const auto& parameter : parameters)
    {
        const auto* low = lowest->getChildByAttribute("id", parameter.id);
        const auto* high = highest->getChildByAttribute("id", parameter.id);
        if (low != nullptr && high != nullptr)
            ranges[parameter.id] = { low->getDoubleAttribute("value"), high->getDoubleAttribute("value") };
    }

    instance->setStateInformation(original.getData(), static_cast<int>(original.getSize()));
    settle();
    return ranges;
}

const HostedPlugin::Parameter* HostedPlugin::findParameter(const juce::String& id) const
{
    for (const auto& parameter : parameters)
        if (parameter.id == id)
            return &parameter;
    return nullptr;
}

void HostedPlugin::setParameter(const juce::String& id, const juce::String& text)
{
    const auto* found = findParameter(id);
    if (found == nullptr)
        throw usageError("unknown parameter " + quoted(id) + " (--list shows them)");

    auto& parameter = *found->parameter;
    const auto trimmed = text.trim();
    const float value = parameter.isDiscrete() ? discreteValueFromText(id, trimmed, parameter)
                                               : continuousValueFromText(id, trimmed, parameter);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
    settle();
    // JUCE's LV2 host sends the value with the next block, and prepares for a render with a
    // new instance made from the plug-in's state: the value must be in that state first.
    if (isLv2)
        flushParameterChanges();
}

void HostedPlugin::loadState(const juce::File& file)
{
    juce::MemoryBlock chunk;
    if (!file.existsAsFile() || !file.loadFileAsData(chunk))
        throw fileError("cannot read state file " + quoted(file.getFullPathName()));

    // Only a chunk that holds this plug-in's parameter state is handed over; the other
    // format's chunk passes on the plug-in's state inside it.
    const auto pluginState = pluginStateIn(chunk);
    if (pluginState == nullptr)
        throw fileError("not a " + description.name.toStdString() + " state file: " + file.getFullPathName().toStdString());

    if (isLv2 == (vst3HostState(chunk) == nullptr))
    {
        instance->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
        settle();
    }
    else
    {
        writePluginState(*pluginState);
    }
}

void HostedPlugin::saveState(const juce::File& file)
{
    juce::MemoryBlock chunk;
    instance->getStateInformation(chunk);

    OutputFile output(file, "state file");
    auto stream = output.createStream();
    const bool written = stream->write(chunk.getData(), chunk.getSize());
    stream->flush();
    if (!written || stream->getStatus().failed())
        throw fileError("cannot write state file " + quoted(file.getFullPathName()) + ": " + stream->getStatus().getErrorMessage().toStdString());
    stream.reset();
    output.commit();
}

juce::MemoryBlock HostedPlugin::readHostChunk()
{
    juce::MemoryBlock chunk;
    instance->getStateInformation(chunk);
    return chunk;
}

std::unique_ptr<juce::XmlElement> HostedPlugin::readPluginState()
{
    auto state = pluginStateIn(readHostChunk());
    if (state == nullptr)
        throw fileError("the plug-in's state could not be read");
    return state;
}

void HostedPlugin::writePluginState(const juce::XmlElement& pluginState)
{
    juce::MemoryBlock pluginChunk;
    juce::AudioProcessor::copyXmlToBinary(pluginState, pluginChunk);
    const auto encoded = pluginChunk.toBase64Encoding();

    juce::MemoryBlock chunk = readHostChunk();
    if (const auto host = vst3HostState(chunk))
    {
        auto* component = host->getChildByName("IComponent");
        component->deleteAllTextElements();
        component->addTextElement(encoded);
        juce::AudioProcessor::copyXmlToBinary(*host, chunk);
    }
    else
    {
        const auto text = chunk.toString();
        const auto range = encodedPluginChunk(text);
        if (range.isEmpty())
            throw fileError("the plug-in's state could not be read");
        const auto replaced = text.replaceSection(range.getStart(), range.getLength(), encoded);
        chunk.replaceAll(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }
    instance->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    settle();
}

void HostedPlugin::flushParameterChanges()
{
    // Values the plug-in changed itself reach the host with its next audio block.
    juce::AudioBuffer<float> silence(std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 32);
    silence.clear();
    juce::MidiBuffer midi;
    instance->prepareToPlay(instance->getSampleRate() > 0.0 ? instance->getSampleRate() : 48000.0, 32);
    instance->processBlock(silence, midi);
    instance->releaseResources();
}

void HostedPlugin::settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(settleMilliseconds);
}

double HostedPlugin::getTailLengthSeconds() const
{
    return isLv2 ? product::tailLengthSeconds : instance->getTailLengthSeconds();
}

juce::String HostedPlugin::describe(const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    const auto text = parameter.getText(normalisedValue, 64);
    const auto label = parameter.getLabel();
    return label.isEmpty() ? text : text + " " + label;
}
} // namespace corvane::render

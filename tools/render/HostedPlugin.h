// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace corvane::render
{
// The Corvane Reverb VST3 (or, on Linux, its LV2 bundle) loaded through JUCE's host, the way
// a DAW loads it, with the renderer's view of it: parameters by identifier, factory presets
// through the host's program list, preset files and state chunks through the plug-in's state.
class HostedPlugin
{
public:
    // Loads the bundle (".vst3", or ".lv2" where LV2 is hosted) for the given rate and block
    // size; throws a file RenderError.
    HostedPlugin(const juce::File& bundle, double sampleRate, int blockSize);
    ~HostedPlugin();

    // The bundle the renderer uses when none is named: the build's own when the renderer runs
    // from the build, else the one installed with it, else one in the user's or the system's
    // VST3 folder.
    static juce::File findDefaultBundle();

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    struct Parameter
    {
        juce::String id;
        juce::AudioProcessorParameter* parameter;
    };

    // The plug-in's parameters in host order, under their identifiers.
    const std::vector<Parameter>& getParameters() const noexcept { return parameters; }

    juce::StringArray getPresetNames();

    // A factory preset by name (exact, else ignoring case) or a ".corvane-preset" file.
    // Throws a usage RenderError when it names neither.
    void loadPreset(const juce::String& nameOrFile);

    // Sets a parameter from text as the parameter's own text entry reads it. Throws a usage
    // RenderError for an unknown identifier, an unknown choice or a value out of range.
    void setParameter(const juce::String& id, const juce::String& text);

    // Host state chunks as JUCE's VST3 or LV2 host stores them in a project. Either format's
    // chunk loads into either format: the plug-in's own state inside is the same.
    void loadState(const juce::File& file);
    void saveState(const juce::File& file);

    // Lets the plug-in finish the work it posts to the message thread after a change.
    static void settle();

    // Runs one silent block, which carries the changes the plug-in made to its own values
    // (a program it loaded) over to the host's copy of them.
    void flushParameterChanges();

    // How long the plug-in rings on after its input stops. LV2 has no way to say it, so the
    // product's own figure stands in.
    double getTailLengthSeconds() const;

    // Text of a parameter value with its unit, for listings and messages.
    static juce::String describe(const juce::AudioProcessorParameter& parameter, float normalisedValue);

private:
    void findVst3(const juce::File& bundle);
    void findLv2(const juce::File& bundle);
    void mapParameterIds();
    juce::MemoryBlock readHostChunk();
    std::unique_ptr<juce::XmlElement> readPluginState();
    void writePluginState(const juce::XmlElement& pluginState);
    void loadPresetFile(const juce::File& file);
    // Each parameter's real-world range (lowest, highest) by identifier, as its state stores it.
    using ParameterRanges = std::map<juce::String, std::pair<double, double>>;
    ParameterRanges readParameterRanges();
    const Parameter* findParameter(const juce::String& id) const;

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<Parameter> parameters;
    bool isLv2 = false;
};
} // namespace corvane::render

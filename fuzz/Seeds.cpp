// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/FuzzSupport.h"

#include "core/Parameters.h"
#include "update/UpdateCheck.h"

#include <cstring>

namespace corvane::fuzz
{
namespace
{
using Seeds = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

juce::MemoryBlock savedState(CorvaneEffectsAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

juce::MemoryBlock textBlock(const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the block holds the text alone, as a file
    // would.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::String numbered(const char* prefix, int number)
{
    // Padding to two digits keeps names in numeric order when sorted: 7 gives "07" and 12 stays
    // "12".
    return prefix + juce::String(number).paddedLeft('0', 2);
}

// States the processor saves: after each factory preset, with locks and edits, and one from
// before the duck parameter became a threshold.
Seeds stateSeeds(CorvaneEffectsAudioProcessor& processor)
{
    Seeds seeds;
    auto& library = processor.getPresetLibrary();
    // Locks stay in the shared processor between calls, so any left behind are cleared before the
    // presets load.
    library.setLockedParameters({});
    for (int i = 0; i < static_cast<int>(library.getFactoryPresets().size()); ++i)
    {
        library.loadFactoryPreset(i);
        seeds.emplace_back(numbered("factory-", i), savedState(processor));
    }

    library.setLockedParameters({ ids::reverbMix, ids::outputGain });
    auto* type = processor.getParameterState().getParameter(ids::reverbType);
    // Parameters take normalised values, so the real value 3 is converted first.
    // updateEngineSettings() gives type 3 to the room reverb.
    type->setValueNotifyingHost(type->convertTo0to1(3.0f));
    seeds.emplace_back("locked-modified", savedState(processor));
    library.setLockedParameters({});

    // front() exists even without factory presets, because "locked-modified" has been added by
    // now. With presets it is the state saved after the first one.
    auto xml = juce::AudioProcessor::getXmlFromBinary(seeds.front().second.getData(),
                                                      static_cast<int>(seeds.front().second.getSize()));
    // Only the version number and the duck value are rewritten. The rest stays as saved today, so
    // reading this seed sends an otherwise ordinary state through the migration.
    xml->setAttribute("stateVersion", 10);
    if (auto* duck = xml->getChildByAttribute("id", ids::reverbDuck))
        duck->setAttribute("value", 50.0);
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary(*xml, old);
    seeds.emplace_back("version-10", old);
    return seeds;
}

// Preset files the library saves, one per factory preset, and a sibling product's file.
Seeds presetSeeds(CorvaneEffectsAudioProcessor& processor)
{
    Seeds seeds;
    auto& library = processor.getPresetLibrary();
    library.setLockedParameters({});
    juce::File lastFile;
    for (int i = 0; i < static_cast<int>(library.getFactoryPresets().size()); ++i)
    {
        library.loadFactoryPreset(i);
        check(library.savePreset("Seed " + juce::String(i)).wasOk(), "cannot save a seed preset");
        // Asked for right after the save, while the preset just written is still the current one.
        // The last file found here is used again after the loop.
        lastFile = library.getCurrentUserPresetFile();
        juce::MemoryBlock block;
        check(lastFile.loadFileAsData(block), "cannot read a seed preset");
        seeds.emplace_back(numbered("factory-", i), block);
    }

    // The last preset saved above serves as the template, so the list of factory presets must not
    // be empty.
    auto sibling = juce::XmlDocument::parse(lastFile);
    sibling->setAttribute("product", "Corvane Tape Delay");
    auto* state = sibling->getChildByName("Parameters");
    state->setAttribute("stateVersion", 11);
    auto* delayTime = state->createNewChildElement("PARAM");
    delayTime->setAttribute("id", "delayTime");
    delayTime->setAttribute("value", 350.0);
    if (auto* duck = state->getChildByAttribute("id", ids::reverbDuck))
        duck->setAttribute("value", 20.0);
    // Preset files are plain XML text, so this goes in as UTF-8 and not as the binary chunk that
    // stateSeeds() produces.
    seeds.emplace_back("sibling", textBlock(sibling->toString()));
    return seeds;
}

const char* const replies[] = {
    "Corvane Effects 2.0\nCorvane Tape Delay 1.4.2\nCorvane Reverb 1.3.0\nCorvane Harmonic Tremolo 1.1\n"
    "Corvane Modulation 4.1\n",
    "Corvane Effects 2.0\r\nCorvane Reverb 1.2.0\r\n",
    "  Corvane Reverb 1.10  \n",
    "1.2.0\n1.10.0\n",
    "1.2\n1.2.0.0\n",
};

Seeds replySeeds()
{
    Seeds seeds;
    int number = 0;
    for (const char* reply : replies)
        seeds.emplace_back(numbered("reply-", number++), textBlock(reply));
    return seeds;
}

// Cache files as the update check writes them: fresh, a day old, and from the future.
Seeds cacheSeeds()
{
    Seeds seeds;
    const auto file = scratchFile("seed-update-check.txt");
    // Ages are subtracted from cacheNowMs: 3600000 stamps the file one hour earlier, twice the
    // lifetime puts it past expiry, and -60000 lands one minute ahead of the clock. With two
    // replies per age this makes cache-00 to cache-05.
    const std::int64_t ages[] = { 3600000, 2 * update::cacheLifetimeMs, -60000 };
    int number = 0;
    for (const auto age : ages)
        for (const char* reply : { replies[0], replies[1] })
        {
            // One scratch file serves all the seeds, so it is read back before the next round
            // overwrites it.
            update::writeCache(file, reply, cacheNowMs - age);
            juce::MemoryBlock block;
            check(file.loadFileAsData(block), "cannot read a seed cache file");
            seeds.emplace_back(numbered("cache-", number++), block);
        }
    return seeds;
}

// For every parameter, the texts it shows at a few positions and a few typed forms.
Seeds parameterTextSeeds(CorvaneEffectsAudioProcessor& processor)
{
    Seeds seeds;
    const auto& parameters = processor.getParameters();
    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = parameters[index];
        int number = 0;
        // Builds the layout fuzzParameterText() takes apart: one index byte, the four bytes of the
        // float in this machine's order, then UTF-8 text. The target takes the index modulo the
        // parameter count, so an index below both that count and 256 picks its own parameter.
        auto add = [&](float hostValue, const juce::String& text) {
            juce::MemoryBlock block;
            const auto indexByte = static_cast<std::uint8_t>(index);
            block.append(&indexByte, 1);
            block.append(&hostValue, sizeof(hostValue));
            block.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
            seeds.emplace_back(numbered("parameter-", index) + numbered("-", number++), block);
        };
        // These four texts get numbers 00 to 03 and the typed forms below get 04 to 08, so the
        // second typed form of parameter 3 is "parameter-03-05".
        for (const float position : { 0.0f, 0.3f, 0.5f, 1.0f })
            add(position, parameter->getText(position, 128));
        for (const char* typed : { "off", "2.5k", "-6 dB", "1.5 kHz", "Hall" })
            add(0.5f, typed);
    }
    return seeds;
}
} // namespace

std::vector<std::pair<juce::String, juce::MemoryBlock>> makeSeeds(const juce::String& targetName)
{
    auto& processor = sharedProcessor();
    if (targetName == "state_chunk")
        return stateSeeds(processor);
    if (targetName == "preset_file")
        return presetSeeds(processor);
    if (targetName == "update_reply")
        return replySeeds();
    if (targetName == "update_cache")
        return cacheSeeds();
    if (targetName == "parameter_text")
        return parameterTextSeeds(processor);
    // An unknown name gives no seeds and no error. The names tested above must therefore match
    // those in `targets`, or the seed tool reports 0 seeds for that target.
    return {};
}
} // namespace corvane::fuzz

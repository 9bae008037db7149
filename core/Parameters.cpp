// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"

#include <cmath>

namespace corvane
{
namespace
{
using Attributes = juce::AudioParameterFloatAttributes;

// Builds the plug-in's parameter set and converts between three views of a value: the host's 0 to
// 1, the value the parameter holds, and the text shown or typed. createParameterLayout calls the
// small factories here, which bind the conversion functions below into each parameter's range and
// text callbacks. Decay and cut controls read breakpoint tables from the header and interpolate by
// ratio, so their two directions must stay inverses of each other. The identifier lists at the end
// are static locals, built on first call and then shared by reference.
juce::ParameterID pid(const char* id)
{
    return { id, parameterVersionHint };
}

// JUCE's own number parsing, except that "nan" reads as any text without a number does: 0.
// A host or a typed entry then never hands the parameter a value outside its range.
float numberFromText(const juce::String& text)
{
    const float value = text.getFloatValue();
    return std::isnan(value) ? 0.0f : value;
}

std::unique_ptr<juce::AudioParameterBool> createBool(const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool>(pid(id), name, defaultValue);
}

// `step` becomes the range's snapping interval, so 0.1 on a 0 to 10 control gives 101 positions.
// Only text to value is replaced here; value to text stays with JUCE.
std::unique_ptr<juce::AudioParameterFloat> createLinear(const char* id, const char* name, float minimum,
                                                        float maximum, float defaultValue, const char* label,
                                                        float step)
{
    return std::make_unique<juce::AudioParameterFloat>(pid(id), name,
                                                       juce::NormalisableRange<float>(minimum, maximum, step),
                                                       defaultValue,
                                                       Attributes().withLabel(label).withValueFromStringFunction(
                                                           [](const juce::String& text) { return numberFromText(text); }));
}

// The interval is 0, so the position is continuous although the table has steps: 2.5 is a legal
// value and lies between entries 2 and 3. The default is a position too, not a time in seconds.
template <size_t N>
std::unique_ptr<juce::AudioParameterFloat> createSteppedDecayParameter(const char* id, const char* name,
                                                                       const std::array<float, N>& table,
                                                                       float defaultValue)
{
    // Both callbacks hold the table by reference and outlive this call inside the parameter. The
    // table passed in must therefore have static storage, as the header's constexpr arrays do; a
    // local array would dangle.
    auto toText = [&table](float value, int) { return decayPositionToText(table.data(), static_cast<int>(N), value); };
    auto fromText = [&table](const juce::String& text) {
        return decayPositionFromText(table.data(), static_cast<int>(N), text);
    };
    return std::make_unique<juce::AudioParameterFloat>(
        pid(id), name, juce::NormalisableRange<float>(0.0f, static_cast<float>(N - 1), 0.0f), defaultValue,
        Attributes().withStringFromValueFunction(toText).withValueFromStringFunction(fromText));
}

std::unique_ptr<juce::AudioParameterFloat> createCutParameter(const char* id, const char* name, bool isLowCut,
                                                              float defaultValue)
{
    // Both tables are lvalues of one type, so this binds to the header's table itself and not to a
    // temporary. The range callbacks below keep that reference for the life of the parameter.
    const auto& table = isLowCut ? lowCutPoints : highCutPoints;

    // The callbacks ignore the start and end they are handed, because the table already carries
    // them. No interval is given, so the range is continuous and any frequency between the ends
    // can be held.
    juce::NormalisableRange<float> range(
        table.front(), table.back(),
        [&table](float, float, float normalised) { return cutFrequencyFromNormalised(table, normalised); },
        [&table](float, float, float frequencyHz) { return cutNormalisedFromFrequency(table, frequencyHz); });

    return std::make_unique<juce::AudioParameterFloat>(
        pid(id), name, range, defaultValue,
        Attributes()
            .withStringFromValueFunction([isLowCut](float value, int) { return cutFrequencyToText(value, isLowCut); })
            .withValueFromStringFunction(
                [isLowCut](const juce::String& text) { return cutFrequencyFromText(text, isLowCut); }));
}
} // namespace

float interpolateGeometric(const float* table, int numEntries, float position) noexcept
{
    const float last = static_cast<float>(numEntries - 1);
    // Written so that NaN (a host may ask for the text of any value) gives the first entry.
    const float x = position > 0.0f ? std::min(position, last) : 0.0f;
    // The last position has no right-hand neighbour, so it is reached as a full step from the
    // entry before. With seven reverb decay entries, position 6 gives i = 5 and 4 * (6 / 4)^1 = 6
    // s; position 3.5 gives 2 * (3 / 2)^0.5, about 2.45 s. The table needs at least two entries,
    // none of them zero.
    const int i = std::min(static_cast<int>(std::floor(x)), numEntries - 2);
    return table[i] * std::pow(table[i + 1] / table[i], x - static_cast<float>(i));
}

float cutFrequencyFromNormalised(const std::array<float, 6>& table, float normalised) noexcept
{
    // NaN gives the lowest breakpoint, like 0.
    const float v = normalised > 0.0f ? std::min(5.0f * normalised, 5.0f) : 0.0f;
    // Capped at 4 so that i + 1 stays inside the six entries when the control is fully up. On the
    // low-cut table 1.0 gives 500 * 2^1 = 1000 Hz, and 0.5 gives v = 2.5, so 100 * 2^0.5, about
    // 141 Hz.
    const int i = std::min(static_cast<int>(std::floor(v)), 4);
    return table[(size_t) i] * std::pow(table[(size_t) i + 1] / table[(size_t) i], v - static_cast<float>(i));
}

float cutNormalisedFromFrequency(const std::array<float, 6>& table, float frequencyHz) noexcept
{
    // NaN gives the lowest breakpoint.
    const float f = frequencyHz > table.front() ? std::min(frequencyHz, table.back()) : table.front();
    size_t i = 0;
    // Finds the segment holding f; a frequency exactly on a breakpoint stays in the segment below
    // and comes out as its upper end. For 100 Hz on the low-cut table i stops at 1, and (log(100 /
    // 50) / log(100 / 50) + 1) / 5 = 0.4, which cutFrequencyFromNormalised turns back into 100 Hz.
    while (i < 4 && f > table[i + 1])
        ++i;
    return (std::log(f / table[i]) / std::log(table[i + 1] / table[i]) + static_cast<float>(i)) / 5.0f;
}

juce::String cutFrequencyToText(float frequencyHz, bool isLowCut)
{
    // A small margin at the open end counts as "Off": up to 20.2 Hz for a low cut, from 19.8 kHz
    // for a high cut. The open ends that cutFrequencyFromText returns, 20 and 20000, fall inside
    // it, so "Off" typed back still shows as "Off".
    if (isLowCut ? frequencyHz <= 20.2f : frequencyHz >= 19800.0f)
        return "Off";
    if (frequencyHz >= 1000.0f)
        return juce::String(frequencyHz / 1000.0f, 2) + " kHz";
    return juce::String(static_cast<int>(std::nearbyint(frequencyHz))) + " Hz";
}

float cutFrequencyFromText(const juce::String& text, bool isLowCut)
{
    // This has to come before the number parsing. "Off" holds no number and would read as 0, which
    // the high-cut table clamps to 1500 Hz, the end opposite to open.
    if (text.trim().equalsIgnoreCase("off"))
        return isLowCut ? 20.0f : 20000.0f;
    auto value = numberFromText(text);
    // A k in either case anywhere in the text scales to hertz, so "2.5 kHz" and "2.5k" both give
    // 2500. The result is not limited here; cutNormalisedFromFrequency clamps it to the table when
    // the range converts it.
    if (text.containsAnyOf("kK"))
        value *= 1000.0f;
    return value;
}

juce::String decayPositionToText(const float* table, int numEntries, float position)
{
    return juce::String(interpolateGeometric(table, numEntries, position), 2) + " s";
}

float decayPositionFromText(const float* table, int numEntries, const juce::String& text)
{
    const auto trimmed = text.trim();
    // "ms" also ends in "s", so milliseconds are told apart first. The unit changes the meaning of
    // the number: on the reverb decay table "3" is position 3, shown as 2.00 s, while "3 s" is
    // position 4.
    const bool millis = trimmed.endsWithIgnoreCase("ms");
    if (!millis && !trimmed.endsWithIgnoreCase("s"))
        return numberFromText(text);

    const float seconds = numberFromText(text) * (millis ? 0.001f : 1.0f);
    // Times at or below the first entry, zero and negative ones included, stop here, so the
    // logarithm below gets a positive ratio.
    if (!(seconds > table[0]))
        return 0.0f;
    int i = 0;
    while (i < numEntries - 2 && seconds > table[i + 1])
        ++i;
    // Inverse of interpolateGeometric: whole steps plus the logarithmic share of the segment. On
    // the reverb decay table "2.5 s" stops at i = 3 and gives 3 + log(1.25) / log(1.5), about
    // 3.55.
    const float position = static_cast<float>(i) + std::log(seconds / table[i]) / std::log(table[i + 1] / table[i]);
    // The search stops at the last segment, so longer times run past it: "9 s" on the reverb decay
    // table gives 5 + 2 = 7, cut to position 6, which is 6 s.
    return std::min(position, static_cast<float>(numEntries - 1));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Decay defaults are table positions: 3 is 2 s for "Decay", 2 is 0.25 s for "Room Decay" and 4
    // is 4 s for "Hall Decay". The mode's default is an index as well, 2 for "Hall". Keep this
    // order and the list in reverbParameterIds the same when adding or moving an entry.
    layout.add(createBool(ids::reverbOn, "Reverb", true),
               createLinear(ids::reverbDwell, "Dwell", 0.0f, 10.0f, 5.0f, "", 0.1f),
               createSteppedDecayParameter(ids::reverbDecay, "Decay", reverbDecayTimes, 3.0f),
               createLinear(ids::reverbTone, "Reverb Tone", 0.0f, 10.0f, 5.0f, "", 0.1f),
               createLinear(ids::reverbMix, "Reverb Mix", 0.0f, 100.0f, 30.0f, "%", 1.0f),
               createLinear(ids::reverbDrip, "Drip", 0.0f, 10.0f, 6.0f, "", 0.1f),
               std::make_unique<juce::AudioParameterChoice>(pid(ids::reverbType), "Reverb Mode",
                                                            juce::StringArray { "Spring", "Plate", "Hall", "Room" }, 2),
               createSteppedDecayParameter(ids::roomDecay, "Room Decay", roomDecayTimes, 2.0f),
               createLinear(ids::roomSize, "Room Size", 0.0f, 10.0f, 5.0f, "", 0.1f),
               createLinear(ids::platePreDelay, "Pre-Delay", 0.0f, 200.0f, 20.0f, "ms", 1.0f),
               createSteppedDecayParameter(ids::hallDecay, "Hall Decay", hallDecayTimes, 4.0f),
               createCutParameter(ids::springLowCut, "Spring Low Cut", true, 100.0f),
               createCutParameter(ids::plateLowCut, "Plate Low Cut", true, 100.0f),
               createCutParameter(ids::hallLowCut, "Hall Low Cut", true, 100.0f),
               createCutParameter(ids::roomLowCut, "Room Low Cut", true, 100.0f),
               createCutParameter(ids::reverbHighCut, "Reverb High Cut", false, 8000.0f),
               createLinear(ids::reverbDensity, "Density", 0.0f, 10.0f, 7.0f, "", 0.1f),
               createLinear(ids::springPreDelay, "Spring Pre-Delay", 0.0f, 200.0f, 0.0f, "ms", 1.0f),
               createLinear(ids::reverbDuck, "Reverb Duck", -40.0f, 0.0f, 0.0f, "dB", 0.1f),
               createLinear(ids::reverbMod, "Reverb Mod Amount", 0.0f, 100.0f, 0.0f, "%", 1.0f),
               createLinear(ids::reverbModSpeed, "Reverb Mod Speed", 0.0f, 100.0f, 50.0f, "%", 1.0f),
               createLinear(ids::reverbWidth, "Reverb Width", 0.0f, 200.0f, 100.0f, "%", 1.0f),
               createLinear(ids::outputGain, "Output", -12.0f, 12.0f, 0.0f, "dB", 0.1f),
               createBool(ids::masterBypass, "Bypass", false));

    return layout;
}

const std::array<const char*, 24>& reverbParameterIds()
{
    static const std::array<const char*, 24> list {
        ids::reverbOn,      ids::reverbDwell,   ids::reverbDecay,    ids::reverbTone,    ids::reverbMix,
        ids::reverbDrip,    ids::reverbType,    ids::roomDecay,      ids::roomSize,      ids::platePreDelay,
        ids::hallDecay,     ids::springLowCut,  ids::plateLowCut,    ids::hallLowCut,    ids::roomLowCut,
        ids::reverbHighCut, ids::reverbDensity, ids::springPreDelay, ids::reverbDuck,    ids::reverbMod,
        ids::reverbModSpeed, ids::reverbWidth,  ids::outputGain,     ids::masterBypass,
    };
    return list;
}

// The three named values equal the defaults in createParameterLayout. The other identifiers give
// 0, even where the layout's default differs, as with reverbMix at 30.
float reverbIdentifierFallback(const juce::String& id) noexcept
{
    if (id == ids::reverbModSpeed)
        return 50.0f;
    if (id == ids::reverbWidth)
        return 100.0f;
    if (id == ids::reverbDensity)
        return 7.0f;
    return 0.0f;
}

const std::vector<SiblingIdentifier>& siblingIdentifiers()
{
    static const std::vector<SiblingIdentifier> list = [] {
        std::vector<SiblingIdentifier> result;
        // Entries start with a fallback of 0; the table of exceptions further down overwrites some
        // of them.
        auto addGroup = [&result](std::initializer_list<const char*> group) {
            for (auto* id : group)
                result.push_back({ id, 0.0f });
        };

        addGroup({ "tremoloOn", "tremoloSpeed", "tremoloNote", "tremoloSync", "tremoloDepth", "tremoloShape",
                   "tremoloStereo", "tremoloCrossover", "tremoloBalance", "tremoloDrive", "tremoloMix" });
        addGroup({ "delayOn", "delayTime", "delayNote", "delaySync", "delayFeedback", "delayWowFlutter",
                   "delaySaturation", "delayTone", "delayMix", "delayWidth", "delayMode", "delayLowCut",
                   "delayHighCut", "delayHeads", "delayDuck" });
        addGroup({ "modOn",          "modMode",       "modRate",        "modNote",        "modSync",
                   "modDepth",       "modLag",        "modManual",      "modFeedback",    "modShape",
                   "modWidth",       "modDrive",      "modLowCut",      "modHighCut",     "modTone",
                   "modTremoloRate", "vibratoRate",   "vibratoDepth",   "vibratoLag",     "vibratoShape",
                   "vibratoBlend",   "vibeBlend",     "chorusRate",     "chorusDepth",    "chorusShape",
                   "chorusMix",      "chorusVoices",  "flangerRate",    "flangerDepth",   "flangerShape",
                   "flangerMix",     "rotaryRate",    "rotaryCrossover", "rotaryBalance", "rotaryRamp",
                   "rotaryMix",      "filterRate",    "filterFreq",     "filterDepth",    "filterResonance",
                   "filterType",     "filterShape",   "filterMix",      "filterSense" });

        const std::pair<const char*, float> nonZero[] = {
            { "tremoloCrossover", 900.0f }, { "modRate", 1.0f },       { "vibratoRate", 1.0f },
            { "chorusRate", 1.0f },         { "flangerRate", 1.0f },   { "modTremoloRate", 1.0f },
            { "rotaryRate", 1.0f },         { "filterRate", 1.0f },    { "rotaryCrossover", 800.0f },
            { "rotaryRamp", 5.0f },         { "filterFreq", 130.0f },  { "filterSense", 5.0f },
            { "modLowCut", 20.0f },         { "modHighCut", 20000.0f }, { "modTone", 5.0f },
        };
        // Matching goes by text, since equal literals need not share an address. An exception
        // whose name is in none of the groups changes nothing and raises no error, so a new
        // identifier has to be added to a group as well.
        for (const auto& [id, value] : nonZero)
            for (auto& entry : result)
                if (juce::String(entry.id) == id)
                    entry.fallback = value;
        return result;
    }();
    return list;
}
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/VersionedState.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
// Saves the parameter tree as version-stamped XML and brings stored XML of older versions back
// into the live parameters. A load runs in a fixed order: migrate one version at a time, fill gaps
// from the present parameter values, stamp, install, then settle and report each ranged parameter.
// Migration steps edit the XML in place and find their entries by "id", so they can also change
// entries for which this build has no parameter.
juce::XmlElement* findChildWithId(juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute("id") == id)
            return child;
    return nullptr;
}

// Text without a number parses as 0 and so counts as finite; a missing attribute, NaN or infinity
// does not.
bool holdsFiniteNumber(const juce::XmlElement& child)
{
    if (!child.hasAttribute("value"))
        return false;
    return std::isfinite(child.getStringAttribute("value").getDoubleValue());
}

double readValue(juce::XmlElement& child)
{
    return child.getStringAttribute("value").getDoubleValue();
}
} // namespace

int storedVersionOf(const juce::XmlElement& xml)
{
    return std::max(1, xml.getIntAttribute("stateVersion", 1));
}

std::unique_ptr<juce::XmlElement> copyVersionedState(juce::AudioProcessorValueTreeState& state, int version)
{
    // copyState first writes pending parameter values into the tree, so the XML holds what the
    // parameters stand at now.
    auto xml = state.copyState().createXml();
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement>(state.state.getType());
    xml->setAttribute("stateVersion", version);
    return xml;
}

void replaceVersionedState(juce::AudioProcessorValueTreeState& state, int version, const StateMigration& migrate,
                           std::unique_ptr<juce::XmlElement> xml)
{
    if (xml == nullptr || !xml->hasTagName(state.state.getType()))
        return;

    // A tree stored at 11 and loaded at 13 runs steps 11 and 12; one already at `version` or above
    // runs none.
    for (int step = storedVersionOf(*xml); step < version; ++step)
        if (migrate)
            migrate(*xml, step);

    // Gaps are filled only after migration, because present values are already in current units. A
    // duck threshold of -12 dB filled in earlier would pass through step 11 as an amount and end
    // up as 0.
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;

        auto* child = findChildWithId(*xml, ranged->getParameterID());
        if (child == nullptr)
        {
            child = xml->createNewChildElement("PARAM");
            child->setAttribute("id", ranged->getParameterID());
        }

        if (!holdsFiniteNumber(*child))
        {
            const float normalised = juce::jlimit(0.0f, 1.0f, ranged->getValue());
            const auto& range = ranged->getNormalisableRange();
            // The tree stores values in the parameter's own units, not 0 to 1: an output gain at
            // 0.5 is written as 0 dB.
            child->setAttribute("value", static_cast<double>(range.snapToLegalValue(range.convertFrom0to1(normalised))));
        }
    }

    xml->setAttribute("stateVersion", version);
    state.replaceState(juce::ValueTree::fromXml(*xml));
    reportLoadedValues(state);
}

float onGridValue(const juce::RangedAudioParameter& parameter)
{
    const float value = parameter.getValue();
    // A continuous range has no steps to fall between.
    if (parameter.getNormalisableRange().interval <= 0.0f)
        return value;
    // The conversion to real units snaps to the interval. For the four reverb modes 0.4 becomes
    // 1.2, snaps to 1 and returns as 1/3.
    return parameter.convertTo0to1(parameter.convertFrom0to1(value));
}

void reportLoadedValues(juce::AudioProcessorValueTreeState& state)
{
    // The state skips a parameter whose stored value equals the step it stands at, so only
    // here does a parameter left between steps by the host reach its step.
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            const float onGrid = onGridValue(*ranged);
            if (onGrid != ranged->getValue())
                ranged->setValueNotifyingHost(onGrid);
            else
                ranged->sendValueChangedMessageToListeners(onGrid);
        }
}

void migrateState(juce::XmlElement& xml, int version)
{
    if (version == 1)
    {
        // Note values 3 and 4 traded places in the note-length lists.
        for (const char* id : { "delayNote", "tremoloNote" })
            if (auto* child = findChildWithId(xml, id))
            {
                const double note = std::nearbyint(readValue(*child));
                // Subtracting from 7 swaps the pair: 3 becomes 4 and 4 becomes 3.
                if (note == 3.0 || note == 4.0)
                    child->setAttribute("value", 7.0 - note);
            }
    }
    else if (version == 11)
    {
        // Ducking used to be an amount of 0 ... 100; it is now a threshold of 0 ... -40 dB.
        for (const char* id : { "delayDuck", "reverbDuck" })
            if (auto* child = findChildWithId(xml, id))
            {
                const double amount = juce::jlimit(0.0, 100.0, readValue(*child));
                // An amount of 25 becomes -10 dB and 100 becomes -40 dB. The step must run once
                // only: a second pass would clamp -10 to 0 and lose the setting, which the version
                // stamp prevents.
                child->setAttribute("value", -0.4 * amount);
            }
    }
}
} // namespace corvane

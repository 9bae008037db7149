// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/PluginProcessor.h"

// The one function JUCE's VST3 wrapper needs from us.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new corvane::CorvaneEffectsAudioProcessor();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "presets/FactoryPresets.h"

#include "core/Parameters.h"

namespace corvane::presets
{
// Real-world values as the parameters read them: reverbType indices 0 Spring, 1 Plate,
// 2 Hall, 3 Room; decay parameters are knob positions in their tables (reverbDecay 4 is
// 3.0 s, hallDecay 4.5 about 4.9 s). Everything a preset leaves out returns to its default.
std::vector<FactoryPreset> createFactoryPresets()
{
    using namespace ids;
    // A row fills FactoryPreset in member order: name, value pairs, description, alias; the last
    // two are empty throughout. Rows stand in program order, so inserting one in the middle moves
    // the index of those after it. A decay must go to the parameter its type reads here: the
    // spring and plate rows set reverbDecay, the hall rows hallDecay, while platePreDelay serves
    // both plate and hall. "Big Hall", for example, picks type 2 with hallDecay 4.5, about 4.9 s,
    // and leaves reverbTone at its default.
    return {
        { "Default", {}, {}, {} },
        { "Surf Spring",
          { { reverbOn, 1.0f }, { reverbType, 0.0f }, { reverbDwell, 7.0f }, { reverbDecay, 4.0f },
            { reverbDrip, 8.0f }, { reverbMix, 40.0f }, { reverbTone, 6.0f } },
          {}, {} },
        { "Tight Spring",
          { { reverbOn, 1.0f }, { reverbType, 0.0f }, { reverbDwell, 4.0f }, { reverbDecay, 1.0f },
            { reverbDrip, 4.0f }, { reverbMix, 25.0f } },
          {}, {} },
        { "Vocal Plate",
          { { reverbOn, 1.0f }, { reverbType, 1.0f }, { reverbDecay, 3.5f }, { platePreDelay, 40.0f },
            { reverbMix, 25.0f }, { reverbTone, 6.0f }, { plateLowCut, 220.0f } },
          {}, {} },
        { "Bright Plate",
          { { reverbOn, 1.0f }, { reverbType, 1.0f }, { reverbDecay, 4.0f }, { platePreDelay, 20.0f },
            { reverbMix, 25.0f }, { reverbTone, 8.5f } },
          {}, {} },
        { "Drum Plate",
          { { reverbOn, 1.0f }, { reverbType, 1.0f }, { reverbDecay, 2.0f }, { platePreDelay, 10.0f },
            { reverbMix, 22.0f }, { plateLowCut, 300.0f }, { reverbTone, 7.0f } },
          {}, {} },
        { "Big Hall",
          { { reverbOn, 1.0f }, { reverbType, 2.0f }, { hallDecay, 4.5f }, { platePreDelay, 30.0f },
            { reverbMix, 30.0f } },
          {}, {} },
        { "Dark Hall",
          { { reverbOn, 1.0f }, { reverbType, 2.0f }, { hallDecay, 4.0f }, { platePreDelay, 20.0f },
            { reverbMix, 28.0f }, { reverbTone, 2.0f } },
          {}, {} },
        { "Small Hall",
          { { reverbOn, 1.0f }, { reverbType, 2.0f }, { hallDecay, 1.0f }, { platePreDelay, 10.0f },
            { reverbMix, 22.0f } },
          {}, {} },
        { "Ambient Hall",
          { { reverbOn, 1.0f }, { reverbType, 2.0f }, { hallDecay, 6.0f }, { platePreDelay, 60.0f },
            { reverbMix, 35.0f }, { hallLowCut, 200.0f }, { reverbHighCut, 8000.0f } },
          {}, {} },
        { "Ducked Plate",
          { { reverbOn, 1.0f }, { reverbType, 1.0f }, { reverbDecay, 4.0f }, { platePreDelay, 30.0f },
            { reverbMix, 35.0f }, { reverbDuck, -28.0f } },
          {}, {} },
        { "Lush Hall",
          { { reverbOn, 1.0f }, { reverbType, 2.0f }, { hallDecay, 5.0f }, { platePreDelay, 40.0f },
            { reverbMix, 30.0f }, { reverbMod, 70.0f }, { reverbWidth, 140.0f } },
          {}, {} },
    };
}
} // namespace corvane::presets

namespace corvane
{
// Hands out a reference to one shared vector, so callers may keep it, and pointers to its entries,
// without copying.
const std::vector<presets::FactoryPreset>& factoryPresets()
{
    // A function-local static is built on the first call, and C++ makes concurrent first callers
    // wait until it is complete. That first call allocates the strings and vectors, so it does not
    // belong on the audio thread.
    static const auto list = presets::createFactoryPresets();
    return list;
}
} // namespace corvane

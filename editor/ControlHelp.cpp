// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ControlHelp.h"

#include "core/Parameters.h"

namespace corvane::controlhelp
{
// Holds the texts of the help panel and groups them into titled sections. helpSections walks the
// controls in list order, opens a section whenever the name changes, and puts the keys last. It
// uses a control's section, name and explanation, and does not read its parameter ids. Both lists
// are built on first use and kept, so the references handed out stay valid.
const std::vector<Control>& controls()
{
    static const std::vector<Control> list {
        { "Reverb", "MODE", "Spring, Plate, Hall or Room. Some knobs change job with the mode.", { ids::reverbType } },
        { "Reverb", "DECAY", "How long the tail lasts.", { ids::reverbDecay, ids::hallDecay, ids::roomDecay } },
        { "Reverb", "DWELL", "Spring: how hard the springs are driven.", { ids::reverbDwell } },
        { "Reverb", "DRIP / DENSITY / SIZE",
          "Spring: the splashy drip. Plate and Hall: how dense the tail is. Room: from a closet to a small room.",
          { ids::reverbDrip, ids::reverbDensity, ids::roomSize } },
        { "Reverb", "TONE", "Darker or brighter reverb.", { ids::reverbTone } },
        { "Reverb", "PRE-DELAY", "A gap before the reverb starts, to keep the dry sound clear.",
          { ids::springPreDelay, ids::platePreDelay } },
        { "Reverb", "MOD SPEED and MOD AMOUNT", "Slow movement in the tail for a lusher sound: how fast, and how much.",
          { ids::reverbModSpeed, ids::reverbMod } },
        { "Reverb", "WIDTH", "Stereo spread of the reverb.", { ids::reverbWidth } },
        { "Reverb", "DUCK", "Turn it down from 0 and the reverb dips while you play. The blue ring shows how much.",
          { ids::reverbDuck } },
        { "Reverb", "MIX", "Dry against reverb.", { ids::reverbMix } },
        { "Filters", "LOW CUT", "Thins the low end of the effect only, so it doesn't muddy the mix.",
          { ids::springLowCut, ids::plateLowCut, ids::hallLowCut, ids::roomLowCut } },
        { "Filters", "HIGH CUT", "Darkens the top of the effect only.", { ids::reverbHighCut } },
        { "Output", "LEVEL", "Final output level.", { ids::outputGain } },
        { "Output", "IN and POWER", "Switch the effect in or out (they move together).", { ids::reverbOn, ids::masterBypass } },
    };
    return list;
}

// Plain text for the panel: nothing here binds a key, so a change in how the controls handle keys
// has to be copied into this list by hand.
const std::vector<presets::PresetBar::TextPair>& keys()
{
    static const std::vector<presets::PresetBar::TextPair> list {
        { "Tab and Shift+Tab", "Move from control to control, in the order of the faceplate." },
        { "Arrow keys", "Turn the knob one step; with Shift, a fine step." },
        { "Page Up and Page Down", "Turn it in larger steps." },
        { "Home and End", "Turn it to either end." },
        { "Delete or Backspace", "Back to its default, as a double-click." },
        { "Space or Enter", "Throw a switch, press a button, open the preset list or a menu." },
        { "Escape", "Close this panel or a menu." },
    };
    return list;
}

std::vector<presets::PresetBar::HelpSection> helpSections()
{
    std::vector<presets::PresetBar::HelpSection> sections;
    for (const auto& control : controls())
    {
        // Only the last section is compared, so controls of one section must stand together in the
        // list: Reverb, Filters, Reverb would give two sections titled Reverb. The list as it
        // stands gives Reverb, Filters and Output. The empty test comes first because back() needs
        // an element.
        if (sections.empty() || sections.back().title != control.section)
            sections.push_back({ control.section, {} });
        sections.back().pairs.emplace_back(control.name, control.explanation);
    }
    sections.push_back({ "Keys", keys() });
    return sections;
}
} // namespace corvane::controlhelp

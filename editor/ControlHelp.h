// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "presets/PresetBar.h"

#include <vector>

namespace corvane::controlhelp
{
// One control of the faceplate as the help panel explains it: the section it is listed under,
// its printed name, what it does, and the parameters it sets (several where it changes job with
// the reverb mode). The help panel and the README's controls table are both made from this list.
struct Control
{
    const char* section;
    const char* name;
    const char* explanation;
    std::vector<const char*> parameterIds;
};

// Every control, in the help panel's order.
const std::vector<Control>& controls();

// The keys of the editor and what each does, for the help panel's "Keys" section.
const std::vector<presets::PresetBar::TextPair>& keys();

// The help panel's sections: those of controls(), then "Keys".
std::vector<presets::PresetBar::HelpSection> helpSections();
} // namespace corvane::controlhelp

// SPDX-License-Identifier: GPL-3.0-or-later
// Preset files, as a user downloads, edits or damages them.
#include "fuzz/FuzzSupport.h"

#include "core/Parameters.h"

namespace corvane::fuzz
{
int fuzzPresetFile(const std::uint8_t* data, std::size_t size)
{
    auto& processor = sharedProcessor();
    auto& library = processor.getPresetLibrary();
    auto& state = processor.getParameterState();

    // The mix is locked and the bypass is on: no preset may change either.
    library.setLockedParameters({ ids::reverbMix });
    auto* mix = state.getParameter(ids::reverbMix);
    auto* bypass = state.getParameter(ids::masterBypass);
    mix->setValueNotifyingHost(mix->convertTo0to1(37.0f));
    bypass->setValueNotifyingHost(1.0f);
    const float mixBefore = mix->getValue();

    const auto file = scratchFile("input.corvane-preset");
    check(file.replaceWithData(data, size), "cannot write the scratch file");
    library.loadPresetFile(file);

    checkParameters(processor);
    check(mix->getValue() == mixBefore, "a preset file changed the locked mix");
    check(bypass->getValue() == 1.0f, "a preset file changed the bypass");
    return 0;
}
} // namespace corvane::fuzz

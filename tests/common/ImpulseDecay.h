// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An engine type heard through the whole plug-in: an impulse with the mix at 100 %, measured
// per octave band on the rendered output by Schroeder backward integration.
#include "../core/ProcessorHarness.h"
#include "analysis/DecayAnalysis.h"
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace corvane::testing
{
// Renders an impulse of 0.5 (at 48 kHz in host blocks of 512 unless told otherwise) through
// the processor at `reverbType` with the mix at 100 % and the given extra settings, and
// measures its decay.
inline analysis::DecayReport measureImpulseDecay(float reverbType, const std::vector<std::pair<const char*, float>>& settings,
                                                 double renderSeconds, double rate = 48000.0, int hostBlockSamples = 512)
{
    ProcessorHarness host;
    host.set(ids::reverbType, reverbType);
    host.set(ids::reverbMix, 100.0f);
    for (const auto& [id, value] : settings)
        host.set(id, value);
    host.prepare(rate, hostBlockSamples);

    auto input = host.constant(static_cast<int>(renderSeconds * rate), 0.0f);
    for (auto& channel : input)
        channel[0] = 0.5f;
    const auto output = host.run(input, hostBlockSamples);

    const float* channels[2] = { output[0].data(), output[1].data() };
    return analysis::measureDecay(channels, 2, output[0].size(), rate);
}

// The T30 of one octave band; a test failure when the band has no valid fit.
inline double t30At(const analysis::DecayReport& report, double centreHz)
{
    for (const auto& band : report.bands)
        if (band.centreHz == centreHz && band.t30.valid)
            return band.t30.decaySeconds;
    ADD_FAILURE() << "no valid T30 in the " << centreHz << " Hz band";
    return 0.0;
}
} // namespace corvane::testing

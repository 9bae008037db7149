// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter texts and values as a host or the editor's text entry hands them over. Input: one
// byte choosing the parameter, four bytes of a float the host asks the text of (any bit
// pattern, NaN included), then the text to parse (UTF-8).
#include "fuzz/FuzzSupport.h"

#include "core/TextFromBytes.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace corvane::fuzz
{
int fuzzParameterText(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t headerBytes = 5;
    if (size < headerBytes)
        return 0;

    const auto& parameters = sharedProcessor().getParameters();
    auto* parameter = parameters[static_cast<int>(data[0]) % parameters.size()];
    float hostValue = 0.0f;
    std::memcpy(&hostValue, data + 1, sizeof(hostValue));
    // Hosts and the editor hand over text as Unicode, never as broken UTF-8.
    const auto text = textFromBytes(data + headerBytes, size - headerBytes);

    const float parsed = parameter->getValueForText(text);
    check(std::isfinite(parsed) && parsed >= 0.0f && parsed <= 1.0f, "a text parses to a value outside 0 ... 1");

    // Texts of any value the host asks about, and the text of what was parsed reads back.
    parameter->getText(hostValue, 128);
    const float reread = parameter->getValueForText(parameter->getText(parsed, 128));
    check(std::isfinite(reread) && reread >= 0.0f && reread <= 1.0f, "a shown text parses to a value outside 0 ... 1");
    return 0;
}
} // namespace corvane::fuzz

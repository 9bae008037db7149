// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <climits>
#include <string>

namespace corvane
{
// The length of the well-formed UTF-8 sequence at bytes[0 .. available), or 0 when there is
// none: no overlong form, no surrogate, nothing above U+10FFFF. JUCE's own check lets those
// through, and a JUCE String holding one counts fewer bytes than it copies.
inline size_t wellFormedUtf8Length(const unsigned char* bytes, size_t available) noexcept
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            secondLow = 0xa0; // below: overlong
        else if (lead == 0xed)
            secondHigh = 0x9f; // above: surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            secondLow = 0x90; // below: overlong
        else if (lead == 0xf4)
            secondHigh = 0x8f; // above: beyond U+10FFFF
    }
    if (length == 0 || length > available || bytes[1] < secondLow || bytes[1] > secondHigh)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xbf)
            return 0;
    return length;
}

// Bytes from outside (a host's state, a file, a server) as a String, up to the first zero byte,
// with every byte that does not begin a well-formed UTF-8 sequence read as '?'. A JUCE String
// must hold well-formed UTF-8: on a broken or overlong sequence its reading and copying run
// past its memory.
inline juce::String textFromBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string cleaned;
    cleaned.reserve(size);
    for (size_t i = 0; bytes != nullptr && i < size && bytes[i] != 0;)
    {
        if (const size_t length = wellFormedUtf8Length(bytes + i, size - i); length > 0)
        {
            cleaned.append(reinterpret_cast<const char*>(bytes + i), length);
            i += length;
        }
        else
        {
            cleaned += '?';
            ++i;
        }
    }
    if (cleaned.size() > static_cast<size_t>(INT_MAX))
        return {};
    return juce::String::fromUTF8(cleaned.data(), static_cast<int>(cleaned.size()));
}
} // namespace corvane

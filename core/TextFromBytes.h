#pragma once

#include <juce_core/juce_core.h>

#include <climits>
#include <string>

namespace corvane
{
// Bytes from outside (a host's state, a file, a server) as a String, up to the first zero byte,
// with every byte that does not belong to a valid UTF-8 sequence read as '?'. A JUCE String
// must hold valid UTF-8: on a broken multi-byte sequence its reading runs past its memory.
inline juce::String textFromBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string cleaned;
    cleaned.reserve(size);
    for (size_t i = 0; bytes != nullptr && i < size && bytes[i] != 0;)
    {
        const unsigned char lead = bytes[i];
        const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
        const auto* sequence = reinterpret_cast<const char*>(bytes + i);
        if (length > 0 && length <= size - i
            && juce::CharPointer_UTF8::isValidString(sequence, static_cast<int>(length)))
        {
            cleaned.append(sequence, length);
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

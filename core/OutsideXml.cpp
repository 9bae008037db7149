// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/OutsideXml.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane
{
namespace
{
// Where the reader's skipping of white space, comments and processing instructions ends.
enum class Landing : std::uint8_t
{
    endOfText,     // it runs out of text (or finds an unclosed comment): the reader stops
    tagOpening,    // a '<' the reader goes on with
    somethingElse, // text
};

// Only the white space every C library's iswspace() agrees on, which JUCE's reader uses: where
// the reader would skip more, this check stops on a character that is not '<' and rejects.
bool isSkippedSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

bool xmlReaderWouldLoop(const juce::String& text)
{
    // Bytes of UTF-8: every character the reader's skipping looks at is ASCII, and no byte of a
    // longer sequence is.
    const char* s = text.toRawUTF8();
    const size_t n = text.getNumBytesAsUTF8();
    if (std::strstr(s, "<!DOCTYPE") != nullptr)
        return true;

    auto startsWith = [s, n](size_t i, const char* what) {
        const size_t length = std::strlen(what);
        return i + length <= n && std::memcmp(s + i, what, length) == 0;
    };

    // From the end backwards: the landing of a skip that starts at each position, and the
    // nearest closing "?>" and "-->" the reader would search for from there. One pass, so a
    // long or hostile text costs time in proportion to its length.
    constexpr size_t none = SIZE_MAX;
    std::vector<Landing> landing(n + 1, Landing::endOfText);
    size_t instructionClose = none; // first "?>" at or after i + 2
    size_t commentClose = none;     // first "-->" at or after i + 4
    for (size_t i = n; i-- > 0;)
    {
        if (startsWith(i + 2, "?>"))
            instructionClose = i + 2;
        if (startsWith(i + 4, "-->"))
            commentClose = i + 4;

        if (isSkippedSpace(s[i]))
            landing[i] = landing[i + 1];
        else if (startsWith(i, "<!--"))
            landing[i] = commentClose == none ? Landing::endOfText : landing[commentClose + 3];
        else if (startsWith(i, "<?"))
        {
            landing[i] = instructionClose == none ? Landing::endOfText : landing[instructionClose + 2];
            if (landing[i] == Landing::somethingElse)
                return true;
        }
        else
            landing[i] = s[i] == '<' ? Landing::tagOpening : Landing::somethingElse;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text)
{
    if (xmlReaderWouldLoop(text))
        return nullptr;
    return juce::parseXML(text);
}
} // namespace corvane

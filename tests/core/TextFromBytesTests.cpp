// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes from outside become a String of well-formed UTF-8: every byte that does not begin a
// well-formed sequence reads as '?', so the String's own byte count matches what it holds and
// copying it stays inside its memory.

#include "core/TextFromBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane
{
namespace
{
struct Case
{
    const char* name;
    std::string bytes;
    std::string text;
};

const Case cases[] = {
    { "plain text", "Corvane 1.3.0\n", "Corvane 1.3.0\n" },
    { "two, three and four byte characters", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5" },
    { "the last characters before the limits", "\xdf\xbf\xed\x9f\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf",
      "\xdf\xbf\xed\x9f\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf" },
    { "ends at a zero byte", std::string("ab\0cd", 5), "ab" },
    { "a sequence cut off at the end", "a\xe2\x82", "a??" },
    { "a lone continuation byte", "a\x85z", "a?z" },
    { "a continuation byte missing", "\xe2" "a\xac", "?a?" },
    { "overlong two bytes", "\xc0\x99\xc1\xbf", "????" },
    { "overlong three bytes", "\xe0\x80\xaf", "???" },
    { "overlong four bytes", "\xf0\x80\x80\xaf", "????" },
    { "a surrogate", "\xed\xa0\x80", "???" },
    { "beyond U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80", "????????" },
    { "a five byte lead", "\xf8\x88\x80\x80\x80", "?????" },
};

TEST(TextFromBytes, KeepsWellFormedUtf8AndReadsEveryOtherByteAsAQuestionMark)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto text = textFromBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_EQ(text.getNumBytesAsUTF8(), c.text.size());
        // A String made from its characters (as substring does for the update cache's reply)
        // counts the bytes it then copies.
        EXPECT_EQ(juce::String(text.getCharPointer()).toStdString(), c.text);
    }
}
} // namespace
} // namespace corvane

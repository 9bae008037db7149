// SPDX-License-Identifier: GPL-3.0-or-later
// XML from outside (host state, preset files) is refused where JUCE 7's reader would never
// return, and otherwise reads exactly as JUCE reads it.

#include "core/OutsideXml.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane
{
namespace
{
struct Case
{
    const char* name;
    const char* text;
};

// JUCE's reader loops on each of these: a processing instruction inside an element, then text.
const Case loopingTexts[] = {
    { "instruction then text", "<?xml version=\"1.0\"?><a><?pi?>text</a>" },
    { "white space around it", "<a>\n  <?pi?>  text</a>" },
    { "text before and after", "<a>before<?pi?>after</a>" },
    { "a comment between", "<a><?pi?> <!-- note --> text</a>" },
    { "two instructions", "<a><b/><?one?><?two?>x</a>" },
    { "inside an entity's name", "<a>&<b><?pi?>x;</a>" },
    { "document type with entities", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>" },
    { "the fuzzer's shape", "<P n=\"1\">x\r\n<Q>Seed 11VV<?xml version=\"1.0\"?>alue=\"0\"/>\r\n</Q></P>" },
};

// ...and returns on these, which must read exactly as JUCE reads them.
const Case readableTexts[] = {
    { "a preset as the product writes it",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<CorvanePreset product=\"Corvane Reverb\" name=\"A &lt;?b?&gt; c\">\n"
      "  <Parameters stateVersion=\"13\">\n    <PARAM id=\"reverbMix\" value=\"35.0\"/>\n  </Parameters>\n"
      "</CorvanePreset>\n" },
    { "instruction then an element", "<a><?pi?>\n <b/></a>" },
    { "instruction then the closing tag", "<a><b/><?pi?></a>" },
    { "instruction then a comment then an element", "<a><?pi?><!-- x --><b/></a>" },
    { "instruction at the end of the text", "<a><?pi?>   " },
    { "unclosed instruction", "<a><?pi text</a>" },
    { "comment then text", "<a><!-- note -->text</a>" },
    { "text then an element", "<a>text<b/>more</a>" },
    { "not XML", "this is not a preset" },
    { "empty", "" },
};

TEST(OutsideXml, RefusesTheShapesJucesReaderLoopsOn)
{
    for (const auto& [name, text] : loopingTexts)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(xmlReaderWouldLoop(juce::String::fromUTF8(text)));
        EXPECT_EQ(parseOutsideXml(juce::String::fromUTF8(text)), nullptr);
    }
}

TEST(OutsideXml, OtherTextsReadExactlyAsJuceReadsThem)
{
    for (const auto& [name, text] : readableTexts)
    {
        SCOPED_TRACE(name);
        const auto string = juce::String::fromUTF8(text);
        EXPECT_FALSE(xmlReaderWouldLoop(string));
        const auto ours = parseOutsideXml(string);
        const auto juces = juce::parseXML(string);
        ASSERT_EQ(ours == nullptr, juces == nullptr);
        if (ours != nullptr)
        {
            EXPECT_TRUE(ours->isEquivalentTo(juces.get(), false));
        }
    }
}

TEST(OutsideXml, LongHostileTextsAreCheckedInOnePass)
{
    // Many unclosed instructions and comments, or a long chain of closed ones: a check that
    // searched again from each would take minutes on these few megabytes.
    std::string unclosed = "<a>", chained = "<a>";
    for (int i = 0; i < 300000; ++i)
    {
        unclosed += "<?<!--";
        chained += "<?x?>";
    }
    chained += "text</a>";
    EXPECT_FALSE(xmlReaderWouldLoop(juce::String(unclosed)));
    EXPECT_TRUE(xmlReaderWouldLoop(juce::String(chained)));
}
} // namespace
} // namespace corvane

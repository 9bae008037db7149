// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessorHarness.h"
#include "core/Parameters.h"
#include "core/VersionedState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvane
{
namespace
{
using testing::ProcessorHarness;

// Checks how the processor saves and restores its state through the binary chunk a host stores.
// Two helpers build chunks, one from well-formed XML and one from raw text, and a third hands a
// chunk to a processor. One test saves from one instance and loads into another; the others load
// handmade chunks into a new instance for each case, then read the parameters back to see what was
// migrated, limited, kept or refused.
juce::MemoryBlock chunkFromXml(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // parseXML returns null for text it can't parse and the result is dereferenced here, so
    // xmlText must be well formed. Broken contents are made by damaging the finished block or
    // through chunkFromText.
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xmlText), block);
    return block;
}

// A chunk as JUCE writes it (magic number, length, text and its terminating zero), for texts
// JUCE's own writer never makes.
juce::MemoryBlock chunkFromText(const char* text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(std::strlen(text) + 1));
    out.write(text, std::strlen(text) + 1);
    return out.getMemoryBlock();
}

void load(ProcessorHarness& h, const juce::MemoryBlock& chunk)
{
    h.processor.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
}

TEST(HostState, RoundTripsEveryParameterAndStampsTheVersion)
{
    ProcessorHarness source;
    source.set(ids::reverbType, 0.0f);
    source.set(ids::reverbDecay, 2.5f);
    source.set(ids::springLowCut, 333.0f);
    source.set(ids::reverbDuck, -17.5f);
    source.set(ids::reverbWidth, 160.0f);

    juce::MemoryBlock chunk;
    source.processor.getStateInformation(chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), static_cast<int>(chunk.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Parameters");
    EXPECT_EQ(xml->getIntAttribute("stateVersion"), currentStateVersion);
    // A new instance starts on "Default"; the settings above modified it.
    EXPECT_EQ(xml->getStringAttribute("preset"), "Default");
    EXPECT_EQ(xml->getStringAttribute("presetModified"), "1");
    EXPECT_TRUE(xml->hasAttribute("locked"));

    ProcessorHarness target;
    load(target, chunk);
    // Both sides are read back from a harness rather than compared with the literals set above, so
    // parameters left untouched are checked too.
    for (const char* id : reverbParameterIds())
        EXPECT_FLOAT_EQ(target.get(id), source.get(id)) << id;
}

TEST(HostState, OldDuckAmountsBecomeThresholdsOnlyBeforeVersionTwelve)
{
    struct Case
    {
        const char* versionAttribute;
        const char* storedDuck;
        float expectedDb;
    };
    // Before version 12 an amount from 0 to 100 maps linearly to 0 to -40 dB: 50 gives -0.4 * 50 =
    // -20. From 12 on the stored number is taken as dB, so 50 ends at the top of the range, 0.
    const Case cases[] = {
        { "", "50", -20.0f },                     // no version counts as 1
        { "stateVersion=\"11\"", "100", -40.0f }, // step 11 still runs
        { "stateVersion=\"11\"", "250", -40.0f }, // amounts above 100 count as 100
        { "stateVersion=\"11\"", "-5", 0.0f },    // negative amounts count as 0
        { "stateVersion=\"12\"", "50", 0.0f },    // already a threshold: the range limits it
        { "stateVersion=\"14\"", "-12", -12.0f }, // newer states load without migration
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.versionAttribute) + " duck " + c.storedDuck);
        ProcessorHarness h;
        load(h, chunkFromXml(juce::String("<Parameters ") + c.versionAttribute
                             + "><PARAM id=\"reverbDuck\" value=\"" + c.storedDuck + "\"/></Parameters>"));
        EXPECT_NEAR(h.get(ids::reverbDuck), c.expectedDb, 1e-4f);
    }
}

TEST(HostState, MissingOrNonFiniteValuesKeepTheCurrentSetting)
{
    // The empty entry leaves the value attribute out altogether; the others hold text that is not
    // a finite number.
    for (const char* stored : { "", "value=\"nan\"", "value=\"inf\"", "value=\"-inf\"" })
    {
        SCOPED_TRACE(stored);
        ProcessorHarness h;
        h.set(ids::reverbWidth, 150.0f);
        h.set(ids::reverbMix, 10.0f);
        load(h, chunkFromXml(juce::String("<Parameters stateVersion=\"13\"><PARAM id=\"reverbWidth\" ") + stored
                             + "/><PARAM id=\"reverbMix\" value=\"80\"/></Parameters>"));
        EXPECT_FLOAT_EQ(h.get(ids::reverbWidth), 150.0f);
        // The valid neighbour must still load: one bad value is skipped without rejecting the
        // whole chunk.
        EXPECT_FLOAT_EQ(h.get(ids::reverbMix), 80.0f);
    }
}

TEST(HostState, DamagedChunksChangeNothing)
{
    juce::MemoryBlock wrongRoot = chunkFromXml("<SomethingElse stateVersion=\"13\"><PARAM id=\"reverbMix\" value=\"90\"/></SomethingElse>");
    juce::MemoryBlock truncated = chunkFromXml("<Parameters><PARAM id=\"reverbMix\" value=\"90\"/></Parameters>");
    // The header still states the full length, which is now more than the bytes that follow it.
    truncated.setSize(truncated.getSize() / 2);
    juce::MemoryBlock notXml = chunkFromXml("<Parameters/>");
    // Offset 8 is just past the magic number and length, so the header stays valid and only the
    // first 11 bytes of text are spoiled.
    notXml.copyFrom("<<<<garbage", 8, 11);
    // These four bytes are the magic number in little-endian order, with no length or text after
    // it.
    juce::MemoryBlock tiny("VC2!", 4);
    juce::MemoryBlock randomBytes(257);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random(3).fillBitsRandomly(randomBytes.getData(), randomBytes.getSize());
    // JUCE's XML reader would never return on this one.
    juce::MemoryBlock instructionBeforeText = chunkFromText(
        "<Parameters stateVersion=\"13\"><?note?>x<PARAM id=\"reverbMix\" value=\"90\"/></Parameters>");

    const std::pair<const char*, juce::MemoryBlock*> cases[] = {
        { "wrong root", &wrongRoot }, { "truncated", &truncated }, { "not xml", &notXml },
        { "shorter than a header", &tiny }, { "random bytes", &randomBytes },
        { "instruction before text", &instructionBeforeText },
    };
    for (const auto& [name, chunk] : cases)
    {
        SCOPED_TRACE(name);
        ProcessorHarness h;
        // Differs from the 90 stored in the readable chunks, so a value that slips through shows.
        h.set(ids::reverbMix, 12.0f);
        load(h, *chunk);
        EXPECT_FLOAT_EQ(h.get(ids::reverbMix), 12.0f);
    }
}
} // namespace
} // namespace corvane

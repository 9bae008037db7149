// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace corvane
{
// True when JUCE 7's XML reader would never return on `text`. Inside an element, its reader
// skips a processing instruction ("<?...?>", with any white space and comments after it) to
// look for a child element; when the next thing is text instead, it steps back to read the text,
// stops at the same "<?" and starts over, for ever. Every "<?" in the text is tried, wherever it
// stands, so the check errs on the side of rejecting. A document type declaration also counts:
// its entities can build the same shape out of pieces. Neither occurs in what the product writes.
bool xmlReaderWouldLoop(const juce::String& text);

// juce::parseXML for text from outside (host state, preset files): nothing when the text is not
// XML or has a shape the reader would loop on.
std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text);
} // namespace corvane

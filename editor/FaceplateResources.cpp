// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/FaceplateResources.h"

#include <BinaryData.h>

namespace corvane
{
namespace
{
// Finds compiled-in resources by name for the faceplate. Both lookups share one helper that
// reports an unknown name as a null pointer, while the typeface is built straight from its own
// data symbol.
const char* resourceData(const juce::String& name, int& size)
{
    size = 0;
    return BinaryData::getNamedResource(name.toRawUTF8(), size);
}
} // namespace

bool hasResource(const juce::String& name)
{
    int size = 0;
    return resourceData(name, size) != nullptr;
}

juce::Image loadResourceImage(const juce::String& name)
{
    int size = 0;
    const auto* data = resourceData(name, size);
    if (data == nullptr || size <= 0)
        return {};
    // The cache identifies an image by its data address, which works because compiled-in data
    // stays in place.
    return juce::ImageCache::getFromMemory(data, size);
}

juce::Typeface::Ptr makeFaceplateTypeface()
{
    return juce::Typeface::createSystemTypefaceFor(BinaryData::ArchivoNarrowBold_ttf,
                                                   static_cast<size_t>(BinaryData::ArchivoNarrowBold_ttfSize));
}
} // namespace corvane

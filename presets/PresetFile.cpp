// SPDX-License-Identifier: GPL-3.0-or-later
#include "presets/PresetFile.h"

#include "core/OutsideXml.h"
#include "core/TextFromBytes.h"

#include <cmath>
#include <limits>

namespace corvane::presets
{
namespace
{
// A sibling's value may exceed this product's range by this much (rounding in its writer).
constexpr double siblingRangeTolerance = 0.001;
} // namespace

// Cuts at the last dot, so "My.Bass.corvane-preset" gives "My.Bass".
juce::String presetNameFromPath(const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

// Returns nothing as soon as a stage fails: no file, no bytes, no XML, wrong root tag, no state
// child. The product name is passed on unjudged; classifyProduct decides whether it belongs here.
std::optional<PresetFileContents> readPresetFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return std::nullopt;

    // Read as bytes and cleaned before parsing: JUCE's XML reader runs past its text on
    // broken UTF-8 (and never returns on some damaged shapes, which parseOutsideXml refuses).
    // A file with a UTF-16 byte-order mark is converted by JUCE.
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return std::nullopt;
    const auto* data = static_cast<const juce::uint8*>(bytes.getData());
    // The size tests come first, so a file of zero or one byte is not indexed past its end.
    const bool utf16 = bytes.getSize() >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
    const bool utf8Mark = bytes.getSize() >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf;
    // The UTF-16 route gets the whole buffer, mark included. For UTF-8 the three mark bytes are
    // skipped and the length shortened to match, so a marked 100-byte file passes 97 bytes on.
    const auto text = utf16 ? juce::String::createStringFromData(data, static_cast<int>(bytes.getSize()))
                            : textFromBytes(data + (utf8Mark ? 3 : 0), bytes.getSize() - (utf8Mark ? 3 : 0));

    PresetFileContents contents;
    contents.root = parseOutsideXml(text);
    if (contents.root == nullptr || !contents.root->hasTagName(presetRootTag))
        return std::nullopt;

    // Points into the tree that root owns: it stays valid when the struct is moved, but not once
    // root is gone.
    contents.state = contents.root->getChildByName(presetStateTag);
    if (contents.state == nullptr)
        return std::nullopt;

    contents.product = contents.root->getStringAttribute("product");
    contents.name = contents.root->hasAttribute("name") ? contents.root->getStringAttribute("name")
                                                        : presetNameFromPath(file);
    return contents;
}

// Matching is exact and case-sensitive. A file that names no product is unknown, not assumed to be
// this product's.
PresetOrigin classifyProduct(const juce::String& product, const juce::String& productName,
                             const juce::StringArray& siblingProducts)
{
    if (product.isEmpty())
        return PresetOrigin::unknown;
    if (product == productName)
        return PresetOrigin::thisProduct;
    if (siblingProducts.contains(product))
        return PresetOrigin::siblingProduct;
    return PresetOrigin::unknown;
}

void keepUnchangeableValues(juce::XmlElement& state, const juce::StringArray& lockedIds, const ParameterLookup& lookup)
{
    // Every element of the identifier: a damaged file may list one twice.
    auto keep = [&state](const juce::String& id, double value) {
        bool found = false;
        for (auto* child : state.getChildIterator())
            if (child->getStringAttribute("id") == id)
            {
                child->setAttribute("value", value);
                found = true;
            }
        return found;
    };

    // The result of keep is ignored here, so a file without the bypass does not gain one.
    if (const auto bypass = lookup(bypassParameterId))
        keep(bypassParameterId, bypass->currentValue);

    for (const auto& id : lockedIds)
    {
        const auto info = lookup(id);
        // An id this product lacks is skipped. One found in the file has been overwritten by keep;
        // one that is missing falls through and is added below, so the state still carries its
        // current value.
        if (!info || keep(id, info->currentValue))
            continue;
        auto* child = state.createNewChildElement("PARAM");
        child->setAttribute("id", id);
        child->setAttribute("value", info->currentValue);
    }
}

std::vector<std::pair<juce::String, double>> siblingValuesToApply(juce::XmlElement& state, int version,
                                                                  const StateMigration& migrate,
                                                                  const juce::StringArray& lockedIds,
                                                                  const ParameterLookup& lookup)
{
    // Migrates in place, one version at a time: a state stored at 2 with version 4 runs steps 2
    // and 3. A state at or above version runs none.
    for (int step = storedVersionOf(state); step < version; ++step)
        if (migrate)
            migrate(state, step);

    std::vector<std::pair<juce::String, double>> values;
    for (auto* child : state.getChildIterator())
    {
        const auto id = child->getStringAttribute("id");
        if (id == bypassParameterId || lockedIds.contains(id))
            continue;
        const auto info = lookup(id);
        if (!info)
            continue;
        // A missing value becomes NaN, which the finite test below rejects, so it isn't mistaken
        // for 0.
        const double value = child->hasAttribute("value") ? child->getStringAttribute("value").getDoubleValue()
                                                          : std::numeric_limits<double>::quiet_NaN();
        // With a range of 0 to 10, 10.0005 passes and 10.01 is dropped.
        if (!std::isfinite(value) || value < info->minimum - siblingRangeTolerance
            || value > info->maximum + siblingRangeTolerance)
            continue;
        values.emplace_back(id, value);
    }
    return values;
}
} // namespace corvane::presets

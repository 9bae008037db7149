#include "presets/PresetFile.h"

#include <cmath>
#include <limits>

namespace corvane::presets
{
namespace
{
// A sibling's value may exceed this product's range by this much (rounding in its writer).
constexpr double siblingRangeTolerance = 0.001;

juce::XmlElement* findChildWithId(juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildIterator())
        if (child->getStringAttribute("id") == id)
            return child;
    return nullptr;
}
} // namespace

juce::String presetNameFromPath(const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

std::optional<PresetFileContents> readPresetFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return std::nullopt;

    PresetFileContents contents;
    contents.root = juce::XmlDocument::parse(file);
    if (contents.root == nullptr || !contents.root->hasTagName(presetRootTag))
        return std::nullopt;

    contents.state = contents.root->getChildByName(presetStateTag);
    if (contents.state == nullptr)
        return std::nullopt;

    contents.product = contents.root->getStringAttribute("product");
    contents.name = contents.root->hasAttribute("name") ? contents.root->getStringAttribute("name")
                                                        : presetNameFromPath(file);
    return contents;
}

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
    if (const auto bypass = lookup(bypassParameterId))
        if (auto* child = findChildWithId(state, bypassParameterId))
            child->setAttribute("value", bypass->currentValue);

    for (const auto& id : lockedIds)
    {
        const auto info = lookup(id);
        if (!info)
            continue;
        auto* child = findChildWithId(state, id);
        if (child == nullptr)
        {
            child = state.createNewChildElement("PARAM");
            child->setAttribute("id", id);
        }
        child->setAttribute("value", info->currentValue);
    }
}

std::vector<std::pair<juce::String, double>> siblingValuesToApply(juce::XmlElement& state, int version,
                                                                  const StateMigration& migrate,
                                                                  const juce::StringArray& lockedIds,
                                                                  const ParameterLookup& lookup)
{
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
        const double value = child->hasAttribute("value") ? child->getStringAttribute("value").getDoubleValue()
                                                          : std::numeric_limits<double>::quiet_NaN();
        if (!std::isfinite(value) || value < info->minimum - siblingRangeTolerance
            || value > info->maximum + siblingRangeTolerance)
            continue;
        values.emplace_back(id, value);
    }
    return values;
}
} // namespace corvane::presets

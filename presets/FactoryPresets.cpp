#include "presets/FactoryPresets.h"

namespace corvane::presets
{
std::vector<FactoryPreset> createFactoryPresets()
{
    return {};
}
} // namespace corvane::presets

namespace corvane
{
const std::vector<presets::FactoryPreset>& factoryPresets()
{
    static const auto list = presets::createFactoryPresets();
    return list;
}
} // namespace corvane

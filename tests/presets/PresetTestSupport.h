// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Parameters.h"
#include "common/TemporaryHome.h"
#include "core/ProcessorHarness.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace corvane::testing
{
// Saves with the process's file-size limit at `bytes`, so the write stops part-way as on a
// full disk; the limit and the signal handler are restored afterwards.
inline juce::Result saveWithWriteCutShort(presets::PresetLibrary& library, const juce::String& name, rlim_t bytes = 200)
{
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous {};
    if (getrlimit(RLIMIT_FSIZE, &previous) != 0)
        return juce::Result::fail("getrlimit failed");
    rlimit limited = previous;
    limited.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
        return juce::Result::fail("setrlimit failed");
    const auto result = library.savePreset(name);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

// A processor whose application-data folder is a fresh temporary folder: HOME and
// XDG_CONFIG_HOME point there, so no real user file is ever read or written.
class PresetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::createTempFile("corvane-preset-home");
        ASSERT_TRUE(home.createDirectory().wasOk());
        useHomeFolder(home);
        harness = std::make_unique<ProcessorHarness>();
    }

    void TearDown() override
    {
        harness.reset();
        home.deleteRecursively();
    }

    juce::File appData() const { return home.getChildFile(".config"); }
    juce::File presetFolder(const juce::String& shortName) const
    {
        return appData().getChildFile("Corvane DSP/Presets").getChildFile(shortName);
    }

    presets::PresetLibrary& library() { return harness->processor.getPresetLibrary(); }
    void set(const char* id, float value) { harness->set(id, value); }
    float get(const char* id) { return harness->get(id); }

    float defaultOf(const char* id)
    {
        auto* parameter = harness->processor.getParameterState().getParameter(id);
        return parameter->convertFrom0to1(parameter->getDefaultValue());
    }

    std::map<juce::String, float> allValues()
    {
        std::map<juce::String, float> values;
        for (const char* id : reverbParameterIds())
            values[id] = get(id);
        return values;
    }

    // Moves every parameter but the bypass away from its default.
    void scramble(juce::Random& random)
    {
        for (const char* id : reverbParameterIds())
            if (juce::String(id) != ids::masterBypass)
            {
                auto* parameter = harness->processor.getParameterState().getParameter(id);
                parameter->setValueNotifyingHost(random.nextFloat());
            }
    }

    // A preset file with the given product and "PARAM" children (id, value text).
    static juce::String presetXml(const juce::String& product, const juce::String& name,
                                  std::initializer_list<std::pair<const char*, const char*>> params,
                                  const juce::String& stateAttributes = "stateVersion=\"13\"")
    {
        juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CorvanePreset";
        if (product.isNotEmpty())
            text << " product=\"" << product << "\"";
        if (name.isNotEmpty())
            text << " name=\"" << name << "\"";
        text << "><Parameters " << stateAttributes << ">";
        for (const auto& [id, value] : params)
            text << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
        return text + "</Parameters></CorvanePreset>";
    }

    static juce::File write(const juce::File& file, const juce::String& text)
    {
        EXPECT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    juce::File home;
    std::unique_ptr<ProcessorHarness> harness;
};
} // namespace corvane::testing

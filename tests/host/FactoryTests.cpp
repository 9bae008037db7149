// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the VST3 factory of the built module directly, as a host's scanner does.

#include "CorvaneBuildPaths.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <string>

namespace
{
using GetFactoryProc = Steinberg::IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

// Loads the module anew for each test and leaves its factory in `factory`. GoogleTest runs
// TearDown even when an ASSERT in SetUp has failed, so both members start null and are checked
// before they are given back.
class Vst3Module : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string binary = std::string(CORVANE_VST3_BUNDLE_PATH) + "/Contents/x86_64-linux/Corvane Reverb.so";
        // RTLD_NOW resolves the module's symbols here, so a missing one fails the load with
        // dlerror's text and not a later call. RTLD_LOCAL keeps its symbols out of the lookups of
        // libraries loaded afterwards.
        handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(handle, "ModuleEntry"));
        ASSERT_NE(entry, nullptr);
        // On Linux a VST3 host hands the dlopen handle to ModuleEntry before it asks for the
        // factory.
        ASSERT_TRUE(entry(handle));
        auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
        ASSERT_NE(getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE(factory, nullptr);
    }

    void TearDown() override
    {
        // SetUp in reverse: the factory's code lives in the module, so it is released before
        // ModuleExit, and dlclose comes last.
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            if (auto exit = reinterpret_cast<ModuleExitProc>(dlsym(handle, "ModuleExit")))
                exit();
            dlclose(handle);
        }
    }

    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

TEST_F(Vst3Module, FactoryNamesTheVendorAndOffersTheEffectAndItsController)
{
    Steinberg::PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_STREQ(info.vendor, "Corvane DSP");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, Steinberg::PFactoryInfo::kUnicode);
    // The audio module and its controller. (JUCE releases after the one we build with add
    // a third, VST2-compatibility class in front of them.)
    EXPECT_EQ(factory->countClasses(), 2);
}

TEST_F(Vst3Module, ClassInfosCarryTheProductIdentity)
{
    // queryInterface hands out a reference of its own, paired with the release() at the end of the
    // test; the fixture's `factory` keeps its own.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(factory->queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)),
              Steinberg::kResultOk);

    struct Expected
    {
        const char* category;
        const char* subCategories;
    };
    const Expected expected[] = {
        { "Audio Module Class", "Fx" },
        { "Component Controller Class", "Fx" },
    };
    // The class index is also the row in `expected`, so the order is checked too: audio module
    // first, controller second.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(expected[i].category);
        Steinberg::PClassInfo2 info;
        ASSERT_EQ(factory2->getClassInfo2(i, &info), Steinberg::kResultOk);
        EXPECT_STREQ(info.category, expected[i].category);
        EXPECT_STREQ(info.name, "Corvane Reverb");
        EXPECT_STREQ(info.vendor, "Corvane DSP");
        EXPECT_STREQ(info.version, "1.2.0");
        EXPECT_STREQ(info.sdkVersion, "VST 3.7.12");
        EXPECT_STREQ(info.subCategories, expected[i].subCategories);
        EXPECT_EQ(info.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ(info.classFlags, 0u);
    }
    factory2->release();
}
} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-vst3info [BUNDLE]: the factory of a VST3 module, one fact per line, in a form that
// is the same on every platform for the same plug-in (so two platforms' lines can be diffed).

#include "CorvaneBuildPaths.h"

#include <juce_core/juce_core.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
using GetFactoryProc = Steinberg::IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();

// The module inside a bundle: Contents/x86_64-win/NAME.vst3 on Windows,
// Contents/x86_64-linux/NAME.so on Linux.
juce::File moduleOf(const juce::File& bundle)
{
    // A bundle is a folder, so a plain file is taken to be the module itself.
    if (bundle.existsAsFile())
        return bundle;
#if JUCE_WINDOWS
    return bundle.getChildFile("Contents/x86_64-win").getChildFile(bundle.getFileName());
#else
    return bundle.getChildFile("Contents/x86_64-linux").getChildFile(bundle.getFileNameWithoutExtension() + ".so");
#endif
}

// The factory's text fields are fixed-size arrays that may be full to the last byte with no
// terminating zero, so the length is capped at size. Callers pass sizeof of the field, because the
// array decays to a pointer here and its size is lost.
juce::String text(const char* chars, size_t size)
{
    return juce::String::fromUTF8(chars, static_cast<int>(strnlen(chars, size)));
}

// The class id as the plug-in declares it (four 32-bit words): where the SDK is COM-compatible
// (Windows) the first eight bytes are stored in GUID order, so they are turned back here.
juce::String hex(const Steinberg::TUID id)
{
    unsigned char bytes[16];
    std::memcpy(bytes, id, sizeof bytes);
#if COM_COMPATIBLE
    // A first word 01020304 is stored as 04 03 02 01, and the first two swaps restore it. A second
    // word 05060708 is stored as 06 05 08 07, which the last two put right. The other eight bytes
    // are already in order.
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
#endif
    // A group size of 0 leaves out the spaces, giving 32 digits in a row.
    return juce::String::toHexString(bytes, 16, 0).toUpperCase();
}

void print(const juce::String& line)
{
    std::printf("%s\n", line.toRawUTF8());
}
} // namespace

int main(int argc, char** argv)
{
    // A relative argument is resolved against the working directory; without one, the bundle path
    // set at build time is used.
    const juce::File bundle(argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                                     : juce::File(CORVANE_VST3_BUNDLE_PATH));
    const auto module = moduleOf(bundle);

    // Declared before all that comes from the module: the library is unloaded when this object
    // goes out of scope, at the end of main.
    juce::DynamicLibrary library;
    if (!library.open(module.getFullPathName()))
    {
        std::fprintf(stderr, "Cannot load %s\n", module.getFullPathName().toRawUTF8());
        return 1;
    }

    // Windows modules export InitDll/ExitDll, Linux ones ModuleEntry/ModuleExit.
    auto exitModule = reinterpret_cast<ModuleExitProc>(library.getFunction("ModuleExit"));
    // The exported names decide which convention applies, not the platform. The entry function has
    // to run before the factory is requested, and ModuleEntry needs the library's native handle
    // while InitDll takes nothing.
    if (auto entry = reinterpret_cast<ModuleEntryProc>(library.getFunction("ModuleEntry")))
        entry(library.getNativeHandle());
    else if (auto init = reinterpret_cast<InitDllProc>(library.getFunction("InitDll")))
    {
        init();
        exitModule = reinterpret_cast<ModuleExitProc>(library.getFunction("ExitDll"));
    }

    auto getFactory = reinterpret_cast<GetFactoryProc>(library.getFunction("GetPluginFactory"));
    // One null test below covers both a module without the export and an export that returns no
    // factory.
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
    {
        std::fprintf(stderr, "%s has no VST3 factory\n", module.getFullPathName().toRawUTF8());
        return 1;
    }

    Steinberg::PFactoryInfo info;
    // If this call fails, the factory lines are left out and the classes are still listed.
    if (factory->getFactoryInfo(&info) == Steinberg::kResultOk)
    {
        print("factory.vendor: " + text(info.vendor, sizeof(info.vendor)));
        print("factory.url: " + text(info.url, sizeof(info.url)));
        print("factory.email: " + text(info.email, sizeof(info.email)));
        print("factory.flags: " + juce::String(info.flags));
    }

    const auto count = factory->countClasses();
    print("classes: " + juce::String(count));

    // Stays null when the factory does not offer the extended interface. When it does, the query
    // adds a reference, which has to be released separately below.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    factory->queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));
    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        // The index makes each line unique and keeps the factory's order, as in class.0.name.
        const auto prefix = "class." + juce::String(i) + ".";
        Steinberg::PClassInfo2 info2;
        // The fallback is chosen per class: without the extended interface, or when it fails for
        // this index, only the id, category and name from the basic record are printed.
        if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == Steinberg::kResultOk)
        {
            print(prefix + "cid: " + hex(info2.cid));
            print(prefix + "category: " + text(info2.category, sizeof(info2.category)));
            print(prefix + "name: " + text(info2.name, sizeof(info2.name)));
            print(prefix + "vendor: " + text(info2.vendor, sizeof(info2.vendor)));
            print(prefix + "version: " + text(info2.version, sizeof(info2.version)));
            print(prefix + "sdkVersion: " + text(info2.sdkVersion, sizeof(info2.sdkVersion)));
            print(prefix + "subCategories: " + text(info2.subCategories, sizeof(info2.subCategories)));
            print(prefix + "cardinality: " + juce::String(info2.cardinality));
            print(prefix + "classFlags: " + juce::String(info2.classFlags));
        }
        else
        {
            Steinberg::PClassInfo plain;
            if (factory->getClassInfo(i, &plain) == Steinberg::kResultOk)
            {
                print(prefix + "cid: " + hex(plain.cid));
                print(prefix + "category: " + text(plain.category, sizeof(plain.category)));
                print(prefix + "name: " + text(plain.name, sizeof(plain.name)));
            }
        }
    }

    // Teardown runs in reverse: both factory references are released first, then the module's exit
    // function runs, and the library is unloaded last. Releasing any later would call code in a
    // module that has already shut down.
    if (factory2 != nullptr)
        factory2->release();
    factory->release();
    if (exitModule != nullptr)
        exitModule();
    return 0;
}

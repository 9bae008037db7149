#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace corvane::testing
{
// Points HOME and XDG_CONFIG_HOME, where JUCE finds the user's application-data folder, at
// `home`: the plug-in's preset folders then lie inside it, and no test reads or writes a
// real user's files. Child processes inherit it.
inline void useHomeFolder(const juce::File& home)
{
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
}

// A fresh home folder for as long as it lives, deleted afterwards.
struct TemporaryHome
{
    TemporaryHome() : folder(juce::File::createTempFile("corvane-home"))
    {
        folder.createDirectory();
        useHomeFolder(folder);
    }

    ~TemporaryHome() { folder.deleteRecursively(); }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File folder;
};
} // namespace corvane::testing

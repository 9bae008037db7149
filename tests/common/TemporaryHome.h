// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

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

// A fresh home folder for as long as it lives, deleted afterwards; the home folder set
// before is set again.
struct TemporaryHome
{
    TemporaryHome() : folder(juce::File::createTempFile("corvane-home"))
    {
        folder.createDirectory();
        useHomeFolder(folder);
    }

    ~TemporaryHome()
    {
        restore("HOME", oldHome);
        restore("XDG_CONFIG_HOME", oldConfigHome);
        folder.deleteRecursively();
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File folder;

private:
    static std::optional<std::string> read(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    const std::optional<std::string> oldHome = read("HOME");
    const std::optional<std::string> oldConfigHome = read("XDG_CONFIG_HOME");
};
} // namespace corvane::testing

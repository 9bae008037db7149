// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorSettings.h"

namespace corvane
{
// Keeps the chosen window size in a per-user XML file and picks the size an editor opens at.
// Reading gives the raw number, and chooseWindowPercent then drops what is not on offer. The
// file's name, folder and format come from fileOptions, so changing them would leave stored
// settings behind. A write goes to disk at once instead of waiting for the 3000 ms delay.
juce::PropertiesFile::Options EditorSettings::fileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Settings";
    options.filenameSuffix = ".xml";
    options.folderName = "Corvane DSP";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File EditorSettings::defaultFile()
{
   #if JUCE_MAC || JUCE_IOS
    return fileOptions().getDefaultFile();
   #else
    // JUCE's own default on Linux is a folder in the home directory; keep the file with the
    // rest of the product's data in the application-data folder, as on Windows.
    const auto options = fileOptions();
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(options.folderName)
        .getChildFile(options.applicationName + options.filenameSuffix);
   #endif
}

EditorSettings::EditorSettings() : file(defaultFile(), fileOptions()) {}

EditorSettings::~EditorSettings()
{
    file.saveIfNeeded();
}

int EditorSettings::readWindowSize() const
{
    return file.getIntValue(windowSizeKey, 0);
}

void EditorSettings::writeWindowSize(int percent)
{
    file.setValue(windowSizeKey, percent);
    // The lock is held across the test and the save, so no other thread can change the properties
    // in between.
    const juce::ScopedLock lock(file.getLock());
    if (file.needsToBeSaved())
        file.save();
}

bool EditorSettings::isOfferedWindowSize(int percent) noexcept
{
    return percent == 100 || percent == 125 || percent == 150;
}

int EditorSettings::chooseWindowPercent(int stored, std::optional<int> displayUserAreaWidth, float layoutWidth) noexcept
{
    if (isOfferedWindowSize(stored))
        return stored;
    // A layout 1000 wide needs 937.5 + 120 = 1057.5: a display 1058 wide gives 125, one 1057 wide
    // gives 100.
    const float neededWidth = layoutWidth * 0.75f * 1.25f + 120.0f;
    return displayUserAreaWidth.has_value() && static_cast<float>(*displayUserAreaWidth) >= neededWidth ? 125 : 100;
}
} // namespace corvane

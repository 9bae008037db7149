// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <optional>

namespace corvane
{
// The per-user editor settings file shared by every instance of the plug-in in a process:
// the window size chosen from the preset bar's Size menu. Hold it through
// SharedEditorSettings: the file is opened by the first holder and saved and closed when the
// last one lets go, so it never outlives the editors (and JUCE's message loop) that use it.
class EditorSettings
{
public:
    static constexpr const char* windowSizeKey = "windowSize";

    EditorSettings();
    ~EditorSettings(); // saves changes still pending

    // The options the file is created with (name "Settings" + ".xml" in "Corvane DSP").
    static juce::PropertiesFile::Options fileOptions();

    // Where the file lives: "Corvane DSP/Settings.xml" in the user's application-data folder.
    static juce::File defaultFile();

    // The stored window size in percent, 0 when absent or unreadable. Any stored number is
    // returned as it stands; isOfferedWindowSize tells whether the editor can use it.
    int readWindowSize() const;

    // Stores a window size and saves the file at once. A failed save is ignored.
    void writeWindowSize(int percent);

    // 100, 125 or 150: the sizes the Size menu offers.
    static bool isOfferedWindowSize(int percent) noexcept;

    // The size an editor opens at: the stored one when offered, else 125 % when the main
    // display's user area (pixels, none when there is no display) is at least
    // layoutWidth × 0.75 × 1.25 + 120 wide, else 100 %.
    static int chooseWindowPercent(int stored, std::optional<int> displayUserAreaWidth, float layoutWidth) noexcept;

    juce::PropertiesFile& getFile() noexcept { return file; }

private:
    juce::PropertiesFile file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorSettings)
};

// The one settings file of the process, alive while any holder is.
using SharedEditorSettings = juce::SharedResourcePointer<EditorSettings>;
} // namespace corvane

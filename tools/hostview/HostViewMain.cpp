// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-hostview: opens the plug-in's editor from the built VST3 bundle in a desktop window,
// the way a DAW opens it, after an optional preset and settings. For looking at the editor as a
// user sees it (and for screenshots under Xvfb).
//
//   corvane-hostview [--plugin BUNDLE] [--preset NAME|FILE] [--set ID=VALUE]... [--seconds S]

#include "tools/render/HostedPlugin.h"
#include "tools/render/RenderError.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace corvane::render
{
namespace
{
// No audio device is opened here: the rate and block size are only what the plug-in instance is
// created with.
constexpr double viewSampleRate = 48000.0;
constexpr int viewBlockSize = 512;

class EditorWindow : public juce::DocumentWindow
{
public:
    // Takes ownership of the editor: setContentOwned deletes it together with the window, and its
    // true argument sizes the window to fit the editor.
    explicit EditorWindow(juce::AudioProcessorEditor* editor)
        : DocumentWindow("Corvane Reverb", juce::Colours::black, DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(false);
        setContentOwned(editor, true);
        setResizable(editor->isResizable(), false);
        setTopLeftPosition(20, 20);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }
};

class HostViewApplication : public juce::JUCEApplicationBase, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "corvane-hostview"; }
    const juce::String getApplicationVersion() override { return "1"; }
    // Several views may run side by side, which leaves anotherInstanceStarted with nothing to do.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        // A RenderError from open becomes a message and the process's exit status. Shutdown still
        // runs after quit, possibly with one or both pointers null, which reset accepts.
        try
        {
            open(getCommandLineParameterArray());
        }
        catch (const RenderError& error)
        {
            std::cerr << "corvane-hostview: " << error.what() << "\n";
            setApplicationReturnValue(error.exitStatus);
            quit();
        }
    }

    void shutdown() override
    {
        // The window goes first because it owns the editor, and an editor must be deleted before
        // the processor it belongs to.
        window.reset();
        plugin.reset();
    }

    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}

private:
    void open(const juce::StringArray& args)
    {
        juce::File bundle = HostedPlugin::findDefaultBundle();
        juce::String preset;
        juce::StringArray settings;
        double seconds = 0.0;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            // An option that needs a value but stands last matches no branch below, so it ends in
            // the unknown option error.
            const bool hasValue = i + 1 < args.size();
            if (arg == "--plugin" && hasValue)
                bundle = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
            else if (arg == "--preset" && hasValue)
                preset = args[++i];
            else if (arg == "--set" && hasValue)
                settings.add(args[++i]);
            else if (arg == "--seconds" && hasValue)
                seconds = args[++i].getDoubleValue();
            else
                throw usageError(("unknown option " + arg.quoted()
                                  + " (use --plugin BUNDLE, --preset NAME, --set ID=VALUE, --seconds S)").toStdString());
        }

        plugin = std::make_unique<HostedPlugin>(bundle, viewSampleRate, viewBlockSize);
        if (preset.isNotEmpty())
            plugin->loadPreset(preset);
        // Settings come after the preset so that they override its values, and in the order given,
        // so a later one for the same ID wins.
        for (const auto& setting : settings)
        {
            if (! setting.contains("="))
                throw usageError(("--set takes ID=VALUE, not " + setting.quoted()).toStdString());
            // Splits at the first equals sign: "a=b=c" sets a to "b=c".
            plugin->setParameter(setting.upToFirstOccurrenceOf("=", false, false), setting.fromFirstOccurrenceOf("=", false, false));
        }
        // Runs one silent block before the editor exists, so that values the plug-in changed
        // itself have reached the host side by then.
        plugin->flushParameterChanges();

        auto* editor = plugin->getInstance().createEditorIfNeeded();
        if (editor == nullptr)
            throw fileError("the plug-in offers no editor");
        window = std::make_unique<EditorWindow>(editor);
        // Without --seconds, or with zero, a negative number or text that reads as zero, the
        // window stays until it is closed; 2.5 closes it after 2500 ms.
        if (seconds > 0.0)
            startTimer(juce::roundToInt(seconds * 1000.0));
    }

    void timerCallback() override
    {
        // A JUCE timer repeats until stopped, so this makes it a single shot.
        stopTimer();
        quit();
    }

    // Declared before window: members are destroyed in reverse order, so the editor goes before
    // its plug-in here too.
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<EditorWindow> window;
};
} // namespace
} // namespace corvane::render

START_JUCE_APPLICATION(corvane::render::HostViewApplication)

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/ChromeSwitch.h"
#include "editor/EditorSettings.h"
#include "editor/FaceplateKnob.h"
#include "editor/FaceplateLayout.h"
#include "editor/FaceplateLookAndFeel.h"
#include "editor/InButton.h"
#include "editor/MixLock.h"
#include "editor/PingPongWidth.h"
#include "editor/UpdateTag.h"
#include "presets/PresetBar.h"
#include "presets/PresetLibrary.h"
#include "update/UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace corvane
{
// What the editor reaches of the plug-in it edits; the plug-in hands it over when it creates
// the editor. The editor never calls an engine.
struct EditorContext
{
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    presets::PresetLibrary& presetLibrary;
    UpdateCheck* updateCheck; // null when the process has no update check
    // Ducking amount (0 ... 1) of the last processed sample: written by the audio thread.
    const std::atomic<float>& duckAmount;
};

// The window's rules as plain functions, so they can be checked without a window.
namespace editorwindow
{
inline constexpr float presetBarHeight = 54.0f;   // units above the faceplate
inline constexpr int timerIntervalMs = 33;
inline constexpr float tickSeconds = 0.033333335f; // one timer tick, as the smoothing sees it
inline constexpr float duckRiseSeconds = 0.01f;
inline constexpr float duckFallSeconds = 0.15f;
inline constexpr float duckRepaintStep = 0.002f;  // the ring repaints when it moves more than this
inline constexpr float duckRingSquare = 104.0f;   // side of the repainted square, times the knob's scale
inline constexpr int maxModeIndex = 6;

struct Size
{
    int width = 0;
    int height = 0;
    bool operator==(const Size& other) const noexcept { return width == other.width && height == other.height; }
};

struct SizeLimits
{
    Size minimum, maximum;
};

// Width over height of the whole editor (faceplate plus preset bar), in single precision.
float aspectRatio(float layoutWidth, float layoutHeight) noexcept;
// The host and corner may resize between 62.5 % and 150 % of the layout's width.
SizeLimits sizeLimits(float layoutWidth, float aspect) noexcept;
// The window at one of the Size menu's percentages (100 % is three quarters of the layout).
Size sizeForPercent(float layoutWidth, float aspect, int percent) noexcept;

// The reverb-type slot a mode swap binds to: the raw type rounded, within 0 .. 6.
int modeIndex(float rawType) noexcept;

// Which scale an alternate binding shows for a switch value: 0 primary, 1..3 an alternate.
// `showFrom` holds the thresholds of alternates one to three (absent ones never reached),
// `hasId` whether alternates two and three name a parameter.
int alternateIndexFor(float switchValue, const std::array<float, 3>& showFrom, bool hasId2, bool hasId3) noexcept;

// One tick of the duck ring's smoothing towards `amount` (fast up, slow down).
float smoothDuckDisplay(float displayed, float amount) noexcept;

// The name a screen reader gives the control driving a parameter, as the faceplate prints
// it. A knob that follows the reverb type names the types its parameter serves ("Pre-delay,
// plate, hall and room"). Empty for a parameter the faceplate does not know.
juce::String controlTitle(const juce::String& parameterId);

// Controls whose centres lie this close vertically share a row of the focus order.
inline constexpr float focusRowUnits = 80.0f;

// The faceplate's focus order: section by section (left to right), each row by row (top to
// bottom) and left to right within a row; controls outside every section come last, top to
// bottom. `sectionAreas` and `centres` are in faceplate units; the result holds indices
// into `centres`.
std::vector<size_t> focusOrder(const std::vector<juce::Rectangle<float>>& sectionAreas,
                               const std::vector<juce::Point<float>>& centres);
} // namespace editorwindow

// The plug-in's window: a photographic faceplate under a preset bar, every control built from
// the layout resource and attached to its parameter by ID. A few knobs follow the reverb type
// to other parameters and printed scales; the IN lamp fades with POWER; a ring round DUCK
// shows how far the reverb dips. The whole picture scales with the window.
class CorvaneEffectsAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit CorvaneEffectsAudioProcessorEditor(const EditorContext& context);
    // The same from another layout document; one that cannot drive a faceplate gives the
    // plain editor.
    CorvaneEffectsAudioProcessorEditor(const EditorContext& context, const juce::String& layoutText);
    ~CorvaneEffectsAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Tab into the window when it has the focus itself: to the first control, or with Shift
    // to the last.
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;

    // Every control in the order Tab visits them: the preset bar left to right, the update
    // notice, then the faceplate (see editorwindow::focusOrder). The open help panel stands
    // alone, as the rest of the window is behind it.
    std::vector<juce::Component*> getFocusOrder();

    // Window size at a Size-menu percentage, with the resize limits and the fixed aspect.
    void applyWindowSize(float layoutWidth, float aspect, int percent);
    // The Size menu's choice: remembered in the settings file, then applied.
    void chooseWindowSize(int percent);
    // Points the re-targeting knobs at the parameters the reverb type asks for. A knob held
    // under the pointer keeps its parameter until it is let go.
    void updateModeBindings();
    // One 33 ms tick: bindings, the duck ring and the lamp.
    void tick();

    // For tests and tools.
    bool hasFaceplate() const noexcept { return usableLayout; }
    const FaceplateLayout& getLayout() const noexcept { return layout; }
    FaceplateKnob* findKnob(const juce::String& primaryParam) const;
    juce::String boundParameterOf(const juce::String& primaryParam) const;
    const std::vector<std::unique_ptr<InButton>>& getButtons() const noexcept { return buttons; }
    const std::vector<std::unique_ptr<ChromeSwitch>>& getSwitches() const noexcept { return switches; }
    float getLampLevel() const noexcept { return lampLevel; }
    float getDuckDisplay() const noexcept { return duckDisplay; }
    juce::Component& getFaceplate() noexcept { return faceplate; }
    MixLock* getMixLock() const noexcept { return mixLock.get(); }
    presets::PresetBar& getPresetBar() noexcept { return presetBar; }
    UpdateTag& getUpdateTag() noexcept { return updateTag; }
    int getWindowPercent() const noexcept { return windowPercent; }

private:
    // The faceplate photograph, with an overlay drawn over it before the controls and the
    // light and vignette of the photograph over everything.
    class Faceplate : public juce::Component
    {
    public:
        explicit Faceplate(juce::Image background);
        void paint(juce::Graphics& g) override;
        void paintOverChildren(juce::Graphics& g) override;

        std::function<void(juce::Graphics&)> paintOverlay;

    private:
        juce::Image background;
    };

    struct AlternateBinding
    {
        FaceplateKnob* knob = nullptr;
        size_t knobIndex = 0;
        const std::atomic<float>* switchValue = nullptr;
        std::array<float, 3> showFrom { 1.0e9f, 1.0e9f, 1.0e9f };
        std::array<juce::String, 4> ids; // the primary parameter, then alternates one to three (empty when absent)
        juce::String boundId;
    };

    struct ModeSwap
    {
        FaceplateKnob* knob = nullptr;
        size_t knobIndex = 0;
        const std::atomic<float>* switchValue = nullptr;
        std::array<juce::String, editorwindow::maxModeIndex + 1> ids;
        int current = 0;
    };

    void timerCallback() override { tick(); }
    void buildFaceplate();
    void buildPlainEditor();
    void attachKnob(size_t index, const juce::String& parameterId);
    void retarget(size_t index, FaceplateKnob& knob, int alternate, const juce::String& parameterId);
    void paintDuckRing(juce::Graphics& g);
    void orderFaceplateControls();
    void updateDuckRing();
    void updateLamp();
    juce::RangedAudioParameter* parameter(const juce::String& id) const;

    const EditorContext context;
    juce::AudioProcessorValueTreeState& state;

    FaceplateLookAndFeel lookAndFeel;
    FaceplateLayout layout;
    bool usableLayout = false;
    Faceplate faceplate;
    std::vector<std::unique_ptr<FaceplateKnob>> knobs;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> knobAttachments;
    std::vector<std::unique_ptr<InButton>> buttons;
    std::vector<std::unique_ptr<ChromeSwitch>> switches;
    std::vector<AlternateBinding> alternateBindings;
    std::vector<ModeSwap> modeSwaps;
    const std::atomic<float>* bypassValue = nullptr;
    float lampLevel = 1.0f;

    const KnobSpec* duckKnob = nullptr;
    juce::RangedAudioParameter* duckParameter = nullptr;
    float duckDisplay = 0.0f;
    float lastDuckValue = -1.0f;

    PingPongWidth pingPongWidth;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    PrintedLegend serialLegend;
    UpdateTag updateTag;
    std::unique_ptr<MixLock> mixLock;
    std::vector<juce::Component*> faceplateFocusOrder; // the faceplate's controls, in Tab order
    juce::TooltipWindow tooltipWindow { this };
    presets::PresetBar presetBar;

    // Shown when the layout resource cannot drive a faceplate: JUCE's plain parameter list.
    std::unique_ptr<juce::GenericAudioProcessorEditor> plainEditor;

    SharedEditorSettings settings;
    int windowPercent = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvaneEffectsAudioProcessorEditor)
};
} // namespace corvane

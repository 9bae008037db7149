// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/PluginEditor.h"

#include "core/Parameters.h"
#include "core/ProductInfo.h"
#include "editor/ControlHelp.h"
#include "editor/FaceplateResources.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace corvane
{
namespace editorwindow
{
// Builds the plug-in window from a parsed layout and keeps it in step with the parameters. The
// constructor picks either the drawn faceplate or JUCE's generic editor; the faceplate path
// creates the controls, binds them to parameters and starts a timer. tick then rebinds knobs whose
// mode has changed and moves the duck ring and the lamp. knobs and knobAttachments share one
// index, which rebinding relies on. Controls stay in layout units, and resized scales them with a
// transform. The editorwindow functions hold the arithmetic for sizes, modes, smoothing and focus
// order.
float aspectRatio(float layoutWidth, float layoutHeight) noexcept
{
    return layoutWidth / (layoutHeight + presetBarHeight);
}

// Heights come from the unrounded widths, so rounding does not build up. A layout 1000 wide with
// an aspect of 2.5 may range from 625 x 250 to 1500 x 600.
SizeLimits sizeLimits(float layoutWidth, float aspect) noexcept
{
    const float minimumWidth = layoutWidth * 0.625f;
    const float maximumWidth = layoutWidth * 1.5f;
    return { { juce::roundToInt(minimumWidth), juce::roundToInt(minimumWidth / aspect) },
             { juce::roundToInt(maximumWidth), juce::roundToInt(maximumWidth / aspect) } };
}

Size sizeForPercent(float layoutWidth, float aspect, int percent) noexcept
{
    // 100 % stands for three quarters of the layout width: a layout 1000 wide opens at 750, and
    // 200 % gives 1500, the upper limit in sizeLimits.
    const float width = static_cast<float>(percent) * 0.75f / 100.0f * layoutWidth;
    return { juce::roundToInt(width), juce::roundToInt(width / aspect) };
}

int modeIndex(float rawType) noexcept
{
    // Converting NaN or infinity to int is undefined, so such values are turned into mode 0 before
    // the cast.
    if (! std::isfinite(rawType))
        return 0;
    // The result indexes the id tables, hence the clamp. A raw 1.6 becomes mode 2.
    return juce::jlimit(0, maxModeIndex, static_cast<int>(std::nearbyint(rawType)));
}

// Thresholds are tested from the highest down, so the last one reached wins. With thresholds 1, 2
// and 3, a value of 2.4 selects alternate 2, or alternate 1 when there is no second id. 0 means
// the knob's primary parameter.
int alternateIndexFor(float a, const std::array<float, 3>& showFrom, bool hasId2, bool hasId3) noexcept
{
    if (hasId3 && a >= showFrom[2])
        return 3;
    if (hasId2 && a >= showFrom[1])
        return 2;
    if (a >= showFrom[0])
        return 1;
    return 0;
}

float smoothDuckDisplay(float displayed, float amount) noexcept
{
    const float tau = amount > displayed ? duckRiseSeconds : duckFallSeconds;
    // One-pole smoothing: c is the share of the gap left after a tick. If the tick were a tenth of
    // tau, c would be about 0.905 and the display would cover 9.5 % of the distance.
    const float c = std::exp(-(tickSeconds / tau));
    return (1.0f - c) * (amount - displayed) + displayed;
}

// The table is searched in order, and an id that is not in it gives an empty title.
juce::String controlTitle(const juce::String& parameterId)
{
    static const std::pair<const char*, const char*> titles[] = {
        { "springLowCut", "Low cut, spring" },
        { "plateLowCut", "Low cut, plate" },
        { "hallLowCut", "Low cut, hall" },
        { "roomLowCut", "Low cut, room" },
        { "reverbHighCut", "High cut" },
        { "reverbType", "Mode" },
        { "reverbDrip", "Drip, spring" },
        { "reverbDensity", "Density, plate and hall" },
        { "roomSize", "Size, room" },
        { "reverbModSpeed", "Mod speed" },
        { "springPreDelay", "Pre-delay, spring" },
        { "platePreDelay", "Pre-delay, plate, hall and room" },
        { "reverbDecay", "Decay, spring and plate" },
        { "hallDecay", "Decay, hall" },
        { "roomDecay", "Decay, room" },
        { "reverbDwell", "Dwell" },
        { "reverbTone", "Tone" },
        { "reverbMod", "Mod amount" },
        { "reverbDuck", "Duck" },
        { "reverbMix", "Mix" },
        { "reverbOn", "In" },
        { "reverbWidth", "Width" },
        { "outputGain", "Level" },
        { "masterBypass", "Power" },
    };
    for (const auto& [id, title] : titles)
        if (parameterId == id)
            return title;
    return {};
}

// Returns indices into centres, with each index appearing once: sections from left to right, rows
// from the top within a section, then left to right within a row. With a row tolerance of 10,
// centres (50, 100), (20, 104) and (30, 160) in one section come out as 1, 0, 2.
std::vector<size_t> focusOrder(const std::vector<juce::Rectangle<float>>& sectionAreas,
                               const std::vector<juce::Point<float>>& centres)
{
    std::vector<size_t> sectionsLeftToRight(sectionAreas.size());
    std::iota(sectionsLeftToRight.begin(), sectionsLeftToRight.end(), size_t { 0 });
    // Sections that share a left edge keep their layout order, because the sort is stable.
    std::stable_sort(sectionsLeftToRight.begin(), sectionsLeftToRight.end(),
                     [&](size_t a, size_t b) { return sectionAreas[a].getX() < sectionAreas[b].getX(); });

    // Each control's group: the rank of its section from the left, or after them all.
    std::vector<size_t> group(centres.size(), sectionAreas.size());
    for (size_t i = 0; i < centres.size(); ++i)
        for (size_t rank = 0; rank < sectionsLeftToRight.size(); ++rank)
            if (sectionAreas[sectionsLeftToRight[rank]].contains(centres[i]))
            {
                // Where sections overlap, the leftmost one that contains the centre takes the
                // control.
                group[i] = rank;
                break;
            }

    std::vector<size_t> order;
    // The bound is inclusive because the group numbered sectionAreas.size() holds the controls
    // outside all sections.
    for (size_t g = 0; g <= sectionAreas.size(); ++g)
    {
        std::vector<size_t> members;
        for (size_t i = 0; i < centres.size(); ++i)
            if (group[i] == g)
                members.push_back(i);
        std::stable_sort(members.begin(), members.end(), [&](size_t a, size_t b) { return centres[a].y < centres[b].y; });
        for (size_t rowStart = 0; rowStart < members.size();)
        {
            size_t rowEnd = rowStart + 1;
            // Distance is measured from the topmost member of the row and not from the previous
            // one, so small offsets cannot chain together. With a tolerance of 10, heights 0, 8
            // and 16 form the rows {0, 8} and {16}.
            while (rowEnd < members.size() && centres[members[rowEnd]].y - centres[members[rowStart]].y <= focusRowUnits)
                ++rowEnd;
            const auto first = members.begin() + static_cast<std::ptrdiff_t>(rowStart);
            const auto last = members.begin() + static_cast<std::ptrdiff_t>(rowEnd);
            std::stable_sort(first, last, [&](size_t a, size_t b) { return centres[a].x < centres[b].x; });
            order.insert(order.end(), first, last);
            rowStart = rowEnd;
        }
    }
    return order;
}
} // namespace editorwindow

namespace
{
constexpr juce::uint32 backgroundArgb = 0xff140d10;
constexpr const char* serialText = "SERIAL CVR00027";
const juce::Rectangle<int> serialBounds { 74, 71, 300, 20 };
const juce::Rectangle<int> updateTagBounds { 74, 115, 230, 20 }; // just under the serial line
// The IN button's glow reaches 5 + 16 = 21 units beyond a full-size face and would be cut off by a
// smaller margin.
constexpr float buttonMarginUnits = 26.0f;
constexpr float switchMarginUnits = 40.0f;

// The duck ring: a faint blue circle round the DUCK knob, and an arc that grows anticlockwise
// from the end of the scale as the reverb dips.
constexpr float duckRingDiameter = 93.0f;
constexpr float duckArcRadius = 46.5f;
constexpr float ringLineUnit = 2.2f;
constexpr juce::uint32 ringHaloArgb = 0x1f4a90e2, ringLineArgb = 0x994a90e2;
constexpr juce::uint32 arcGlowArgb = 0x40a9d4ff, arcArgb = 0xffa9d4ff;
constexpr float scaleEndRadians = 2.3561945f; // 135 degrees, the end of a knob's sweep
constexpr float duckOffPosition = 0.9999f;   // DUCK at its top (0 dB) means no ducking

// Indexed by modeIndex, so the position of an entry is the mode: 0 to 2 have their own id and 3 to
// 6 share roomLowCut.
constexpr const char* lowCutIds[] = { "springLowCut", "plateLowCut", "hallLowCut", "roomLowCut",
                                      "roomLowCut",   "roomLowCut",  "roomLowCut" };
// Indexed by mode as well: mode 0 has its own pre-delay and modes 1 to 6 share platePreDelay.
constexpr const char* preDelayIds[] = { "springPreDelay", "platePreDelay", "platePreDelay", "platePreDelay",
                                        "platePreDelay",  "platePreDelay", "platePreDelay" };

} // namespace

//==============================================================================
CorvaneEffectsAudioProcessorEditor::Faceplate::Faceplate(juce::Image image) : background(std::move(image))
{
    // Holds because paint starts by filling the whole area; JUCE can then skip what lies behind.
    setOpaque(true);
}

void CorvaneEffectsAudioProcessorEditor::Faceplate::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(backgroundArgb));
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    if (background.isValid())
        g.drawImage(background, getLocalBounds().toFloat());
    // Drawn over the background but before the children, so knobs cover the overlay where they
    // meet.
    if (paintOverlay)
        paintOverlay(g);
}

// Runs after the children have painted, so the three translucent gradients light and shade the
// controls together with the panel. The colours are faint: the warm light starts at about 10 %
// opacity and the vignette ends at about 24 %.
void CorvaneEffectsAudioProcessorEditor::Faceplate::paintOverChildren(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto all = getLocalBounds().toFloat();

    // Warm light from above.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x1affe2b0), w / 2.0f, -0.15f * h, juce::Colour(0x00ffe2b0),
                                           w / 2.0f + w / 2.0f, -0.15f * h, true));
    g.fillRect(all);

    // Vignette.
    juce::ColourGradient vignette(juce::Colours::transparentBlack, w / 2.0f, 0.38f * h, juce::Colour(0x3d000000),
                                  w / 2.0f + 0.72f * w, 0.38f * h, true);
    // The extra stop keeps the middle clear: just 5 % darkness at 55 % of the radius, with the
    // rest building up towards the edge.
    vignette.addColour(0.55, juce::Colour(0x0d000000));
    g.setGradientFill(vignette);
    g.fillRect(all);

    // Shade towards the bottom edge.
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, 0.0f, 0.72f * h, juce::Colour(0x1f000000),
                                           0.0f, h, false));
    g.fillRect(all);
}

//==============================================================================
CorvaneEffectsAudioProcessorEditor::CorvaneEffectsAudioProcessorEditor(const EditorContext& c)
    : CorvaneEffectsAudioProcessorEditor(c, juce::String::fromUTF8(BinaryData::layout_json, BinaryData::layout_jsonSize))
{
}

// The typeface is created once, inside lookAndFeel, and passed from there to the legend, the
// update tag and the preset bar. lookAndFeel therefore has to be constructed before those members.
CorvaneEffectsAudioProcessorEditor::CorvaneEffectsAudioProcessorEditor(const EditorContext& c,
                                                                       const juce::String& layoutText)
    : AudioProcessorEditor(c.processor),
      context(c),
      state(c.state),
      lookAndFeel(makeFaceplateTypeface()),
      layout(FaceplateLayout::parse(layoutText)),
      faceplate(loadResourceImage("panel_bg_jpg")),
      serialLegend(serialText, lookAndFeel.getFaceplateTypeface()),
      updateTag(c.updateCheck, lookAndFeel.getFaceplateTypeface()),
      presetBar(c.presetLibrary, lookAndFeel.getFaceplateTypeface())
{
    juce::StringArray known;
    for (auto* parameter : c.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            known.add(ranged->getParameterID());
    // The layout is checked against the ids the processor really has, and the result decides for
    // the editor's lifetime which of the two interfaces is built.
    usableLayout = layout.isUsable(known);

    setLookAndFeel(&lookAndFeel);
    if (usableLayout)
        buildFaceplate();
    else
        buildPlainEditor();
}

CorvaneEffectsAudioProcessorEditor::~CorvaneEffectsAudioProcessorEditor()
{
    // Stopped first so that no tick touches controls or attachments while they are being taken
    // down.
    stopTimer();
    pingPongWidth.detach();
    // Attachments end before the controls they drive.
    buttonAttachments.clear();
    knobAttachments.clear();
    // Components keep a plain pointer to their look-and-feel, so the editor lets go of it before
    // the member is destroyed.
    setLookAndFeel(nullptr);
}

juce::RangedAudioParameter* CorvaneEffectsAudioProcessorEditor::parameter(const juce::String& id) const
{
    // Null stands for an empty or unknown id; callers test for it to skip what this processor does
    // not have.
    return id.isEmpty() ? nullptr : state.getParameter(id);
}

void CorvaneEffectsAudioProcessorEditor::buildPlainEditor()
{
    plainEditor = std::make_unique<juce::GenericAudioProcessorEditor>(context.processor);
    addAndMakeVisible(*plainEditor);
    setResizable(true, true);
    setResizeLimits(400, 300, 2400, 1600);
    // Setting the size calls resized, which stretches the generic editor over the window, so
    // plainEditor has to exist by now.
    setSize(plainEditor->getWidth(), plainEditor->getHeight());
}

void CorvaneEffectsAudioProcessorEditor::buildFaceplate()
{
    // The duck knob: the last knob that drives a duck parameter.
    for (const auto& spec : layout.knobs)
        if (spec.param == "delayDuck" || spec.param == "reverbDuck")
            duckKnob = &spec;
    // duckKnob points into layout.knobs, so that vector must not change while the editor lives. If
    // the parameter is missing, the ring is neither updated nor drawn.
    if (duckKnob != nullptr)
        duckParameter = parameter(duckKnob->param);
    faceplate.paintOverlay = [this](juce::Graphics& g) { paintDuckRing(g); };

    // Either lookup may return null, in which case attach returns false and listens to nothing.
    pingPongWidth.attach(parameter("delayMode"), parameter("delayWidth"));

    // Bounds here are in layout units, below the strip reserved for the preset bar. The window's
    // scale is applied later as a transform.
    faceplate.setBounds(0, static_cast<int>(editorwindow::presetBarHeight), juce::roundToInt(layout.width),
                        juce::roundToInt(layout.height));
    addAndMakeVisible(faceplate);

    const auto litImage = loadResourceImage("panel_lit_png");
    const auto lightImage = loadResourceImage("cap_light_png");

    for (const auto& spec : layout.knobs)
    {
        auto* param = parameter(spec.param);
        if (param == nullptr)
            continue;
        auto knob = std::make_unique<FaceplateKnob>(spec, param, FaceplateKnob::loadCapImage(spec.colour), lightImage,
                                                    litImage, layout.assetScale);
        faceplate.addAndMakeVisible(*knob);
        // Specs without a parameter are skipped, so the position in knobs can differ from the one
        // in the layout. An empty attachment slot is added alongside to keep the two vectors
        // matched.
        const size_t index = knobs.size();
        knobAttachments.emplace_back();

        // Moving the unique_ptr leaves the knob itself in place, so this pointer stays valid for
        // the bindings below.
        auto* raw = knob.get();
        knobs.push_back(std::move(knob));
        attachKnob(index, spec.param);
        // With the faceplate as its parent the value bubble takes on the window's scale too. It
        // shows on both drag and hover.
        raw->setPopupDisplayEnabled(true, true, &faceplate, 1500);

        if (spec.alternates[0].present)
        {
            AlternateBinding binding;
            binding.knob = raw;
            binding.knobIndex = index;
            // The raw value is an atomic owned by the state, so each tick can read it without
            // looking up the id again.
            binding.switchValue = state.getRawParameterValue(spec.alternates[0].switchParam);
            binding.ids[0] = spec.param;
            for (int i = 1; i <= 4; ++i)
            {
                const auto& alternate = spec.alternates[static_cast<size_t>(i - 1)];
                if (! alternate.present)
                    continue;
                // The first alternate's image has no number: panel_alt_png, then panel_alt2_png,
                // panel_alt3_png and panel_alt4_png.
                const juce::String suffix = i == 1 ? juce::String() : juce::String(i);
                raw->setAlternateArt(i, loadResourceImage("panel_alt" + suffix + "_png"));
                raw->setLitImage(i, loadResourceImage("panel_lit_alt" + suffix + "_png"));
                // Alternates 1 to 3 bring a threshold and a parameter id; the fourth contributes
                // images alone, and alternateIndexFor does not return 4.
                if (i <= 3)
                {
                    binding.showFrom[static_cast<size_t>(i - 1)] = alternate.showFrom;
                    binding.ids[static_cast<size_t>(i)] = alternate.param;
                }
            }
            // Records what attachKnob has just bound, so the first update rebinds only if the
            // switch calls for something else.
            binding.boundId = spec.param;
            alternateBindings.push_back(binding);
        }

        // Registers a knob that changes its parameter with the mode. The table must have at least
        // as many entries as swap.ids, and current is the mode whose parameter the knob already
        // drives: 0 for springLowCut and 1 for platePreDelay.
        auto addModeSwap = [&](const char* const* ids, int current) {
            ModeSwap swap;
            swap.knob = raw;
            swap.knobIndex = index;
            swap.switchValue = state.getRawParameterValue(ids::reverbType);
            for (size_t i = 0; i < swap.ids.size(); ++i)
                swap.ids[i] = ids[i];
            swap.current = current;
            modeSwaps.push_back(swap);
        };
        if (spec.param == "springLowCut" && parameter(ids::reverbType) != nullptr)
            addModeSwap(lowCutIds, 0);
        // Without a spring pre-delay there is no second parameter to swap to.
        if (spec.param == "platePreDelay" && parameter("springPreDelay") != nullptr)
            addModeSwap(preDelayIds, 1);
    }

    for (const auto& spec : layout.buttons)
    {
        if (parameter(spec.param) == nullptr)
            continue;
        auto button = std::make_unique<InButton>();
        // Component bounds must be whole units, so they grow outwards. A 40-unit face at x = 100.5
        // needs 74.5 to 166.5 and gets 74 to 167.
        const auto bounds = spec.rect.expanded(buttonMarginUnits).getSmallestIntegerContainer();
        button->setBounds(bounds);
        // Moves the face into the button's own coordinates and keeps the fraction: in that example
        // it starts at x = 26.5.
        button->setFace(spec.rect - bounds.getPosition().toFloat());
        button->setTitle(editorwindow::controlTitle(spec.param));
        faceplate.addAndMakeVisible(*button);
        buttonAttachments.push_back(
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, spec.param, *button));
        buttons.push_back(std::move(button));
    }

    for (const auto& spec : layout.switches)
    {
        auto* param = parameter(spec.param);
        if (param == nullptr)
            continue;
        auto lever = std::make_unique<ChromeSwitch>();
        const auto bounds = spec.slot.expanded(switchMarginUnits).getSmallestIntegerContainer();
        lever->setBounds(bounds);
        lever->setSlot(spec.slot - bounds.getPosition().toFloat());
        lever->setStrip(loadResourceImage(lever::isHorizontal(spec.slot) ? "toggle_horizontal_png" : "toggle_vertical_png"));
        lever->setTitle(editorwindow::controlTitle(spec.param));
        // The bypass lever is "Power": on while the bypass is off.
        lever->setSpokenInverted(spec.param == ids::masterBypass);
        faceplate.addAndMakeVisible(*lever);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(param);
        // A choice with exactly three options is attached through the lever itself; other
        // parameters are treated as on or off and use a button attachment.
        if (choice != nullptr && choice->choices.size() == 3)
            lever->attachChoice(*param);
        else
            buttonAttachments.push_back(
                std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, spec.param, *lever));
        // Comes after attaching, because a button attachment sends the parameter's current value
        // to the lever when it is created.
        lever->snapPosition();
        switches.push_back(std::move(lever));
    }

    // Run once by hand so the knobs match the current mode from the start, without waiting for the
    // first tick.
    updateModeBindings();

    bypassValue = state.getRawParameterValue(ids::masterBypass);
    // Starts at the settled level, so opening the window shows no fade. A missing bypass parameter
    // counts as not bypassed.
    lampLevel = bypassValue != nullptr && bypassValue->load() >= 0.5f ? 0.0f : 1.0f;
    for (auto& button : buttons)
        button->setLampLevel(lampLevel);

    serialLegend.setBounds(serialBounds);
    faceplate.addAndMakeVisible(serialLegend);
    updateTag.setBounds(updateTagBounds);
    faceplate.addAndMakeVisible(updateTag);

    for (const auto& spec : layout.knobs)
        if ((spec.param == "delayMix" || spec.param == "reverbMix") && ! spec.labels.empty())
        {
            // The last printed label of the mix knob is the anchor, so a mix knob without labels
            // gets no padlock.
            mixLock = std::make_unique<MixLock>(context.presetLibrary, spec.param);
            mixLock->setBounds(MixLock::boundsBeside(spec.labels.back()));
        }
    if (mixLock != nullptr)
        faceplate.addAndMakeVisible(*mixLock);

    presetBar.setBounds(0, 0, juce::roundToInt(layout.width), static_cast<int>(editorwindow::presetBarHeight));
    presetBar.versionText = juce::String("Version ") + product::version + " (CVR00027)";
    presetBar.shortcuts.push_back({ "Click IN or POWER", "Switches both together" });
    presetBar.shortcuts.push_back({ "Click the padlock by MIX", "Presets leave MIX as it is (keep 100% on a send)" });
    presetBar.helpSections = controlhelp::helpSections();
    addAndMakeVisible(presetBar);

    // Has to follow the creation of the knobs, buttons, switches and padlock, because it stores
    // their pointers in one fixed list.
    orderFaceplateControls();
    // The window is the one focus container: Tab and screen readers follow getFocusOrder.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    // Lets the window itself hold the focus, which is the state in which keyPressed handles Tab.
    setWantsKeyboardFocus(true);

    // Started once the bindings and parameter pointers that tick reads have been set up.
    startTimer(editorwindow::timerIntervalMs);

    const float aspect = editorwindow::aspectRatio(layout.width, layout.height);
    // Stays empty when no primary display is reported, and chooseWindowPercent receives it that
    // way.
    std::optional<int> displayWidth;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayWidth = display->userArea.getWidth();
    windowPercent = EditorSettings::chooseWindowPercent(settings->readWindowSize(), displayWidth, layout.width);
    presetBar.sizePercent = windowPercent;
    presetBar.onSizeChosen = [this](int percent) { chooseWindowSize(percent); };
    // Sizing comes last because it leads to resized, which scales the finished faceplate and
    // preset bar.
    applyWindowSize(layout.width, aspect, windowPercent);
}

// Binds the knob at this index to a parameter, both at first and whenever it is retargeted. The
// index must be valid in both vectors and the id must name an existing parameter, since param is
// used below without a null test.
void CorvaneEffectsAudioProcessorEditor::attachKnob(size_t index, const juce::String& parameterId)
{
    auto& knob = *knobs[index];
    auto& slot = knobAttachments[index];
    // Assigning directly would construct the new attachment while the old one still listened to
    // the same slider. Resetting first keeps two parameters from driving one knob.
    slot.reset();
    slot = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, parameterId, knob);

    // Double-click returns to the parameter's default, snapped to a legal value.
    auto* param = parameter(parameterId);
    const auto& range = param->getNormalisableRange();
    const float normalisedDefault = juce::jlimit(0.0f, 1.0f, param->getDefaultValue());
    // Set after attaching, because a slider attachment installs a double-click value of its own.
    // In a range of 0 to 10 with steps of 0.5, a normalised default of 0.33 becomes 3.3 and snaps
    // to 3.5.
    knob.setDoubleClickReturnValue(true, range.snapToLegalValue(range.convertFrom0to1(normalisedDefault)));

    knob.setTitle(editorwindow::controlTitle(parameterId));
    // A retargeted knob has a new title, so screen readers are told when a handler exists.
    if (auto* handler = knob.getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
}

// controls and centres are filled in step, so an index returned by focusOrder picks the matching
// component. The stored pointers are valid as long as the controls are not replaced.
void CorvaneEffectsAudioProcessorEditor::orderFaceplateControls()
{
    std::vector<juce::Component*> controls;
    std::vector<juce::Point<float>> centres;
    for (auto& knob : knobs)
    {
        controls.push_back(knob.get());
        // Centres have to be in faceplate units, the same ones as layout.sections. The layout
        // gives them for knobs; the other controls use the middle of their bounds.
        centres.push_back(knob->getSpec().centre);
    }
    for (auto& button : buttons)
    {
        controls.push_back(button.get());
        centres.push_back(button->getBounds().toFloat().getCentre());
    }
    for (auto& lever : switches)
    {
        controls.push_back(lever.get());
        centres.push_back(lever->getBounds().toFloat().getCentre());
    }
    if (mixLock != nullptr)
    {
        controls.push_back(mixLock.get());
        centres.push_back(mixLock->getBounds().toFloat().getCentre());
    }
    faceplateFocusOrder.clear();
    for (const auto i : editorwindow::focusOrder(layout.sections, centres))
        faceplateFocusOrder.push_back(controls[i]);
}

std::vector<juce::Component*> CorvaneEffectsAudioProcessorEditor::getFocusOrder()
{
    // While the help panel is visible it is the sole stop, which keeps Tab from reaching the
    // controls behind it.
    if (auto* panel = presetBar.getHelpPanel(); panel != nullptr && panel->isVisible())
        return { panel };
    // The generic editor is not described by this list; the traverser factories below hand it
    // JUCE's own order.
    if (plainEditor != nullptr)
        return {};
    // The preset bar's parts come first, then the update tag, then the faceplate in the order
    // worked out at build time.
    auto order = presetBar.getParts();
    order.push_back(&updateTag);
    order.insert(order.end(), faceplateFocusOrder.begin(), faceplateFocusOrder.end());
    return order;
}

std::unique_ptr<juce::ComponentTraverser> CorvaneEffectsAudioProcessorEditor::createKeyboardFocusTraverser()
{
    if (plainEditor != nullptr)
        return AudioProcessorEditor::createKeyboardFocusTraverser();
    // The traverser gets a function and not a finished list, because the order depends on whether
    // the help panel is open.
    return std::make_unique<keyboard::ListTraverser>([this] { return getFocusOrder(); }, true);
}

std::unique_ptr<juce::ComponentTraverser> CorvaneEffectsAudioProcessorEditor::createFocusTraverser()
{
    if (plainEditor != nullptr)
        return AudioProcessorEditor::createFocusTraverser();
    return std::make_unique<keyboard::ListTraverser>([this] { return getFocusOrder(); }, false);
}

bool CorvaneEffectsAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    // Acts just when the window itself has the focus and not one of its children. Tab then enters
    // at the first stop, and Shift+Tab at the last.
    if (! key.isKeyCode(juce::KeyPress::tabKey) || ! hasKeyboardFocus(false) || plainEditor != nullptr)
        return false;
    const auto stops = keyboard::ListTraverser([this] { return getFocusOrder(); }, true).getAllComponents(this);
    // front and back below need at least one stop.
    if (stops.empty())
        return false;
    // Given a name so that it lives until after the focus change on the next line; a temporary
    // would already be gone.
    const keyboard::KeyboardMove move;
    (key.getModifiers().isShiftDown() ? stops.back() : stops.front())->grabKeyboardFocus();
    return true;
}

void CorvaneEffectsAudioProcessorEditor::retarget(size_t index, FaceplateKnob& knob, int alternate,
                                                  const juce::String& parameterId)
{
    // The old attachment goes first, so nothing that setActiveAlternate does to the slider can be
    // written to the previous parameter.
    knobAttachments[index].reset();
    knob.setActiveAlternate(alternate, parameter(parameterId));
    attachKnob(index, parameterId);
}

void CorvaneEffectsAudioProcessorEditor::updateModeBindings()
{
    for (auto& swap : modeSwaps)
    {
        // A missing switch value counts as mode 0.
        const int i = editorwindow::modeIndex(swap.switchValue != nullptr ? swap.switchValue->load() : 0.0f);
        // A knob under the pointer may be inside a host gesture: it moves when let go.
        if (i == swap.current || swap.knob->isMouseButtonDown())
            continue;
        // Stored just before rebinding and not while the knob is held, so a postponed swap is
        // tried again at the next tick. Going from mode 0 to mode 3 moves the low-cut knob from
        // springLowCut to roomLowCut.
        swap.current = i;
        retarget(swap.knobIndex, *swap.knob, 0, swap.ids[static_cast<size_t>(i)]);
    }

    for (auto& binding : alternateBindings)
    {
        const float a = binding.switchValue != nullptr ? binding.switchValue->load() : 0.0f;
        const int index = editorwindow::alternateIndexFor(a, binding.showFrom, binding.ids[2].isNotEmpty(),
                                                          binding.ids[3].isNotEmpty());
        const auto& id = binding.ids[static_cast<size_t>(index)];
        // Both the index and the id must match before the work is skipped; otherwise the
        // attachment would be rebuilt at each tick.
        if (index == binding.knob->getActiveAlternate() && id == binding.boundId)
            continue;
        // Same rule as for the mode swaps: boundId is left unchanged, so the rebinding follows
        // after the release.
        if (binding.knob->isMouseButtonDown())
            continue;
        binding.boundId = id;
        retarget(binding.knobIndex, *binding.knob, index, id);
    }
}

void CorvaneEffectsAudioProcessorEditor::tick()
{
    updateModeBindings();
    // Precedes updateLamp, so the ring is scaled by the lamp level of the previous tick.
    updateDuckRing();
    updateLamp();
}

void CorvaneEffectsAudioProcessorEditor::updateDuckRing()
{
    if (duckKnob == nullptr || duckParameter == nullptr)
        return;
    // Relaxed order is enough because this is a single display value and no other data is read on
    // the strength of it.
    float amount = context.duckAmount.load(std::memory_order_relaxed);
    // A NaN would stay in the smoothed value for good, so non-finite input becomes 0. Multiplying
    // by lampLevel lets the arc fade along with the lamp when the bypass is switched on.
    amount = std::isfinite(amount) ? amount * lampLevel : 0.0f;
    const float old = duckDisplay;
    duckDisplay = editorwindow::smoothDuckDisplay(old, amount);
    const float v = duckParameter->getValue();
    // Repaints for two reasons: the arc has moved by more than the repaint step, or the DUCK knob
    // has moved, which may show or hide the whole ring.
    if (std::abs(duckDisplay - old) > editorwindow::duckRepaintStep || ! juce::approximatelyEqual(v, lastDuckValue))
    {
        lastDuckValue = v;
        const float side = editorwindow::duckRingSquare * duckKnob->scale;
        // Limits the repaint to a square around the knob, since redrawing the whole faceplate with
        // its image at timer rate would be costly.
        faceplate.repaint(juce::Rectangle<float>(side, side).withCentre(duckKnob->centre).getSmallestIntegerContainer());
    }
}

void CorvaneEffectsAudioProcessorEditor::updateLamp()
{
    const float target = bypassValue != nullptr && bypassValue->load() >= 0.5f ? 0.0f : 1.0f;
    // Once the fade has landed on its target, nothing is repainted until the bypass changes again.
    if (juce::approximatelyEqual(lampLevel, target))
        return;
    lampLevel = InButton::fadeLampLevel(lampLevel, target);
    for (auto& button : buttons)
    {
        button->setLampLevel(lampLevel);
        // setLampLevel stores the value without redrawing, so the repaint has to be requested
        // here.
        button->repaint();
    }
}

// Called through the faceplate's overlay hook, so it draws in layout units and beneath the knobs.
// Nothing appears while DUCK is at its off position.
void CorvaneEffectsAudioProcessorEditor::paintDuckRing(juce::Graphics& g)
{
    if (duckKnob == nullptr || duckParameter == nullptr || duckParameter->getValue() >= duckOffPosition)
        return;
    const float s = duckKnob->scale;
    const auto centre = duckKnob->centre;
    const auto ring = juce::Rectangle<float>(duckRingDiameter * s, duckRingDiameter * s).withCentre(centre);
    g.setColour(juce::Colour(ringHaloArgb));
    // A wide faint stroke under a narrow stronger one gives the ring its glow: 5.72 and 1.32 units
    // at scale 1.
    g.drawEllipse(ring, s * ringLineUnit * 2.6f);
    g.setColour(juce::Colour(ringLineArgb));
    g.drawEllipse(ring, s * ringLineUnit * 0.6f);

    if (duckDisplay <= editorwindow::duckRepaintStep)
        return;
    const float end = scaleEndRadians;
    // Angles run clockwise from the top and the end stays fixed at 135 degrees. A display of 0.5
    // starts the arc at 0 degrees, straight up, and 1.0 starts it at -135 degrees for the full
    // sweep.
    const float start = end - juce::jlimit(0.0f, 1.0f, duckDisplay) * juce::degreesToRadians(270.0f);
    if (end - start <= 0.01f)
        return;
    juce::Path arc;
    // The final true begins a new subpath; without it a line from the origin would lead to the
    // arc.
    arc.addCentredArc(centre.x, centre.y, duckArcRadius * s, duckArcRadius * s, 0.0f, start, end, true);
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    g.setColour(juce::Colour(arcGlowArgb));
    g.strokePath(arc, juce::PathStrokeType(s * ringLineUnit * 3.2f, joint, juce::PathStrokeType::rounded));
    g.setColour(juce::Colour(arcArgb));
    g.strokePath(arc, juce::PathStrokeType(s * ringLineUnit * 1.5f, joint, juce::PathStrokeType::rounded));
}

//==============================================================================
void CorvaneEffectsAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(backgroundArgb));
}

void CorvaneEffectsAudioProcessorEditor::resized()
{
    if (plainEditor != nullptr)
    {
        plainEditor->setBounds(getLocalBounds());
        return;
    }
    // The children keep their layout sizes and are scaled as a whole: a layout 1000 wide in a
    // 750-pixel window gives sx = 0.75. The vertical factor includes the bar's height, and both
    // children share the transform, so the faceplate stays directly below the bar.
    const float sx = static_cast<float>(getWidth()) / layout.width;
    const float sy = static_cast<float>(getHeight()) / (layout.height + editorwindow::presetBarHeight);
    const auto scale = juce::AffineTransform::scale(sx, sy);
    faceplate.setTransform(scale);
    presetBar.setTransform(scale);
}

void CorvaneEffectsAudioProcessorEditor::applyWindowSize(float layoutWidth, float aspect, int percent)
{
    setResizable(true, true);
    const auto limits = editorwindow::sizeLimits(layoutWidth, aspect);
    setResizeLimits(limits.minimum.width, limits.minimum.height, limits.maximum.width, limits.maximum.height);
    if (auto* sizeRules = getConstrainer())
        sizeRules->setFixedAspectRatio(static_cast<double>(aspect));
    // Set after the limits and the aspect ratio, so the requested size is the one that stands,
    // whatever changing those did to the window.
    const auto size = editorwindow::sizeForPercent(layoutWidth, aspect, percent);
    setSize(size.width, size.height);
}

void CorvaneEffectsAudioProcessorEditor::chooseWindowSize(int percent)
{
    // The generic editor has its own size, and the percentage is meaningful only with a usable
    // layout.
    if (! usableLayout)
        return;
    // Saved as the choice that buildFaceplate reads back when an editor is next opened.
    settings->writeWindowSize(percent);
    windowPercent = percent;
    presetBar.sizePercent = percent;
    applyWindowSize(layout.width, editorwindow::aspectRatio(layout.width, layout.height), percent);
}

//==============================================================================
FaceplateKnob* CorvaneEffectsAudioProcessorEditor::findKnob(const juce::String& primaryParam) const
{
    // Matches the id in the knob's layout spec, not the parameter it currently drives, so a knob
    // is still found after retargeting.
    for (const auto& knob : knobs)
        if (knob->getSpec().param == primaryParam)
            return knob.get();
    return nullptr;
}

// Gives the id of the parameter the knob holds now, which retarget may have changed: for
// springLowCut in mode 2 it was handed hallLowCut. The result is empty when there is no such knob
// or it has no parameter.
juce::String CorvaneEffectsAudioProcessorEditor::boundParameterOf(const juce::String& primaryParam) const
{
    if (auto* knob = findKnob(primaryParam))
        if (auto* param = knob->getParameter())
            return param->getParameterID();
    return {};
}
} // namespace corvane

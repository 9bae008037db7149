// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/FaceplateLayout.h"
#include "core/KeyboardFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace corvane
{
using KnobSpec = FaceplateLayout::KnobSpec;
using AlternateSpec = FaceplateLayout::AlternateSpec;

// The arithmetic of the faceplate knob: geometry in faceplate units (y down) and the
// pointer, wheel and key rules, free of any component so it can be checked on its own.
// Knob positions are normalised 0..1 along the printed sweep; angles are degrees clockwise
// from twelve o'clock.
namespace knob
{
inline constexpr double sweepStartDegrees = -135.0;  // position 0, lower left
inline constexpr double sweepDegrees = 270.0;        // position 1 at +135, lower right
inline constexpr float labelHitDistance = 8.0f;      // a click this close to a printed value hits it
inline constexpr float discHitFactor = 1.45f;        // the disc takes clicks out to hitRadius times this
inline constexpr float boundsDiscFactor = 3.0f;      // side of the disc's square in the bounds, in hit radii
inline constexpr float labelMargin = 9.0f;           // printed values grown by this in the bounds
inline constexpr float patchMargin = 1.0f;           // patches grown by this in the bounds
inline constexpr double dragPixelsPerSweep = 220.0;  // pointer travel that sweeps the whole range
inline constexpr double fineDragFactor = 5.0;        // Shift makes a drag this many times finer
inline constexpr double wheelSweepPerUnit = 0.6;     // sweep per unit of wheel delta
inline constexpr double wheelResyncDistance = 0.02;  // the wheel restarts from the knob beyond this
inline constexpr double keyStep = 0.02;              // an arrow key moves 2 % of the range...
inline constexpr double fineKeyStep = 0.004;         // ...and 0.4 % with Shift
inline constexpr double pageKeyStep = 0.1;           // Page Up and Page Down move 10 %
inline constexpr int maxSteppedKeyPositions = 63;    // parameters with 2..63 steps step one position

// The labels and direction of the scale in use: the primary one for alternate 0 or an
// alternate that is not present, else that alternate's.
struct ActiveScale
{
    const std::vector<juce::Rectangle<float>>* labels;
    bool reversed;
    int alternate;  // 0 primary, 1..4 the alternate in use
};
ActiveScale activeScale(const KnobSpec& spec, int alternate);

// Knob position (0..1) a printed value stands for, from its angle around the centre.
float labelPosition(juce::Rectangle<float> label, juce::Point<float> centre);

// The printed value within labelHitDistance of q (faceplate units), the closest one winning,
// with a small preference for the one whose centre is nearer; -1 when none is close enough.
int labelIndexAt(const std::vector<juce::Rectangle<float>>& labels, juce::Point<float> q);

// The printed value nearest to a knob position, the earlier one on a tie; -1 without labels.
int nearestLabel(const std::vector<float>& labelPositions, double knobPosition);

// Whether a point lies on the knob's disc.
bool isOnDisc(juce::Point<float> p, juce::Point<float> centre, float hitRadius);

// Component bounds in faceplate units: the disc's square, every printed value of every
// scale and every patch, each with its margin.
juce::Rectangle<int> knobBounds(const KnobSpec& spec);

// Knob position after a drag step from `from` to `to` (pixels of the knob's own coordinates):
// up and right turn up; Shift is five times finer; the result stays within 0..1.
double dragPosition(double position, juce::Point<float> from, juce::Point<float> to, bool reversed, bool fine);

// One signed wheel amount: the horizontal delta (negated) when it dominates, else the
// vertical one, negated again for reversed scrolling.
double wheelAmount(const juce::MouseWheelDetails& wheel);

// Wheel accumulator after one wheel event: restarted from the knob when unset (negative)
// or when the knob has moved away from it, then moved and clamped to 0..1.
double wheelPosition(double accumulated, double knobPosition, double amount);

// Normalised step of an arrow key for a parameter of numSteps steps.
double keyStepFor(int numSteps, bool fine);

// Normalised step of Page Up and Page Down: a tenth of the range, in whole positions of a
// stepped parameter (at least one).
double pageStepFor(int numSteps);

// Where a move of the parameter from `current` towards `requested` (both normalised) lands:
// the request within 0..1, except that a request finer than the parameter's own interval,
// which would snap back where it was, moves one interval that way instead.
float nextNormalised(const juce::RangedAudioParameter& parameter, float current, float requested);

// The parameter's value as a host shows it: its text, then its unit when it has one.
juce::String hostText(const juce::RangedAudioParameter& parameter);

// Pointer angle of the cap at a knob position.
double pointerDegrees(double knobPosition);

// Resource name of the cap for a layout colour. A colour starting with "knurl" names its
// own cap when that resource exists; unknown colours get the dark cap.
juce::String capResourceName(const juce::String& colour, const std::function<bool(const juce::String&)>& resourceExists);
} // namespace knob

// The rotary control of the faceplate: a photographed cap turned over the printed scale of
// the faceplate photograph. The printed value nearest the knob is drawn lit, a click on a
// printed value jumps to it, and an alternate scale can be patched over the primary one.
// Drag up or right to turn, Shift for fine, wheel, the keyboard (arrows, Page Up and Down,
// Home and End, Delete for the default), double-click for the default (the double-click value
// is set by whoever attaches the knob). Screen readers see a slider that steps in the
// parameter's own steps and reads its value as the host shows it.
class FaceplateKnob : public juce::Slider
{
public:
    // `assetScale`: artwork pixels per faceplate unit. Any image may be empty.
    FaceplateKnob(const KnobSpec& spec, juce::RangedAudioParameter* parameter, juce::Image capImage,
                  juce::Image lightImage, juce::Image litImage, float assetScale);

    // Points the knob at another scale (0 primary, 1..4 an alternate; an absent one counts
    // as 0) and the parameter it now drives. The caller re-attaches the knob.
    void setActiveAlternate(int index, juce::RangedAudioParameter* newParameter);
    int getActiveAlternate() const noexcept { return activeAlternate; }

    // Artwork and lit layer of alternate i (1..4).
    void setAlternateArt(int i, juce::Image art);
    void setLitImage(int i, juce::Image lit);

    // Non-const because JUCE 7's Slider range conversions are.
    double knobPosition();
    float labelPosition(int i) const;
    int labelIndexAt(juce::Point<float> local) const;
    int nearestLabel();

    const KnobSpec& getSpec() const noexcept { return spec; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    juce::Point<float> getOrigin() const noexcept { return origin; }
    juce::Point<float> getCentreLocal() const noexcept { return centreLocal; }

    // Moves the parameter to a normalised value as one host gesture, the way a click on a
    // printed value does (keys and screen readers come through here).
    void setNormalisedAsGesture(float requested);
    // The value as the host shows it ("2.00 s", "8.00 kHz", "Plate").
    juce::String getValueText() const;
    bool isFocusMarkShown() const { return focusMark.isShown(*this); }

    // The cap image for a layout colour, from the compiled-in resources.
    static juce::Image loadCapImage(const juce::String& colour);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    class AccessibleValue;

    // What the current press does: turn the knob, jump to a printed value, or nothing (it
    // landed in the bounds but neither on the disc nor near a printed value).
    enum class Press
    {
        none,
        drag,
        printedValue,
        outside
    };

    // Which of the above a press at a local point would be, before the enabled checks.
    Press pressAt(juce::Point<float> local) const;
    bool isInteractive() const;
    knob::ActiveScale scale() const { return knob::activeScale(spec, activeAlternate); }
    void setPositionAsGesture(double position);
    void setFromPosition(double position);
    void drawArtPart(juce::Graphics& g, const juce::Image& art, juce::Rectangle<float> area) const;

    KnobSpec spec;
    juce::RangedAudioParameter* parameter;          // the parameter attached now
    juce::Image capImage, lightImage;
    std::array<juce::Image, 5> litImages;           // 0 primary, 1..4 alternates
    std::array<juce::Image, 5> altArt;              // 1..4 used
    float assetScale;
    int activeAlternate = 0;
    juce::Point<float> origin;                      // top-left corner in faceplate units
    juce::Point<float> centreLocal;                 // knob centre relative to the component
    keyboard::FocusMark focusMark;
    double dragPosition = 0.0;                      // drag accumulator, proportion of the range
    double wheelPosition = -1.0;                    // wheel accumulator; negative means unset
    juce::Point<float> lastMouse;
    Press press = Press::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FaceplateKnob)
};
} // namespace corvane

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window with a stand-in faceplate and real faceplate knobs attached to this build's
// parameters, plus the means to drive it: pointer, wheel and key events sent through the
// window's peer as the platform would send them, snapshots, and pumping the event queue.

#include "common/GestureCounter.h"
#include "common/LayoutHost.h"
#include "WindowTestSupport.h"
#include "editor/FaceplateKnob.h"
#include "editor/FaceplateResources.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace corvane::testing
{
inline const FaceplateLayout& shippedLayout()
{
    static const auto layout = FaceplateLayout::parse(juce::String::fromUTF8(BinaryData::layout_json, BinaryData::layout_jsonSize));
    return layout;
}

inline const KnobSpec& knobSpecFor(const juce::String& param)
{
    for (const auto& spec : shippedLayout().knobs)
        if (spec.param == param)
            return spec;
    throw std::runtime_error(("no knob for " + param).toStdString());
}

// Stand-in faceplate: a dark panel with every primary printed value as a white box, or the
// shipped faceplate photograph when it is given one.
class StandInFaceplate : public juce::Component
{
public:
    static constexpr juce::uint32 panel = 0xff30302c, print = 0xffffffff;

    juce::Image photograph;

    void paint(juce::Graphics& g) override
    {
        if (photograph.isValid())
        {
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.drawImage(photograph, getLocalBounds().toFloat());
            return;
        }
        g.fillAll(juce::Colour(panel));
        g.setColour(juce::Colour(print));
        for (const auto& spec : shippedLayout().knobs)
            for (const auto& label : spec.labels)
                g.fillRect(label.expanded(label.isEmpty() ? 2.0f : 0.0f));
    }
};

// Test artwork, in faceplate pixels at the layout's asset scale.
struct TestArt
{
    static constexpr juce::uint32 pointer = 0xff00ff00;   // the cap's pointer line
    static constexpr juce::uint32 capBody = 0xff202020;
    static constexpr juce::uint32 lit = 0xffff00ff;       // every lit value
    static constexpr juce::uint32 alt1 = 0xff00c8ff;      // first alternate's artwork
    static constexpr juce::uint32 alt2 = 0xffff8000;      // second alternate's artwork

    // A 258-pixel cap: a dark disc of radius 74 pixels (the drawn cap radius of 37 units at
    // scale 1, times 2) with a green pointer from 20 to 68 pixels straight up.
    static juce::Image cap()
    {
        juce::Image image(juce::Image::ARGB, 258, 258, true);
        juce::Graphics g(image);
        g.setColour(juce::Colour(capBody));
        g.fillEllipse(juce::Rectangle<float>(148.0f, 148.0f).withCentre({ 129.0f, 129.0f }));
        g.setColour(juce::Colour(pointer));
        g.fillRect(juce::Rectangle<float>(125.0f, 61.0f, 8.0f, 48.0f));
        return image;
    }

    // A faint highlight, drawn unturned over the cap.
    static juce::Image light()
    {
        juce::Image image(juce::Image::ARGB, 150, 150, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.fillEllipse(40.0f, 30.0f, 30.0f, 20.0f);
        return image;
    }

    // A full-faceplate layer with every printed value of the given scales as a coloured box.
    static juce::Image litLayer(const std::vector<juce::Rectangle<float>>& labels)
    {
        const auto& layout = shippedLayout();
        const float a = layout.assetScale;
        juce::Image image(juce::Image::ARGB, juce::roundToInt(layout.width * a), juce::roundToInt(layout.height * a), true);
        juce::Graphics g(image);
        g.setColour(juce::Colour(lit));
        for (const auto& label : labels)
            g.fillRect(label.expanded(1.0f) * a);
        return image;
    }

    // A full-faceplate layer of one colour.
    static juce::Image plain(juce::uint32 colour)
    {
        const auto& layout = shippedLayout();
        const float a = layout.assetScale;
        juce::Image image(juce::Image::ARGB, juce::roundToInt(layout.width * a), juce::roundToInt(layout.height * a), false);
        image.clear(image.getBounds(), juce::Colour(colour));
        return image;
    }
};

enum class Artwork
{
    test,    // TestArt over the stand-in faceplate: known colours to read back
    shipped  // the compiled-in photograph, caps and layers, as the editor uses them
};

// A desktop window holding the stand-in faceplate and the knobs asked for, each attached to
// its parameter with the double-click default set as the editor sets it.
class KnobBench : public PeerPointer
{
public:
    explicit KnobBench(std::initializer_list<const char*> params, Artwork artwork = Artwork::test,
                       juce::Point<int> screenPosition = { 40, 40 })
        : PeerPointer(faceplate)
    {
        const auto& layout = shippedLayout();
        const bool shipped = artwork == Artwork::shipped;
        faceplate.setSize(juce::roundToInt(layout.width), juce::roundToInt(layout.height));
        if (shipped)
            faceplate.photograph = loadResourceImage("panel_bg_jpg");
        for (const auto* param : params)
        {
            const auto& spec = knobSpecFor(param);
            auto knob = shipped ? std::make_unique<FaceplateKnob>(spec, host.state.getParameter(spec.param),
                                                                  FaceplateKnob::loadCapImage(spec.colour),
                                                                  loadResourceImage("cap_light_png"),
                                                                  loadResourceImage("panel_lit_png"), layout.assetScale)
                                : std::make_unique<FaceplateKnob>(spec, host.state.getParameter(spec.param), TestArt::cap(),
                                                                  TestArt::light(), TestArt::litLayer(spec.labels), layout.assetScale);
            for (int i = 1; i <= 2; ++i)
            {
                const auto& alt = spec.alternates[static_cast<size_t>(i - 1)];
                if (! alt.present)
                    continue;
                const juce::String suffix = i == 1 ? "" : juce::String(i);
                knob->setAlternateArt(i, shipped ? loadResourceImage("panel_alt" + suffix + "_png")
                                                 : TestArt::plain(i == 1 ? TestArt::alt1 : TestArt::alt2));
                knob->setLitImage(i, shipped ? loadResourceImage("panel_lit_alt" + suffix + "_png") : TestArt::litLayer(alt.labels));
            }
            faceplate.addAndMakeVisible(*knob);
            knobs[param] = std::move(knob);
            attach(param, spec.param);
        }
        faceplate.addToDesktop(0);
        faceplate.setTopLeftPosition(screenPosition);
        faceplate.setVisible(true);
        clock() += 2000;
        pump(30);
    }

    ~KnobBench()
    {
        attachments.clear();
        faceplate.removeFromDesktop();
    }

    FaceplateKnob& knob(const char* param) { return *knobs.at(param); }
    juce::RangedAudioParameter& parameter(const juce::String& id) { return *host.state.getParameter(id); }
    float value(const juce::String& id) { return host.state.getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float realValue)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(realValue));
    }

    // Re-targets a knob as the editor does: new attachment, new double-click default.
    void retarget(const char* knobParam, int alternate, const juce::String& id)
    {
        attachments.erase(knobParam);
        knob(knobParam).setActiveAlternate(alternate, &parameter(id));
        attach(knobParam, id);
    }

    // The knob's centre in faceplate units.
    static juce::Point<float> centreOf(const char* param) { return knobSpecFor(param).centre; }

    // The faceplate area of a knob, drawn with everything under and over it, at `scale`
    // pixels per unit.
    juce::Image snapshot(const char* param, float scale = 2.0f)
    {
        return faceplate.createComponentSnapshot(knob(param).getBounds(), true, scale);
    }

    StandInFaceplate faceplate;

private:
    void attach(const char* knobParam, const juce::String& id)
    {
        auto& k = knob(knobParam);
        attachments[knobParam] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(host.state, id, k);
        auto& p = parameter(id);
        k.setDoubleClickReturnValue(true, p.convertFrom0to1(juce::jlimit(0.0f, 1.0f, p.getDefaultValue())));
    }

    LayoutHost host;
    std::map<std::string, std::unique_ptr<FaceplateKnob>> knobs;
    std::map<std::string, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
};
} // namespace corvane::testing

#pragma once

// Small pieces the control tests share: a count of the change gestures a host would see,
// and painting a component into an image without a window.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace corvane::testing
{
// Counts the change gestures and value changes a host sees, per parameter index.
class GestureCounter : public juce::AudioProcessorListener
{
public:
    explicit GestureCounter(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureCounter() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }

    std::map<int, int> begins, ends, changes;

private:
    juce::AudioProcessor& processor;
};

// The component painted at one image pixel per unit onto a transparent image.
inline juce::Image paintToImage(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}
} // namespace corvane::testing

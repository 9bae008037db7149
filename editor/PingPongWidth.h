// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace corvane
{
// For the family's delay: choosing mode 1 (ping-pong) by hand opens the stereo width fully.
// It listens to the mode parameter and acts only inside a user gesture, so automation and
// preset loads leave the width alone. The reverb has neither parameter and never attaches it.
class PingPongWidth : public juce::AudioProcessorParameter::Listener
{
public:
    PingPongWidth() = default;
    ~PingPongWidth() override;

    // Listens to `mode` when both parameters exist; returns whether it did.
    bool attach(juce::RangedAudioParameter* modeParameter, juce::RangedAudioParameter* widthParameter);
    void detach();
    bool isAttached() const noexcept { return attached; }

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

private:
    juce::RangedAudioParameter* mode = nullptr;
    juce::RangedAudioParameter* width = nullptr;
    bool attached = false;                     // message thread only
    std::atomic<bool> gestureActive { false }; // written and read by whichever thread moves the mode

    JUCE_DECLARE_NON_COPYABLE(PingPongWidth)
};
} // namespace corvane

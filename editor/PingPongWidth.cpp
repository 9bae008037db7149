// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/PingPongWidth.h"

namespace corvane
{
// Sets the width parameter to its maximum when the mode parameter is moved to 1 during a gesture.
// attach drops an earlier pair before it registers with the new mode, and the gesture callback
// sets the flag that the value callback tests. Both parameters must outlive the attachment, since
// detach, which destruction also runs, still calls the mode to unregister.
PingPongWidth::~PingPongWidth()
{
    detach();
}

bool PingPongWidth::attach(juce::RangedAudioParameter* modeParameter, juce::RangedAudioParameter* widthParameter)
{
    detach();
    if (modeParameter == nullptr || widthParameter == nullptr)
        return false;
    mode = modeParameter;
    width = widthParameter;
    mode->addListener(this);
    attached = true;
    return true;
}

void PingPongWidth::detach()
{
    if (attached)
        mode->removeListener(this);
    attached = false;
    mode = nullptr;
    width = nullptr;
}

void PingPongWidth::parameterGestureChanged(int, bool gestureIsStarting)
{
    gestureActive.store(gestureIsStarting);
}

void PingPongWidth::parameterValueChanged(int, float)
{
    if (! gestureActive.load() || mode == nullptr || width == nullptr)
        return;

    const auto& range = mode->getNormalisableRange();
    // The normalised value is turned back into a legal mode first: in a range of 0 to 2 with whole
    // steps, 0.5 becomes 1.
    const float chosenMode = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, mode->getValue())));
    if (chosenMode != 1.0f || width->getValue() >= 1.0f)
        return;

    // The host sees the width change as a complete gesture of its own, begun and ended here.
    width->beginChangeGesture();
    width->setValueNotifyingHost(1.0f);
    width->endChangeGesture();
}
} // namespace corvane

#pragma once

#include <juce_graphics/juce_graphics.h>

#include "link/StatusTone.h"
#include "model/Palette.h"

namespace dorva
{

// The colour the window gives a status line of each tone; the one place that decides it.
inline juce::Colour statusToneColour (StatusTone tone)
{
    switch (tone)
    {
        case StatusTone::plain: return juce::Colour (palette::white);
        case StatusTone::working:
        case StatusTone::notice: return juce::Colour (palette::orange);
        case StatusTone::warning:
        case StatusTone::failed: return juce::Colour (palette::red);
        case StatusTone::good: return juce::Colour (palette::green);
    }
    return juce::Colour (palette::white);
}

} // namespace dorva

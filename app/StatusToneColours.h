#pragma once

#include <juce_graphics/juce_graphics.h>

#include "link/StatusTone.h"

namespace dorva
{

// The colour the window gives a status line of each tone; the one place that decides it.
inline juce::Colour statusToneColour (StatusTone tone)
{
    switch (tone)
    {
        case StatusTone::plain: return juce::Colour (0xFFFFFFFF);
        case StatusTone::working:
        case StatusTone::notice: return juce::Colour (0xFFFF7300);
        case StatusTone::warning:
        case StatusTone::failed: return juce::Colour (0xFFDE0000);
        case StatusTone::good: return juce::Colour (0xFF009E37);
    }
    return juce::Colour (0xFFFFFFFF);
}

} // namespace dorva

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

// The shared panel background (a 2040 x 1420 picture) drawn stretched over a panel. Scaling that
// picture on every paint is the most expensive thing a panel draws, so the scaled copy for the
// size and display scale last asked for is kept and then only copied.
void drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> area);

// The area a panel draws the background over, in its own coordinates: its parent's whole area,
// so that a panel smaller than the tab it sits in (a window made bigger) continues the picture
// its parent draws around it instead of starting a second one. Without a parent, its own bounds.
juce::Rectangle<int> panelBackgroundArea (const juce::Component& panel);

// The 160 x 196 emblem at the foot of a panel, centred on 50.5 % of its width.
void drawPanelEmblem (juce::Graphics& g, juce::Rectangle<int> area);

} // namespace dorva

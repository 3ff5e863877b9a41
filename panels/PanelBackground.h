#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

// A picture drawn over a fixed area of a component, kept ready at the display's pixel size. On a
// 2x display a picture drawn at its 1x size is resampled on every paint, which costs more than
// the rest of a tab together; here the first paint at a new display scale, area or picture makes
// the copy (or takes the picture itself when it already has the pixel size), and every later
// paint only copies pixels. Opaque pictures are kept without alpha, which copies faster still.
class CachedPicture
{
public:
    // Draws `source` stretched over `area` (component coordinates).
    void draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<int> area);
    // Drops the copy (the next paint makes it again).
    void clear();

    // The copy last drawn, and the display scale it was made for (for tests).
    const juce::Image& ready() const { return readyImage; }
    float scale() const { return readyScale; }

private:
    juce::Image sourceImage, readyImage;
    juce::Rectangle<int> readyArea;
    float readyScale = 0.0f;
    bool sourceOpaque = false;
};

// The shared panel background (a 2040 x 1420 picture) drawn stretched over a panel.
void drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> area);

// The 160 x 196 emblem at the foot of a panel, centred on 50.5 % of its width.
void drawPanelEmblem (juce::Graphics& g, juce::Rectangle<int> area);

} // namespace dorva

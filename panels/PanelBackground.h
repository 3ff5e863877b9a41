#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace dorva
{

// A picture drawn over a fixed area of a component, kept ready at the display's pixel size. On a
// 2x display a picture drawn at its 1x size is resampled on every paint, which costs more than
// the rest of a tab together; here the first paint at a new display scale, area or picture makes
// the copy (or takes the picture itself when it already has the pixel size), and every later
// paint only copies pixels. Opaque pictures, and the opaque tiles of others, are kept without alpha,
// which copies faster still.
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
    struct Tile
    {
        juce::Image image;
        juce::Point<int> offset; // in the copy's pixels
    };
    void makeTiles();

    juce::Image sourceImage, readyImage;
    std::vector<Tile> tiles; // empty: the copy is drawn whole
    juce::Rectangle<int> readyArea;
    float readyScale = 0.0f;
    bool sourceOpaque = false;
};

// A strip picture (a column, repeated sideways) filling an area, from a column kept at the
// display's pixel size: the same pixels as a tiled fill of the column, copied instead of resampled.
class CachedStrip
{
public:
    void fill (juce::Graphics& g, const juce::Image& column, juce::Rectangle<int> area);

private:
    juce::Image sourceColumn, readyColumn;
    float readyScale = 0.0f;
};

// The shared panel background (a 2040 x 1420 picture) drawn stretched over a panel.
void drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> area);

// The area a panel draws the background over, in its own coordinates: its parent's whole area,
// so that a panel smaller than the tab it sits in (a window made bigger) continues the picture
// its parent draws around it instead of starting a second one. Without a parent, its own bounds.
juce::Rectangle<int> panelBackgroundArea (const juce::Component& panel);

// The 160 x 196 emblem at the foot of a panel, centred on 50.5 % of its width.
void drawPanelEmblem (juce::Graphics& g, juce::Rectangle<int> area);

} // namespace dorva

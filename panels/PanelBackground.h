#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace dorva
{

class KeyboardLink;

// A picture drawn over a fixed area of a component, kept ready at the display's pixel size. On a
// 2x display a picture drawn at its 1x size is resampled on every paint, which costs more than
// the rest of a tab together; here the first paint at a new display scale, area or picture makes
// the copy (or takes the picture itself when it already has the pixel size), and every later
// paint only copies pixels. Opaque pictures, the largest opaque rectangle of others and their
// opaque tiles around it are kept without alpha, which copies faster still.
class CachedPicture
{
public:
    // Draws `source` stretched over `area` (component coordinates).
    void draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<int> area);
    // Makes the copy for a display scale now, as the next draw with these arguments would (so that
    // a parent painting first can ask for opaqueCore).
    void prepare (const juce::Image& source, juce::Rectangle<int> area, float scale);
    // Drops the copy (the next paint makes it again).
    void clear();

    // The largest rectangle the copy covers with fully opaque pixels, relative to the top left of
    // the area it was made for (whole component pixels); empty before the first copy.
    juce::Rectangle<int> opaqueCore() const { return core; }

    // The copy last drawn, and the display scale it was made for (for tests).
    const juce::Image& ready() const { return readyImage; }
    float scale() const { return readyScale; }

private:
    struct Tile
    {
        juce::Image image;
        juce::Point<int> offset; // in the copy's pixels
    };
    void makeTiles (juce::Rectangle<int> opaquePixels);

    juce::Image sourceImage, readyImage;
    std::vector<Tile> tiles; // empty: the copy is drawn whole
    juce::Rectangle<int> readyArea, core;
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

// Drawing that changes seldom (a tab's caption and icon, a slider's track), kept as a picture at
// the display's pixel size and copied on every paint. It is drawn again only when the area's size,
// the display scale or the key (a text naming everything the drawing shows) changes.
class CachedDrawing
{
public:
    // Draws over `area` what `paintContent` paints, in coordinates with `area`'s top left at (0, 0).
    void draw (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& key,
               const std::function<void (juce::Graphics&)>& paintContent);
    void clear();

    // The picture last made, and how often one was made (for tests).
    const juce::Image& ready() const { return image; }
    int timesMade() const { return made; }

private:
    juce::Image image;
    juce::String readyKey;
    int readyWidth = 0, readyHeight = 0, made = 0;
    float readyScale = 0.0f;
    CachedPicture picture;
};

// The largest rectangle of fully opaque pixels of an image (empty when it has none).
juce::Rectangle<int> largestOpaqueRectangle (const juce::Image& image);

// Leaves `areaInChild` (an area `child` covers with opaque pixels, in its coordinates) out of what
// `g` paints next in `panel`, where `child` is a visible descendant of `panel`: the panel
// background under an opaque picture is then not drawn only to be covered. The area is first cut
// to what the child's ancestors show of it. Use around the background only (a saved state).
void excludeOpaqueChildArea (juce::Graphics& g, const juce::Component& panel, const juce::Component& child,
                             juce::Rectangle<int> areaInChild);

// The shared panel background (a 2040 x 1420 picture) drawn stretched over a panel.
void drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> area);

// The area a panel draws the background over, in its own coordinates: its parent's whole area,
// so that a panel smaller than the tab it sits in (a window made bigger) continues the picture
// its parent draws around it instead of starting a second one. Without a parent, its own bounds.
juce::Rectangle<int> panelBackgroundArea (const juce::Component& panel);

// The emblem picture of a keyboard model (25 or 37 keys, Sky or USB).
juce::Image emblemPicture (int keyCount, bool sky);

// Which model's emblem a panel shows.
struct EmblemModel
{
    int keys = 25;
    bool sky = false;
};

// The model of the keyboard (or boot loader) the link has connected: a first-generation keyboard
// is a 25-key USB model whatever it reports; the 25-key USB one when nothing is connected or no
// link is given.
EmblemModel emblemModelOf (const KeyboardLink* link);

// The 160 x 196 emblem of `model` at the foot of a panel, centred on 50.5 % of its width.
void drawEmblem (juce::Graphics& g, juce::Rectangle<int> area, EmblemModel model);

// The same for the link's connected model.
void drawPanelEmblem (juce::Graphics& g, juce::Rectangle<int> area, const KeyboardLink* link = nullptr);

} // namespace dorva

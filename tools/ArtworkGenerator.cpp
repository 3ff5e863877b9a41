// dorva-artwork OUTDIR: draws the program's pictures (panel background, tab icons and tab strips,
// slider parts, logo and emblem) with JUCE's graphics and writes them into OUTDIR as PNG files.
// The PNGs in resources/ are this program's output and are compiled into Dorva Studio; after a
// change here, run `dorva-artwork resources` from the repository root and commit the pictures too.
// Nothing here is random, so every run writes the same bytes.

#include "tools/ArtworkKit.h"

#include "platform/Typefaces.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

namespace dorva::artwork
{

//==============================================================================
// Text

juce::Font sans (float height, bool bold)
{
    // The program's own built-in face, so the pictures do not depend on this machine's fonts.
    return platform::sansFont (height, bold ? juce::Font::bold : juce::Font::plain);
}

// The outline of a line of text with its baseline at y = 0; extra spacing is in units of the
// font height.
Path textOutline (const juce::String& text, juce::Font font, float tracking)
{
    font.setExtraKerningFactor (tracking);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    Path p;
    glyphs.createPath (p);
    return p;
}

// Moves a text outline so that its ink is centred on centreX and its baseline sits on baselineY.
Path placeText (Path p, float centreX, float baselineY)
{
    const auto ink = p.getBounds();
    p.applyTransform (juce::AffineTransform::translation (centreX - ink.getCentreX(), baselineY));
    return p;
}

//==============================================================================
// Small drawing helpers

PathStrokeType roundStroke (float width)
{
    return PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded);
}

PathStrokeType sharpStroke (float width)
{
    return PathStrokeType (width, PathStrokeType::mitered, PathStrokeType::square);
}

Path roundedRect (Rectangle<float> r, float corner)
{
    Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

Path circle (Point<float> centre, float radius)
{
    Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    return p;
}

ColourGradient linear (Colour from, Point<float> start, Colour to, Point<float> end)
{
    return ColourGradient (from, start, to, end, false);
}

void fillVertical (Graphics& g, Rectangle<float> area, std::initializer_list<std::pair<double, Colour>> stops)
{
    ColourGradient gradient (stops.begin()->second, 0.0f, area.getY(), std::prev (stops.end())->second, 0.0f,
                             area.getBottom(), false);
    for (const auto& [proportion, colour] : stops)
        gradient.addColour (proportion, colour);
    g.setGradientFill (gradient);
    g.fillRect (area);
}

//==============================================================================
// Panel background: a graphite surface, lighter at the top, with faint machined lines, a soft sheen
// under the tab bar and an orange accent line along the top edge.

juce::Image panelBackground()
{
    constexpr int w = 2040, h = 1420;
    juce::Image image (juce::Image::ARGB, w, h, true);
    Graphics g (image);
    const auto all = image.getBounds().toFloat();

    fillVertical (g, all, { { 0.0, Colour (0xff34373c) },
                            { 0.35, Colour (0xff2b2e32) },
                            { 0.75, Colour (0xff232528) },
                            { 1.0, Colour (0xff1c1d20) } });

    // Broad sheen from the upper middle; wide and faint so that it never competes with controls.
    {
        const Point<float> centre (w * 0.5f, -h * 0.25f);
        const auto edge = centre.translated (w * 0.62f, 0.0f);
        ColourGradient sheen (Colour (0x14ffffff), centre, Colour (palette::clearWhite), edge, true);
        sheen.addColour (0.55, Colour (0x07ffffff));
        g.setGradientFill (sheen);
        g.fillRect (all);
    }

    // Fine machined lines: two-pixel bands every ten pixels, so that they survive the downscale as a
    // barely visible grain instead of flickering.
    for (int y = 24; y < h; y += 10)
    {
        g.setColour (Colour (0x09000000));
        g.fillRect (0, y, w, 2);
        g.setColour (Colour (0x04ffffff));
        g.fillRect (0, y + 2, w, 1);
    }

    // Darker edges frame the panel.
    {
        const Colour shade (0x30000000), none (0x00000000);
        g.setGradientFill (linear (shade, { 0.0f, 0.0f }, none, { 150.0f, 0.0f }));
        g.fillRect (0, 0, 150, h);
        g.setGradientFill (linear (shade, { (float) w, 0.0f }, none, { w - 150.0f, 0.0f }));
        g.fillRect (w - 150, 0, 150, h);
        g.setGradientFill (linear (shade.withAlpha ((juce::uint8) 0x38), { 0.0f, (float) h }, none,
                                   { 0.0f, h - 180.0f }));
        g.fillRect (0, h - 180, w, 180);
    }

    // Orange accent line under the tabs, with a warm glow falling from it.
    {
        g.setGradientFill (linear (accent.withAlpha (0.07f), { 0.0f, 6.0f },
                                   accent.withAlpha (0.0f), { 0.0f, 70.0f }));
        g.fillRect (0, 6, w, 64);
        fillVertical (g, { 0.0f, 0.0f, (float) w, 6.0f },
                      { { 0.0, accentLight }, { 0.5, accent }, { 1.0, accentDeep } });
        g.setColour (Colour (0x50000000));
        g.fillRect (0, 6, w, 2);
    }

    // A hairline highlight just above the bottom edge, like the lip of a metal panel.
    g.setColour (Colour (0x14ffffff));
    g.fillRect (0, h - 4, w, 2);
    return image;
}

//==============================================================================
// Tab icons: white line drawings on 44 x 44 in a thin rounded frame.

constexpr float iconLine = 1.6f;

void iconFrame (Graphics& g)
{
    g.setColour (iconInk.withAlpha (0.55f));
    g.drawRoundedRectangle (1.5f, 1.5f, 41.0f, 41.0f, 5.0f, 1.0f);
}

void strokeIcon (Graphics& g, const Path& p, float width = iconLine)
{
    g.setColour (iconInk);
    g.strokePath (p, roundStroke (width));
}

void fillIcon (Graphics& g, const Path& p)
{
    g.setColour (iconInk);
    g.fillPath (p);
}

// A white key seen from above with the end of its black neighbour, for the assignment and
// sensitivity icons.
void iconKey (Graphics& g, int x)
{
    const Rectangle<int> blackKey (x + 6, 9, 4, 13);
    {
        // A one-pixel gap separates the black key from the white key's outline.
        Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (blackKey.expanded (1));
        strokeIcon (g, roundedRect ({ (float) x + 0.5f, 9.5f, 9.0f, 25.0f }, 1.5f));
    }
    fillIcon (g, roundedRect (blackKey.toFloat(), 0.8f));
}

void iconKeyboard (Graphics& g)
{
    strokeIcon (g, roundedRect ({ 6.5f, 12.5f, 30.0f, 20.0f }, 2.5f));

    // Three pads and a display along the back.
    for (int i = 0; i < 3; ++i)
        fillIcon (g, roundedRect ({ 10.0f + i * 4.0f, 16.0f, 3.0f, 3.0f }, 0.5f));
    strokeIcon (g, roundedRect ({ 23.5f, 15.5f, 9.0f, 4.0f }, 0.6f), 1.0f);

    // Six white keys of four pixels each, so that every line falls on a pixel; four black keys.
    constexpr float left = 9.5f, keyW = 4.0f, top = 22.5f, bottom = 29.5f;
    g.setColour (iconInk);
    g.drawRect (Rectangle<float> (left, top, keyW * 6.0f, bottom - top).expanded (0.5f), 1.0f);
    for (int i = 1; i < 6; ++i)
        g.fillRect (Rectangle<float> (left + i * keyW - 0.5f, top, 1.0f, bottom - top));
    for (int i : { 1, 2, 4, 5 })
        g.fillRect (Rectangle<float> (left + i * keyW - 1.5f, top, 3.0f, 4.0f));
}

void iconVelocityCurve (Graphics& g)
{
    Path axes;
    axes.startNewSubPath (10.0f, 8.5f);
    axes.lineTo (10.0f, 34.0f);
    axes.lineTo (35.5f, 34.0f);
    strokeIcon (g, axes);

    // Linear reference, then the curve over it.
    Path reference;
    reference.startNewSubPath (10.0f, 34.0f);
    reference.lineTo (34.0f, 10.0f);
    Path dashed;
    const float dashes[] = { 1.5f, 2.5f };
    PathStrokeType (1.0f).createDashedStroke (dashed, reference, dashes, 2);
    g.setColour (iconInk.withAlpha (0.5f));
    g.fillPath (dashed);

    Path curve;
    curve.startNewSubPath (10.0f, 34.0f);
    curve.cubicTo (23.0f, 33.5f, 29.5f, 25.0f, 34.0f, 10.0f);
    strokeIcon (g, curve, 1.9f);
    fillIcon (g, circle ({ 26.6f, 27.6f }, 2.1f));
}

void iconAssignments (Graphics& g)
{
    iconKey (g, 5);

    Path arrow;
    arrow.startNewSubPath (17.0f, 22.0f);
    arrow.lineTo (21.5f, 22.0f);
    arrow.startNewSubPath (19.4f, 19.6f);
    arrow.lineTo (21.8f, 22.0f);
    arrow.lineTo (19.4f, 24.4f);
    strokeIcon (g, arrow);

    // Five-pin MIDI socket: ring, notch and pins on a half circle.
    const Point<float> c (30.5f, 22.0f);
    strokeIcon (g, circle (c, 7.4f));
    fillIcon (g, roundedRect ({ c.x - 1.4f, c.y + 4.0f, 2.8f, 2.6f }, 0.4f));
    for (int i = 0; i < 5; ++i)
    {
        const float a = pi * (float) i / 4.0f;
        fillIcon (g, circle ({ c.x + 4.1f * std::cos (a), c.y - 4.1f * std::sin (a) + 0.6f }, 1.05f));
    }
}

void iconSensitivity (Graphics& g)
{
    iconKey (g, 5);

    // Level bars on whole pixels; the last one is empty, a level not reached.
    const float heights[] = { 6.0f, 11.0f, 16.0f, 22.0f };
    for (int i = 0; i < 4; ++i)
    {
        const Rectangle<float> bar (19.0f + i * 5.0f, 35.0f - heights[i], 3.0f, heights[i]);
        g.setColour (iconInk);
        if (i < 3)
            g.fillRect (bar);
        else
            g.drawRect (bar, 1.0f);
    }
}

void iconTimings (Graphics& g)
{
    const Point<float> c (22.0f, 24.0f);
    strokeIcon (g, circle (c, 10.5f));

    // Crown and side button.
    fillIcon (g, roundedRect ({ 19.0f, 7.5f, 6.0f, 2.6f }, 0.8f));
    Path stem;
    stem.startNewSubPath (22.0f, 10.0f);
    stem.lineTo (22.0f, 13.0f);
    stem.startNewSubPath (30.2f, 14.2f);
    stem.lineTo (32.2f, 12.2f);
    strokeIcon (g, stem);

    Path ticks;
    for (int i = 0; i < 12; ++i)
    {
        const float a = 2.0f * pi * (float) i / 12.0f;
        const float inner = (i % 3 == 0) ? 7.0f : 8.2f;
        ticks.startNewSubPath (c.x + inner * std::sin (a), c.y - inner * std::cos (a));
        ticks.lineTo (c.x + 8.9f * std::sin (a), c.y - 8.9f * std::cos (a));
    }
    strokeIcon (g, ticks, 1.0f);

    Path hand;
    hand.startNewSubPath (c);
    hand.lineTo (c.x + 4.6f, c.y - 4.6f);
    strokeIcon (g, hand, 1.8f);
    fillIcon (g, circle (c, 1.7f));
}

void iconMisc (Graphics& g)
{
    const Point<float> c (22.0f, 22.0f);
    constexpr int teeth = 8;
    constexpr float outer = 12.6f, inner = 9.6f;
    Path gear;

    for (int i = 0; i < teeth; ++i)
    {
        const float a = 2.0f * pi * (float) i / teeth;
        const float step = 2.0f * pi / teeth;
        const float points[][2] = { { a - step * 0.5f, inner }, { a - step * 0.2f, inner },
                                    { a - step * 0.14f, outer }, { a + step * 0.14f, outer },
                                    { a + step * 0.2f, inner } };
        for (int k = 0; k < 5; ++k)
        {
            const auto [angle, radius] = points[k];
            const Point<float> p (c.x + radius * std::sin (angle), c.y - radius * std::cos (angle));
            if (i == 0 && k == 0)
                gear.startNewSubPath (p);
            else
                gear.lineTo (p);
        }
    }
    gear.closeSubPath();
    strokeIcon (g, gear);
    strokeIcon (g, circle (c, 4.2f));
}

void iconBluetooth (Graphics& g)
{
    // An angular rune "B": a stem with two pointed bows, and two radio arcs beside it.
    Path rune;
    rune.startNewSubPath (17.0f, 9.5f);
    rune.lineTo (17.0f, 34.5f);
    rune.lineTo (25.5f, 28.2f);
    rune.lineTo (17.0f, 22.0f);
    rune.lineTo (25.5f, 15.8f);
    rune.lineTo (17.0f, 9.5f);
    g.setColour (iconInk);
    g.strokePath (rune, PathStrokeType (1.9f, PathStrokeType::mitered, PathStrokeType::rounded));

    Path waves;
    for (float r : { 5.0f, 9.5f })
        waves.addCentredArc (24.0f, 22.0f, r, r, 0.0f, pi * 0.5f - 0.6f, pi * 0.5f + 0.6f, true);
    g.setColour (iconInk.withAlpha (0.9f));
    g.strokePath (waves, roundStroke (1.6f));
}

void iconHelp (Graphics& g)
{
    const Point<float> c (22.0f, 22.0f);
    strokeIcon (g, circle (c, 12.0f));

    Path mark;
    mark.addCentredArc (22.0f, 18.0f, 4.6f, 4.6f, 0.0f, -pi * 0.5f, pi * 0.62f, true);
    mark.quadraticTo (22.0f, 21.6f, 22.0f, 24.6f);
    strokeIcon (g, mark, 2.2f);
    fillIcon (g, circle ({ 22.0f, 29.4f }, 1.55f));
}

void iconWebsite (Graphics& g)
{
    const Point<float> c (22.0f, 22.0f);
    constexpr float r = 12.0f;
    strokeIcon (g, circle (c, r));

    Path grid;
    grid.addEllipse (c.x - 5.2f, c.y - r, 10.4f, r * 2.0f);
    grid.startNewSubPath (c.x, c.y - r);
    grid.lineTo (c.x, c.y + r);
    grid.startNewSubPath (c.x - r, c.y);
    grid.lineTo (c.x + r, c.y);
    for (float dy : { -6.2f, 6.2f })
    {
        const float half = std::sqrt (r * r - dy * dy);
        grid.startNewSubPath (c.x - half, c.y + dy);
        grid.lineTo (c.x + half, c.y + dy);
    }
    strokeIcon (g, grid, 1.15f);
}

juce::Image tabIcon (int index)
{
    static const std::function<void (Graphics&)> drawings[] = { iconKeyboard, iconVelocityCurve,
                                                                iconAssignments, iconSensitivity,
                                                                iconTimings, iconMisc,
                                                                iconBluetooth, iconHelp,
                                                                iconWebsite };
    juce::Image image (juce::Image::ARGB, 44, 44, true);
    Graphics g (image);
    iconFrame (g);
    drawings[index](g);
    return image;
}

//==============================================================================
// Tab strips, tiled across a tab.

juce::Image tabStrip (bool current)
{
    juce::Image image (juce::Image::ARGB, 1, 44, true);
    Graphics g (image);
    const Rectangle<float> area (0.0f, 0.0f, 1.0f, 44.0f);

    if (current)
        fillVertical (g, area, { { 0.0, Colour (0xb8ffffff) },
                                 { 0.05, Colour (0xe8ffd2a8) },
                                 { 0.22, accentLight },
                                 { 0.55, accent },
                                 { 0.88, Colour (0xffd84a00) },
                                 { 1.0, Colour (0xff9e2600) } });
    else
        fillVertical (g, area, { { 0.0, Colour (0x8cffffff) },
                                 { 0.05, Colour (0xe0868a90) },
                                 { 0.22, Colour (0xff5c6066) },
                                 { 0.55, Colour (0xff44474c) },
                                 { 0.88, Colour (0xff313337) },
                                 { 1.0, Colour (0xff1c1d20) } });
    return image;
}

//==============================================================================
// Slider parts

juce::Image sliderTrack()
{
    juce::Image image (juce::Image::ARGB, 4, 13, true);
    Graphics g (image);
    fillVertical (g, { 0.0f, 0.0f, 4.0f, 13.0f },
                  { { 0.0, Colour (0xff2a2c30) }, { 1.0, Colour (0xff3d4045) } });
    g.setColour (Colour (0xff111214));
    g.fillRect (0, 0, 4, 1);
    g.setColour (Colour (0xff1d1e21));
    g.fillRect (0, 1, 4, 1);
    g.setColour (Colour (0xff4a4d53));
    g.fillRect (0, 12, 4, 1);
    return image;
}

// A soft shadow under a knob's outline, kept inside the picture.
void knobShadow (Graphics& g, const Path& outline)
{
    juce::DropShadow (Colour (0x90000000), 3, { 0, 1 }).drawForPath (g, outline);
}

// Grey knob body: light top, darker bottom, bright upper rim and dark outline.
void knobBody (Graphics& g, const Path& outline, Rectangle<float> bounds)
{
    auto body = linear (Colour (0xffe4e6e9), bounds.getTopLeft(),
                        Colour (0xff8d9197), bounds.getBottomLeft());
    body.addColour (0.45, Colour (0xffc3c6cb));
    body.addColour (0.55, Colour (0xffaeb2b7));
    g.setGradientFill (body);
    g.fillPath (outline);

    g.setGradientFill (linear (Colour (0xccffffff), bounds.getTopLeft(),
                               Colour (palette::clearWhite), bounds.getTopLeft().translated (0.0f, 8.0f)));
    g.strokePath (outline, PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 0.5f));

    g.setColour (Colour (0xff303236));
    g.strokePath (outline, PathStrokeType (1.0f));
}

juce::Image sliderThumb()
{
    juce::Image image (juce::Image::ARGB, 23, 41, true);
    Graphics g (image);
    const Rectangle<float> bounds (2.5f, 1.5f, 18.0f, 37.0f);
    const auto outline = roundedRect (bounds, 3.0f);
    knobShadow (g, outline);
    knobBody (g, outline, bounds);

    // Grip ridges either side of the centre line.
    for (float x : { 6.0f, 8.0f, 15.0f, 17.0f })
    {
        g.setColour (Colour (0x50000000));
        g.fillRect (x, 7.0f, 1.0f, 27.0f);
        g.setColour (Colour (0x60ffffff));
        g.fillRect (x + 1.0f, 7.0f, 1.0f, 27.0f);
    }

    // Orange centre line in a dark groove.
    g.setColour (Colour (0xff2a2b2e));
    g.fillRect (10.0f, 4.0f, 3.0f, 33.0f);
    g.setColour (accent);
    g.fillRect (11.0f, 4.0f, 1.0f, 33.0f);
    g.setColour (accent.withAlpha (0.45f));
    g.fillRect (10.0f, 5.0f, 1.0f, 31.0f);
    g.fillRect (12.0f, 5.0f, 1.0f, 31.0f);
    return image;
}

// The range-end knobs: a rounded body with a pointed nose towards the inside of the range (right for
// the lower end, left for the upper end), an orange chevron on the nose and grip ridges behind it.
juce::Image sliderRangeThumb (bool lowerEnd)
{
    juce::Image image (juce::Image::ARGB, 22, 23, true);
    Graphics g (image);

    // Drawn pointing right; the upper end's knob is its mirror image.
    const auto place = lowerEnd ? juce::AffineTransform()
                                : juce::AffineTransform::scale (-1.0f, 1.0f).translated (22.0f, 0.0f);

    Path outline;
    outline.startNewSubPath (2.5f, 2.5f);
    outline.lineTo (11.0f, 2.5f);
    outline.lineTo (19.5f, 11.0f);
    outline.lineTo (11.0f, 19.5f);
    outline.lineTo (2.5f, 19.5f);
    outline.closeSubPath();
    outline = outline.createPathWithRoundedCorners (2.5f);
    outline.applyTransform (place);

    knobShadow (g, outline);
    knobBody (g, outline, { 2.5f, 2.5f, 17.0f, 17.0f });

    for (float x : { 4.5f, 7.0f })
    {
        g.setColour (Colour (0x55000000));
        g.fillRect (Rectangle<float> (x, 6.0f, 1.0f, 10.0f).transformedBy (place));
        g.setColour (Colour (0x70ffffff));
        g.fillRect (Rectangle<float> (x + 1.0f, 6.0f, 1.0f, 10.0f).transformedBy (place));
    }

    Path chevron;
    chevron.startNewSubPath (10.5f, 6.0f);
    chevron.lineTo (15.0f, 11.0f);
    chevron.lineTo (10.5f, 16.0f);
    chevron.applyTransform (place);
    g.setColour (Colour (0xc02a2b2e));
    g.strokePath (chevron, sharpStroke (2.6f));
    g.setColour (accent);
    g.strokePath (chevron, sharpStroke (1.3f));
    return image;
}

//==============================================================================
// Logo: an orange rounded square with three white bars as the mark, and the maker's name.

void drawBrandMark (Graphics& g, Rectangle<float> box)
{
    const float u = box.getWidth() / 40.0f;
    const auto at = [&] (float x, float y, float w, float h)
    { return Rectangle<float> (box.getX() + x * u, box.getY() + y * u, w * u, h * u); };

    Path mark = roundedRect (box, 9.0f * u);
    auto fill = linear (accentLight, box.getTopLeft(), accentDeep, box.getBottomRight());
    fill.addColour (0.45, accent);
    g.setGradientFill (fill);
    g.fillPath (mark);

    // Three white bars, like keys rising in level, leaning a little forward.
    Path bars;
    bars.addRoundedRectangle (at (9.0f, 20.0f, 5.5f, 12.0f), 1.6f * u);
    bars.addRoundedRectangle (at (17.25f, 8.0f, 5.5f, 24.0f), 1.6f * u);
    bars.addRoundedRectangle (at (25.5f, 14.0f, 5.5f, 18.0f), 1.6f * u);
    bars.applyTransform (juce::AffineTransform::shear (-0.12f, 0.0f)
                             .translated (box.getBottom() * 0.12f, 0.0f));
    g.setColour (Colour (palette::white));
    g.fillPath (bars);
}

juce::Image logo()
{
    constexpr float w = 185.0f, h = 69.0f, left = 4.0f, gap = 9.0f;
    constexpr float ruleGap = 8.0f, ruleThickness = 3.0f;
    juce::Image image (juce::Image::ARGB, (int) w, (int) h, true);
    Graphics g (image);

    // The name with its baseline at y = 0 for now, at a size that fills the width beside the mark, which
    // is as tall as the name with its rule.
    auto name = textOutline ("Brenna", sans (40.0f, true), -0.01f);
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto ink = name.getBounds();
        const float markSide = ruleGap + ruleThickness - ink.getY() + 1.0f;
        const float scale = (w - left - markSide - gap - 2.0f) / ink.getWidth();
        name.applyTransform (juce::AffineTransform::translation (-ink.getX(), 0.0f).scaled (scale));
    }
    const float capTop = name.getBounds().getY();
    const float blockHeight = ruleGap + ruleThickness - capTop;
    const float markSide = blockHeight + 1.0f;

    // Mark, name and the orange rule under it form one block, centred vertically.
    const float baseline = std::round ((h - blockHeight) * 0.5f - capTop);
    drawBrandMark (g, { left, baseline + capTop - 0.5f, markSide, markSide });
    name.applyTransform (juce::AffineTransform::translation (left + markSide + gap, baseline));
    g.setColour (Colour (palette::white));
    g.fillPath (name);

    const auto placed = name.getBounds();
    g.setColour (accent);
    g.fillRoundedRectangle (placed.getX() + 1.0f, baseline + ruleGap, placed.getWidth() - 1.0f, ruleThickness,
                            ruleThickness * 0.5f);
    return image;
}

//==============================================================================
// Emblem: a controller in perspective (25 or 37 keys; the Sky models in a blue-grey body), with
// three pads, buttons, a display and two wheels, and the product name below it.

struct Vec3
{
    float x, y, z;
};

// A pinhole camera looking at the keyboard from the front and above. Keyboard coordinates: x to the
// right, y from the front edge to the back, z up.
class Camera
{
public:
    Camera (Vec3 targetToLook, float yawDegrees, float pitchDegrees, float distanceToTarget)
        : target (targetToLook),
          yaw (juce::degreesToRadians (yawDegrees)),
          pitch (juce::degreesToRadians (pitchDegrees)),
          distance (distanceToTarget)
    {
    }

    // Scales and moves the picture so that the given points fill the area, centred.
    void fit (const std::vector<Vec3>& points, Rectangle<float> area)
    {
        std::vector<Point<float>> screen;
        for (const auto& p : points)
            screen.push_back (raw (p));
        const auto bounds = Rectangle<float>::findAreaContainingPoints (screen.data(), (int) screen.size());
        scale = juce::jmin (area.getWidth() / bounds.getWidth(), area.getHeight() / bounds.getHeight());
        offset = area.getCentre() - bounds.getCentre() * scale;
    }

    Point<float> operator() (Vec3 p) const { return raw (p) * scale + offset; }
    Point<float> operator() (float x, float y, float z) const { return (*this) ({ x, y, z }); }

private:
    Point<float> raw (Vec3 p) const
    {
        const float dx = p.x - target.x, dy = p.y - target.y, dz = p.z - target.z;
        const float x1 = dx * std::cos (yaw) - dy * std::sin (yaw);
        const float y1 = dx * std::sin (yaw) + dy * std::cos (yaw);
        const float vy = y1 + distance * std::cos (pitch);
        const float vz = dz - distance * std::sin (pitch);
        const float up = vy * std::sin (pitch) + vz * std::cos (pitch);
        const float depth = vy * std::cos (pitch) - vz * std::sin (pitch);
        return { x1 / depth, -up / depth };
    }

    Vec3 target;
    float yaw, pitch, distance;
    float scale = 1.0f;
    Point<float> offset;
};

// An outline in the keyboard's plane, as (x, y) pairs going round.
using Outline = std::vector<Point<float>>;

Outline roundedOutline (Rectangle<float> r, float corner, int segments = 6)
{
    Outline points;
    const Point<float> centres[] = { { r.getRight() - corner, r.getY() + corner },
                                     { r.getRight() - corner, r.getBottom() - corner },
                                     { r.getX() + corner, r.getBottom() - corner },
                                     { r.getX() + corner, r.getY() + corner } };
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= segments; ++i)
        {
            const float a = -pi * 0.5f + pi * 0.5f * ((float) c + (float) i / (float) segments);
            points.push_back ({ centres[c].x + corner * std::cos (a), centres[c].y + corner * std::sin (a) });
        }
    return points;
}

Path projected (const Camera& camera, const Outline& outline, float z)
{
    Path p;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const auto s = camera (outline[i].x, outline[i].y, z);
        if (i == 0)
            p.startNewSubPath (s);
        else
            p.lineTo (s);
    }
    p.closeSubPath();
    return p;
}

// A rectangle lying flat at height z.
Path flat (const Camera& camera, Rectangle<float> r, float z)
{
    Path p;
    p.startNewSubPath (camera (r.getX(), r.getY(), z));
    p.lineTo (camera (r.getRight(), r.getY(), z));
    p.lineTo (camera (r.getRight(), r.getBottom(), z));
    p.lineTo (camera (r.getX(), r.getBottom(), z));
    p.closeSubPath();
    return p;
}

// An upright face standing on the line from a to b, between the heights bottom and top.
Path wall (const Camera& camera, Point<float> a, Point<float> b, float bottom, float top)
{
    Path p;
    p.startNewSubPath (camera (a.x, a.y, bottom));
    p.lineTo (camera (b.x, b.y, bottom));
    p.lineTo (camera (b.x, b.y, top));
    p.lineTo (camera (a.x, a.y, top));
    p.closeSubPath();
    return p;
}

// A gradient running from the front (y0) to the back (y1) of something lying at height z.
ColourGradient frontToBack (const Camera& camera, Colour front, float y0, Colour back, float y1, float z)
{
    return linear (front, camera (0.0f, y0, z), back, camera (0.0f, y1, z));
}

// A solid block standing on the plane z = bottom: the sides that face the camera, shaded by the
// direction they face, then the top, painted by the caller.
void drawBlock (Graphics& g, const Camera& camera, const Outline& outline, float bottom, float top,
                Colour side, const std::function<void (const Path&)>& paintTop)
{
    const Point<float> light (-0.45f, -0.9f);
    const auto count = outline.size();

    // The sides in one piece first, so that the seams between the shaded strips never show through.
    Path silhouette;
    for (size_t i = 0; i < count; ++i)
        silhouette.addPath (wall (camera, outline[i], outline[(i + 1) % count], bottom, top));
    silhouette.setUsingNonZeroWinding (true);
    g.setColour (side.darker (0.3f));
    g.fillPath (silhouette);

    for (size_t i = 0; i < count; ++i)
    {
        const auto a = outline[i], b = outline[(i + 1) % count];
        const auto sa = camera (a.x, a.y, bottom), sb = camera (b.x, b.y, bottom);
        const auto ta = camera (a.x, a.y, top);
        const float facing = (sb.x - sa.x) * (ta.y - sa.y) - (sb.y - sa.y) * (ta.x - sa.x);
        if (facing <= 0.0f)
            continue;

        auto normal = Point<float> (b.y - a.y, -(b.x - a.x));
        normal /= normal.getDistanceFromOrigin();
        const float lit = juce::jlimit (0.0f, 1.0f, 0.5f + 0.5f * (normal.x * light.x + normal.y * light.y));
        const auto shade = side.darker (0.5f).interpolatedWith (side.brighter (0.35f), lit);
        const auto strip = wall (camera, a, b, bottom, top);
        g.setGradientFill (linear (shade, ta, shade.darker (0.6f), sa));
        g.fillPath (strip);
        g.strokePath (strip, PathStrokeType (0.6f));
    }

    paintTop (projected (camera, outline, top));
}

juce::Image emblem (int whiteKeys = 15, const juce::String& productName = "Dorva", bool sky = false)
{
    juce::Image image (juce::Image::ARGB, 319, 392, true);
    Graphics g (image);

    constexpr float width = 360.0f, depth = 170.0f, height = 20.0f;
    Camera camera ({ width * 0.5f, depth * 0.5f, 0.0f }, 30.0f, 52.0f, 640.0f);
    {
        std::vector<Vec3> corners;
        for (float z : { 0.0f, height + 8.0f })
            for (float y : { 0.0f, depth })
                for (float x : { 0.0f, width })
                    corners.push_back ({ x, y, z });
        camera.fit (corners, { 10.0f, 4.0f, 299.0f, 200.0f });
    }

    const auto bodyOutline = roundedOutline ({ 0.0f, 0.0f, width, depth }, 12.0f);

    // Soft shadow on the ground.
    {
        auto ground = bodyOutline;
        for (auto& p : ground)
            p = { width * 0.5f + (p.x - width * 0.5f) * 1.02f, p.y + 6.0f };
        const auto groundPath = projected (camera, ground, 0.0f);
        juce::DropShadow (Colour (0xc0000000), 16, { 0, 6 }).drawForPath (g, groundPath);
    }

    // Body, with a rim that catches the light at the back.
    const auto tint = [sky] (Colour c) { return sky ? c.withHue (0.6f).withSaturation (0.25f) : c; };
    drawBlock (g, camera, bodyOutline, 0.0f, height, tint (Colour (0xff3a3d43)), [&] (const Path& top)
    {
        g.setGradientFill (frontToBack (camera, tint (Colour (0xff33363b)), 0.0f, tint (Colour (0xff45484f)), depth,
                                        height));
        g.fillPath (top);
        g.setGradientFill (linear (Colour (0xffa8acb3), camera (0, depth, height),
                                   Colour (0xff5d6168), camera (width, 0, height)));
        g.strokePath (top, PathStrokeType (1.2f));
    });

    const float keysLeft = 52.0f, keysRight = width - 10.0f, keysFront = 4.0f, keysBack = 96.0f;
    const float deck = 104.0f;

    // Orange accent strip between the keys and the control deck.
    g.setColour (accent);
    g.fillPath (flat (camera, { 8.0f, keysBack + 2.5f, width - 16.0f, 2.5f }, height));

    // Key bed.
    const auto bed = Rectangle<float>::leftTopRightBottom (keysLeft - 3.0f, keysFront, keysRight + 3.0f,
                                                           keysBack);
    g.setColour (Colour (0xff111214));
    g.fillPath (projected (camera, roundedOutline (bed, 3.0f), height));

    // Wheels left of the keys: dark slots with ridged rollers.
    for (int i = 0; i < 2; ++i)
    {
        const float x = 13.0f + i * 17.0f, z = height + 2.0f;
        g.setColour (Colour (0xff141517));
        g.fillPath (projected (camera, roundedOutline ({ x, 18.0f, 11.0f, 66.0f }, 3.0f), height));

        const float y0 = 26.0f + i * 8.0f, y1 = y0 + 42.0f;
        auto roller = frontToBack (camera, Colour (0xff4b4f56), y0, Colour (0xff4b4f56), y1, z);
        roller.addColour (0.45, Colour (0xffb4b8bf));
        g.setGradientFill (roller);
        g.fillPath (flat (camera, { x + 2.0f, y0, 7.0f, y1 - y0 }, z));

        g.setColour (Colour (0x80000000));
        for (float y = y0 + 4.0f; y < y1; y += 5.0f)
        {
            Path ridge;
            ridge.startNewSubPath (camera (x + 2.0f, y, z));
            ridge.lineTo (camera (x + 9.0f, y, z));
            g.strokePath (ridge, PathStrokeType (0.7f));
        }
    }

    // White keys: their fronts hanging over the front edge, then the tops.
    const float keyW = (keysRight - keysLeft) / whiteKeys;
    const float keyTop = height + 3.0f;
    for (int i = 0; i < whiteKeys; ++i)
    {
        const float x0 = keysLeft + i * keyW + 0.7f, x1 = keysLeft + (i + 1) * keyW - 0.7f;
        g.setGradientFill (linear (Colour (0xffc9ccd1), camera (x0, keysFront, keyTop),
                                   Colour (0xff8e9299), camera (x0, keysFront, keyTop - 8.0f)));
        g.fillPath (wall (camera, { x0, keysFront }, { x1, keysFront }, keyTop - 8.0f, keyTop));

        g.setGradientFill (frontToBack (camera, Colour (0xfff7f7f5), keysFront, Colour (0xffd2d4d8), keysBack,
                                        keyTop));
        g.fillPath (flat (camera, { x0, keysFront, x1 - x0, keysBack - 2.0f - keysFront }, keyTop));
    }

    // Black keys, in the usual groups of two and three: sides, front, then the top with a light edge.
    for (int i = 0; i < whiteKeys - 1; ++i)
    {
        const int inOctave = i % 7;
        if (inOctave == 2 || inOctave == 6)
            continue;

        const float centre = keysLeft + (i + 1) * keyW;
        const float x0 = centre - keyW * 0.3f, x1 = centre + keyW * 0.3f;
        const float front = 40.0f, back = keysBack - 2.0f, top = keyTop + 7.0f;

        g.setColour (Colour (0xff0d0e10));
        for (float x : { x0, x1 })
            g.fillPath (wall (camera, { x, front }, { x, back }, keyTop, top));
        g.setColour (Colour (0xff2c2e33));
        g.fillPath (wall (camera, { x0, front }, { x1, front }, keyTop, top));
        g.setGradientFill (frontToBack (camera, Colour (0xff303238), front, Colour (0xff17181b), back, top));
        g.fillPath (flat (camera, { x0, front, x1 - x0, back - front }, top));

        Path edge;
        edge.startNewSubPath (camera (x0, front, top));
        edge.lineTo (camera (x1, front, top));
        g.setColour (Colour (0xff6c7078));
        g.strokePath (edge, PathStrokeType (0.8f));
    }

    // Three touch pads, the middle one lit.
    for (int i = 0; i < 3; ++i)
    {
        const Rectangle<float> pad (14.0f + i * 44.0f, deck + 10.0f, 36.0f, 40.0f);
        const auto padTop = projected (camera, roundedOutline (pad, 4.0f), height + 1.5f);
        if (i == 1)
        {
            ColourGradient glow (accentLight, camera (pad.getCentreX(), pad.getCentreY(), height),
                                 accent.darker (0.3f), camera (pad.getRight(), pad.getY(), height), true);
            g.setGradientFill (glow);
        }
        else
        {
            g.setGradientFill (frontToBack (camera, Colour (0xff5a5e66), pad.getY(), Colour (0xff6e727a),
                                            pad.getBottom(), height));
        }
        g.fillPath (padTop);
        g.setColour (Colour (0xff18191c));
        g.strokePath (padTop, PathStrokeType (1.0f));
    }

    // Buttons in two rows, one lit.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
        {
            const Rectangle<float> button (152.0f + col * 24.0f, deck + 12.0f + row * 20.0f, 17.0f, 11.0f);
            const bool lit = row == 0 && col == 0;
            const auto side = lit ? accent : Colour (0xff8a8e96);
            drawBlock (g, camera, roundedOutline (button, 2.5f, 3), height, height + 3.0f, side,
                       [&] (const Path& top)
                       {
                           g.setColour (lit ? accentLight : Colour (0xffb9bcc2));
                           g.fillPath (top);
                       });
        }

    // Display with a little orange readout.
    {
        const Rectangle<float> screen (258.0f, deck + 10.0f, 88.0f, 42.0f);
        const float z = height + 0.5f;
        const auto face = projected (camera, roundedOutline (screen, 3.0f), z);
        g.setColour (Colour (0xff0c0d0e));
        g.fillPath (face);
        g.setColour (Colour (0xff6a6e75));
        g.strokePath (face, PathStrokeType (0.8f));

        const float rows[][3] = { { 8.0f, 40.0f, 1.0f }, { 18.0f, 64.0f, 0.8f }, { 28.0f, 30.0f, 0.55f } };
        for (const auto& [fromTop, length, alpha] : rows)
        {
            g.setColour (accent.withAlpha (alpha));
            const Rectangle<float> line (screen.getX() + 10.0f, screen.getBottom() - fromTop - 4.0f, length,
                                         4.0f);
            g.fillPath (flat (camera, line, z));
        }
    }

    // The product name under the keyboard. The foot of the picture stays empty: the device tab
    // prints the program's version there.
    // Longer names are made smaller to stay within the picture.
    auto nameOutline = textOutline (productName, sans (66.0f, true), -0.015f);
    if (const auto wide = nameOutline.getBounds().getWidth(); wide > 290.0f)
        nameOutline.applyTransform (juce::AffineTransform::scale (290.0f / wide));
    const auto name = placeText (nameOutline, 159.5f, 286.0f);
    g.setGradientFill (linear (Colour (palette::white), { 0.0f, 238.0f }, Colour (0xffc8ccd2), { 0.0f, 288.0f }));
    g.fillPath (name);
    return image;
}

//==============================================================================
// The program's icon for desktops and menus: a graphite tile with four keys and an orange velocity
// curve rising over them. Drawn for each size on a 64-unit grid whose key edges are snapped to whole
// pixels, so the small sizes stay crisp.

juce::Image appIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    Graphics g (image);
    const float u = (float) size / 64.0f;
    const auto px = [u] (float units) { return std::round (units * u); };

    // Tile: graphite, lighter at the top, with a thin light rim; the smallest sizes fill the square.
    const float inset = size <= 24 ? 0.0f : px (2.0f);
    const Rectangle<float> tile (inset, inset, (float) size - 2.0f * inset, (float) size - 2.0f * inset);
    const auto tilePath = roundedRect (tile, tile.getWidth() * 0.2f);
    g.setGradientFill (
        linear (Colour (0xff44484f), tile.getTopLeft(), Colour (0xff1c1d20), tile.getBottomLeft()));
    g.fillPath (tilePath);
    if (size >= 32)
    {
        g.setColour (Colour (0x30ffffff));
        g.strokePath (tilePath, PathStrokeType (std::max (1.0f, u * 0.75f)));
    }

    // Four white keys along the bottom, with the black keys of C sharp and D sharp.
    const float left = px (10.0f), right = (float) size - px (10.0f);
    const float top = px (33.0f), bottom = (float) size - px (10.0f);
    const float gap = std::max (1.0f, px (1.5f));
    const float keyW = (right - left + gap) / 4.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float x0 = std::round (left + i * keyW), x1 = std::round (left + (i + 1) * keyW - gap);
        g.setGradientFill (
            linear (Colour (palette::white), { 0.0f, top }, Colour (0xffd2d4d8), { 0.0f, bottom }));
        g.fillRoundedRectangle ({ x0, top, x1 - x0, bottom - top }, size >= 48 ? u * 1.5f : 0.0f);
    }
    for (int i : { 1, 2 })
    {
        const float centre = std::round (left + i * keyW - gap * 0.5f);
        const float half = std::max (1.0f, std::round (keyW * 0.3f));
        const float blackBottom = std::round (top + (bottom - top) * 0.6f);
        g.setColour (Colour (0xff17181b));
        g.fillRect (Rectangle<float> (centre - half, top, half * 2.0f, blackBottom - top));
    }

    // The curve: from the lower left over the keys to the upper right, ending in a dot.
    const Point<float> from (left + u * 1.5f, px (27.0f)), to (right - u * 3.0f, px (9.0f));
    Path curve;
    curve.startNewSubPath (from);
    const float run = to.x - from.x;
    curve.cubicTo (from.x + run * 0.55f, from.y, to.x - run * 0.2f, to.y + u * 4.0f, to.x, to.y);
    g.setColour (accent);
    g.strokePath (curve, roundStroke (std::max (1.5f, u * 3.5f)));
    g.fillPath (circle (to, std::max (1.25f, u * 3.5f)));
    return image;
}

// The icon theme's folders: <size>x<size>/apps/<name>.png under the folder.
bool writeAppIcons (const juce::File& folder, const juce::String& name)
{
    bool ok = true;
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 })
    {
        const auto sizeName = juce::String (size) + "x" + juce::String (size);
        const auto dir = folder.getChildFile (sizeName).getChildFile ("apps");
        ok = dir.createDirectory() && write (appIcon (size), dir, name + ".png") && ok;
    }
    return ok;
}

//==============================================================================

bool write (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.failedToOpen() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "dorva-artwork: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    return true;
}

bool writeAll (const juce::File& folder)
{
    bool ok = write (panelBackground(), folder, "panel_background.png");
    for (int i = 0; i < 9; ++i)
        ok = write (tabIcon (i), folder, "tab_icon_" + juce::String (i) + ".png") && ok;
    ok = write (tabStrip (true), folder, "tab_current.png") && ok;
    ok = write (tabStrip (false), folder, "tab_other.png") && ok;
    ok = write (sliderTrack(), folder, "slider_track.png") && ok;
    ok = write (sliderThumb(), folder, "slider_thumb.png") && ok;
    ok = write (sliderRangeThumb (true), folder, "slider_thumb_min.png") && ok;
    ok = write (sliderRangeThumb (false), folder, "slider_thumb_max.png") && ok;
    ok = write (logo(), folder, "logo.png") && ok;
    ok = write (emblem(), folder, "emblem.png") && ok;
    ok = write (emblem (22, "Dorva37"), folder, "emblem_37.png") && ok;
    ok = write (emblem (15, "Dorva Sky 25", true), folder, "emblem_sky25.png") && ok;
    ok = write (emblem (22, "Dorva Sky 37", true), folder, "emblem_sky37.png") && ok;
    ok = writeCurvesArtwork (folder) && ok;
    ok = writeAssignmentsArtwork (folder) && ok;
    ok = writeSensitivityArtwork (folder) && ok;
    ok = writeTimingsMiscArtwork (folder) && ok;
    ok = writeBluetoothArtwork (folder) && ok;
    return ok;
}

} // namespace dorva::artwork

int main (int argc, char* argv[])
{
    // dorva-artwork --icons OUTDIR NAME: only the program's icon, in the icon theme's sizes.
    const bool icons = argc == 4 && juce::String (argv[1]) == "--icons";
    if (argc != 2 && ! icons)
    {
        std::cerr << "usage: dorva-artwork OUTDIR\n  draws the program's pictures into OUTDIR as PNG files\n"
                     "       dorva-artwork --icons OUTDIR NAME\n"
                     "  draws the program's icon as OUTDIR/<size>x<size>/apps/NAME.png, 16 to 512 px\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[icons ? 2 : 1]));
    if (! folder.createDirectory())
    {
        std::cerr << "dorva-artwork: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    if (icons)
        return dorva::artwork::writeAppIcons (folder, argv[3]) ? 0 : 1;
    return dorva::artwork::writeAll (folder) ? 0 : 1;
}

// The pictures of the Velocity curves panel: the drawing surface's grid and the On/Off slider.

#include "tools/ArtworkKit.h"

namespace dorva::artwork
{

namespace
{
// 528 x 528, shown at 518 x 518 behind the 128 x 128 cells of the drawing surface. The cells span
// pixels 2 ... 524 of the picture (512 screen pixels once scaled), so the grid lines are placed on
// that span and the frame sits just outside it.
juce::Image curveGrid()
{
    constexpr int size = 528;
    constexpr float first = 2.0f, span = 522.0f;
    juce::Image image (juce::Image::ARGB, size, size, true);
    Graphics g (image);
    const auto area = Rectangle<float> (first, first, span, span);

    // Well: darker than the panel, a little lighter towards the top.
    fillVertical (g, area, { { 0.0, Colour (0xff1f2226) }, { 1.0, Colour (0xff15171a) } });

    auto at = [&] (int cell) { return first + span * (float) cell / 128.0f; };

    // Cell lines every 4 cells, stronger every 16, and the middle of both axes.
    for (int cell = 4; cell < 128; cell += 4)
    {
        const bool major = cell % 16 == 0;
        const bool middle = cell == 64;
        const Colour ink = middle ? Colour (0x40ffffff) : major ? Colour (0x26ffffff) : Colour (0x0fffffff);
        const float width = middle || major ? 1.2f : 1.0f;
        g.setColour (ink);
        g.fillRect (Rectangle<float> (at (cell) - width * 0.5f, first, width, span));
        g.fillRect (Rectangle<float> (first, at (cell) - width * 0.5f, span, width));
    }

    // The linear curve as a faint dashed reference, from output 0 at the left to 127 at the right.
    {
        Path diagonal;
        diagonal.startNewSubPath (area.getBottomLeft());
        diagonal.lineTo (area.getTopRight());
        Path dashed;
        const float dashes[] = { 6.0f, 8.0f };
        PathStrokeType (1.4f).createDashedStroke (dashed, diagonal, dashes, 2);
        g.setColour (Colour (0x30ffffff));
        g.fillPath (dashed);
    }

    // Frame.
    g.setColour (Colour (0xff5b6069));
    g.drawRect (area.expanded (1.0f), 2.0f);
    g.setColour (accent.withAlpha (0.55f));
    g.fillRect (Rectangle<float> (first, first + span - 1.0f, span, 2.0f));
    return image;
}

// 622 x 53: the value tag at the left (its label is drawn by the program at 2, 13, 48 x 24), the bar
// along the bottom edge and the knob at the right end. The program takes the tag (0, 8, 53 x 33) and
// the knob (575, 4, 47 x 49) from it and draws its own bar between them, centred on the curve's line.
juce::Image onOffSlider()
{
    constexpr int w = 622, h = 53;
    juce::Image image (juce::Image::ARGB, w, h, true);
    Graphics g (image);

    // Bar: the upper half of the curve's 8-pixel line, continued to the tag and the knob.
    g.setColour (accent);
    g.fillRect (Rectangle<float> (24.0f, 49.0f, 556.0f, 4.0f));

    // Value tag hanging from the bar.
    {
        const auto tag = Rectangle<float> (1.0f, 10.0f, 50.0f, 30.0f);
        g.setColour (accent);
        g.fillRect (Rectangle<float> (24.0f, 39.0f, 3.0f, 11.0f));
        g.setColour (Colour (0xf0202226));
        g.fillPath (roundedRect (tag, 5.0f));
        g.setColour (accent);
        g.strokePath (roundedRect (tag, 5.0f), sharpStroke (1.6f));
    }

    // Knob: a grey cap with grip lines and up/down arrows, resting on the bar.
    {
        const auto knob = Rectangle<float> (577.0f, 6.0f, 42.0f, 46.0f);
        g.setGradientFill (linear (Colour (0xffe9eaec), knob.getTopLeft(), Colour (0xff9a9ea5), knob.getBottomLeft()));
        g.fillPath (roundedRect (knob, 7.0f));
        g.setColour (accent);
        g.strokePath (roundedRect (knob.reduced (0.8f), 6.5f), sharpStroke (1.6f));

        const float cx = knob.getCentreX();
        g.setColour (Colour (0xff45484e));
        for (float y : { 24.0f, 28.0f, 32.0f })
            g.fillRect (Rectangle<float> (cx - 10.0f, y, 20.0f, 1.6f));

        Path arrows;
        arrows.addTriangle (cx - 6.0f, 18.0f, cx + 6.0f, 18.0f, cx, 11.0f);
        arrows.addTriangle (cx - 6.0f, 38.0f, cx + 6.0f, 38.0f, cx, 45.0f);
        g.setColour (accentDeep);
        g.fillPath (arrows);
    }
    return image;
}
} // namespace

bool writeCurvesArtwork (const juce::File& folder)
{
    bool ok = write (curveGrid(), folder, "curve_grid.png");
    ok = write (onOffSlider(), folder, "onoff_slider.png") && ok;
    return ok;
}

} // namespace dorva::artwork

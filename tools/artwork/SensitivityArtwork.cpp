// The pictures of the sensitivity tab: the keyboard drawings (37 and 25 keys) whose keys line up
// with the picture's buttons, the selected-state highlights by key shape, for black keys and touch
// pads, and the expression pedal plain and highlighted.

#include "panels/SensitivityLayout.h"
#include "tools/ArtworkKit.h"

namespace dorva::artwork
{

namespace
{
namespace layout = sensitivityLayout;

// The case is filled from caseTop at the top to caseBottom at the bottom, inside a caseEdge rim
// that stays 2 pixels wide because the inner fill is the body reduced by 2 on every side.
const Colour caseTop (0xff303338), caseBottom (0xff17181b), caseEdge (0xff0b0b0c);
const Colour printInk (0xffc9c9c9);
// highlightEdge strokes the outline of every highlight and the selected pedal, and highlightFill
// fills the key, pad and button shapes underneath it.
const Colour highlightFill (palette::withAlpha (palette::orange, 0x99)), highlightEdge (accentLight);

// Picture y to drawing y.
constexpr float local (int pictureY) { return (float) (pictureY - layout::photoY); }

// Key positions arrive in drawing coordinates. The body is narrowed by half a pixel on each side,
// so two white keys that share an edge keep a seam between their outlines. The outline is stroked
// last so it sits over the gradient and the lip.
void drawWhiteKey (Graphics& g, Rectangle<float> key)
{
    const auto body = key.reduced (0.5f, 0.0f);
    Path p;
    // The four trailing flags round only the two bottom corners, so the top stays square where the
    // key meets the felt line.
    p.addRoundedRectangle (body.getX(), body.getY(), body.getWidth(), body.getHeight(), 3.0f, 3.0f, false, false,
                           true, true);
    g.setGradientFill (linear (Colour (0xfffbfbf9), body.getTopLeft(), Colour (0xffdcdad4), body.getBottomLeft()));
    g.fillPath (p);
    // The front lip of the key.
    g.setColour (Colour (0x22000000));
    // The lip covers the bottom 7 pixels of the body and is inset by 1 pixel on each side.
    g.fillRect (body.withTop (body.getBottom() - 7.0f).reduced (1.0f, 0.0f));
    g.setColour (Colour (0xff7d7d7d));
    g.strokePath (p, PathStrokeType (1.0f));
}

// The shadow is drawn first, offset by 2, 2, so the body hides all of it except a strip along the
// right and bottom. The body's gradient runs from left to right, not from top to bottom.
void drawBlackKey (Graphics& g, Rectangle<float> key)
{
    // A soft shadow to the right, the body, and the lighter sloped front.
    g.setColour (Colour (0x55000000));
    g.fillRoundedRectangle (key.translated (2.0f, 2.0f), 2.5f);
    g.setGradientFill (linear (Colour (0xff35363a), key.getTopLeft(), Colour (0xff0f0f11), key.getTopRight()));
    g.fillRoundedRectangle (key, 2.5f);
    // The front covers the bottom 12 pixels and is inset by 2 at each side and by 1 at top and
    // bottom. The gloss line below stops 2 pixels above it.
    const auto front = key.withTop (key.getBottom() - 12.0f).reduced (2.0f, 1.0f);
    g.setGradientFill (linear (Colour (0xff2a2b2e), front.getTopLeft(), Colour (0xff4a4b50), front.getBottomLeft()));
    g.fillRoundedRectangle (front, 2.0f);
    g.setColour (Colour (0x30ffffff));
    g.drawLine (key.getX() + 3.0f, key.getY() + 2.0f, key.getX() + 3.0f, front.getY() - 2.0f, 1.0f);
}

void drawPad (Graphics& g, Rectangle<float> pad)
{
    g.setColour (Colour (0xff0c0c0d));
    g.fillRoundedRectangle (pad.expanded (2.0f), 9.0f);
    g.setGradientFill (linear (Colour (0xff26282c), pad.getTopLeft(), Colour (0xff1a1b1e), pad.getBottomLeft()));
    g.fillRoundedRectangle (pad, 8.0f);
    g.setColour (Colour (0x26ffffff));
    g.drawRoundedRectangle (pad.reduced (1.5f), 7.0f, 1.0f);
    // Ribs that say "slide here".
    g.setColour (Colour (0x14ffffff));
    for (float y = pad.getY() + 16.0f; y < pad.getBottom() - 12.0f; y += 12.0f)
        g.drawLine (pad.getX() + 10.0f, y, pad.getRight() - 10.0f, y, 1.0f);
}

void drawSmallButton (Graphics& g, Rectangle<float> b, const juce::String& text)
{
    g.setColour (Colour (0xff0c0c0d));
    g.fillRoundedRectangle (b.expanded (1.5f), 5.0f);
    g.setGradientFill (linear (Colour (0xff44474d), b.getTopLeft(), Colour (0xff2c2e32), b.getBottomLeft()));
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (printInk);
    // placeText positions the label at the button's centre x, with 3.5 added to its centre y.
    g.fillPath (placeText (textOutline (text, sans (10.0f, true)), b.getCentreX(), b.getCentreY() + 3.5f));
}

// Every layout value is a coordinate of the panel picture. toLocalX subtracts photo.x and local
// subtracts photoY, so the drawn keys and pads land on the panel's buttons. The order matters:
// white keys go before black keys so the black keys overlap them.
juce::Image keyboard (int keys)
{
    const auto& photo = layout::photoFor (keys);
    juce::Image image (juce::Image::ARGB, photo.width, layout::photoHeight, true);
    Graphics g (image);
    auto toLocalX = [&photo] (int pictureX) { return (float) (pictureX - photo.x); };

    // The case.
    const Rectangle<float> body (0.0f, 0.0f, (float) (photo.width - layout::rightMargin), (float) layout::photoHeight);
    // The body leaves out layout::rightMargin, so that strip at the right edge of the picture
    // stays transparent.
    g.setColour (caseEdge);
    g.fillRoundedRectangle (body, 16.0f);
    g.setGradientFill (linear (caseTop, body.getTopLeft(), caseBottom, body.getBottomLeft()));
    g.fillRoundedRectangle (body.reduced (2.0f), 14.0f);
    g.setColour (Colour (0x22ffffff));
    g.drawLine (18.0f, 3.0f, body.getRight() - 18.0f, 3.0f, 1.0f);

    // The keybed well, an orange felt line and the keys.
    const float keysLeft = toLocalX (layout::keysX (keys));
    const float keysWidth = (float) layout::keybedWidth (keys);
    // The well reaches 4 pixels beyond the keybed on every side, so it shows as a dark border
    // around the keys.
    const Rectangle<float> well (keysLeft - 4.0f, local (layout::keysTop) - 4.0f, keysWidth + 8.0f,
                                 local (layout::whiteBottom) - local (layout::keysTop) + 8.0f);
    g.setColour (Colour (0xff08080a));
    g.fillRoundedRectangle (well, 4.0f);
    // The key pattern is chosen from key % 12, so key 0 is treated as semitone 0 and the pattern
    // repeats every 12 keys.
    for (int key = 0; key < keys; ++key)
        if (! layout::isBlack (key % 12))
            drawWhiteKey (g, { toLocalX (layout::keyLeft (keys, key)), local (layout::keysTop),
                               (float) layout::whiteWidth,
                               local (layout::whiteBottom) - local (layout::keysTop) });
    // The 2-pixel felt line sits directly above keysTop, so it covers the well's upper margin and
    // not the keys.
    g.setColour (accent);
    g.fillRect (keysLeft, local (layout::keysTop) - 2.0f, keysWidth, 2.0f);
    // This second pass draws each black key at blackDrawnWidth over the upper part of the white
    // keys already painted.
    for (int key = 0; key < keys; ++key)
        if (layout::isBlack (key % 12))
            drawBlackKey (g, { toLocalX (layout::keyLeft (keys, key)), local (layout::keysTop),
                               (float) layout::blackDrawnWidth,
                               local (layout::blackBottom) - local (layout::keysTop) });

    // Touch pads with their printed names, and the three buttons.
    const char* const padNames[] = { "PITCH -", "PITCH +", "MOD" };
    // Pad index 0 to 2 follows the order of padNames. Each name is centred 17 pixels below its
    // pad.
    for (int pad = 0; pad < 3; ++pad)
    {
        const Rectangle<float> r (toLocalX (layout::padX (keys, pad)), local (layout::padY), (float) layout::padWidth,
                                  (float) layout::padHeight);
        drawPad (g, r);
        g.setColour (printInk);
        g.fillPath (placeText (textOutline (padNames[pad], sans (10.0f, true), 0.05f), r.getCentreX(),
                               r.getBottom() + 17.0f));
    }
    const char* const buttonNames[] = { "OCT+", "OCT-", "SUSTAIN" };
    // All three buttons share one x, and each index gets its own y from buttonY.
    for (int b = 0; b < 3; ++b)
        drawSmallButton (g,
                         { toLocalX (layout::buttonX (keys)), local (layout::buttonY (b)), (float) layout::buttonWidth,
                           (float) layout::buttonHeight },
                         buttonNames[b]);

    // The name on the case.
    const auto logo = textOutline ("dorva", sans (30.0f, true), 0.02f);
    // The translation subtracts the logo's own left bound, so its leftmost ink lands exactly at
    // logoX, 2 pixels right of the buttons' left edge.
    const float logoX = toLocalX (layout::buttonX (keys)) + 2.0f;
    g.setColour (Colour (0xfff2f2f2));
    g.fillPath (logo, juce::AffineTransform::translation (logoX - logo.getBounds().getX(), 52.0f));
    g.setColour (accent);
    g.fillRect (logoX, 60.0f, logo.getBounds().getWidth(), 2.0f);
    g.setColour (printInk.withAlpha (0.7f));
    // Any key count other than 37 prints "25".
    const auto model = textOutline (keys == 37 ? "37" : "25", sans (11.0f, true));
    // The model number starts 6 pixels after the logo's right edge, on the same y as the logo.
    g.fillPath (model, juce::AffineTransform::translation (logoX + logo.getBounds().getWidth() + 6.0f
                                                               - model.getBounds().getX(),
                                                           52.0f));
    return image;
}

// The outline of a white key of this semitone, in its button's pixels (33 x 260 from y = 47): full
// width below the black keys, narrowed by the neighbouring black keys above.
Path whiteKeyShape (int semitone, bool topKey)
{
    // octaveLeft is this white key's x within its octave. Subtracting it turns the octave-relative
    // black key centres into the key's own x. A black neighbour below moves the left edge to that
    // key's right side plus the gap, and a black neighbour above moves the right edge to its left
    // side minus the gap.
    const int octaveLeft = layout::whiteIndexInOctave (semitone) * layout::whiteWidth;
    const float gap = 1.5f;
    float left = 1.5f, right = (float) layout::whiteWidth - 1.5f;
    if (! topKey && semitone > 0 && layout::isBlack (semitone - 1))
        left = (float) (layout::blackCentreInOctave (semitone - 1) + layout::blackDrawnWidth / 2 - octaveLeft) + gap;
    if (! topKey && semitone < 11 && layout::isBlack (semitone + 1))
        right = (float) (layout::blackCentreInOctave (semitone + 1) - layout::blackDrawnWidth / 2 - octaveLeft) - gap;
    const float top = 1.5f;
    // The neck is where the black keys end, measured from the top of the button and pushed down by
    // the gap. Below it the shape widens to full width.
    const float neck = (float) (layout::blackBottom - layout::whiteButtonY) + gap;
    const float bottom = (float) (layout::whiteBottom - layout::whiteButtonY) - 1.5f;
    const float fullLeft = 1.5f, fullRight = (float) layout::whiteWidth - 1.5f;

    // The path starts at the top left of the narrow part, runs down the right side to the neck and
    // out to full width, and turns the bottom corners with a 3-pixel radius. It then returns up
    // the left side and in at the neck. With topKey, left and right equal the full edges, so the
    // path is a plain rectangle with rounded bottom corners.
    Path p;
    p.startNewSubPath (left, top);
    p.lineTo (right, top);
    p.lineTo (right, neck);
    p.lineTo (fullRight, neck);
    p.lineTo (fullRight, bottom - 3.0f);
    p.quadraticTo (fullRight, bottom, fullRight - 3.0f, bottom);
    p.lineTo (fullLeft + 3.0f, bottom);
    p.quadraticTo (fullLeft, bottom, fullLeft, bottom - 3.0f);
    p.lineTo (fullLeft, neck);
    p.lineTo (left, neck);
    p.closeSubPath();
    return p;
}

// The 2-pixel stroke is centred on the outline, so half of it falls outside the shape. The
// 1.5-pixel insets used by every caller keep it inside the image.
void fillHighlight (Graphics& g, const Path& shape)
{
    g.setColour (highlightFill);
    g.fillPath (shape);
    g.setColour (highlightEdge);
    g.strokePath (shape, PathStrokeType (2.0f, PathStrokeType::mitered));
}

juce::Image whiteHighlight (int semitone, bool topKey)
{
    juce::Image image (juce::Image::ARGB, layout::whiteButtonWidth, layout::whiteButtonHeight, true);
    Graphics g (image);
    fillHighlight (g, whiteKeyShape (semitone, topKey));
    return image;
}

juce::Image blackHighlight()
{
    juce::Image image (juce::Image::ARGB, layout::blackButtonWidth, layout::blackButtonHeight, true);
    Graphics g (image);
    // The key is centred across the button, and its top is placed keysTop - blackButtonY down from
    // the button's top edge.
    const float x = (float) (layout::blackButtonWidth - layout::blackDrawnWidth) / 2.0f;
    const float top = (float) (layout::keysTop - layout::blackButtonY);
    const auto key = Rectangle<float> (x, top, (float) layout::blackDrawnWidth,
                                       (float) (layout::blackBottom - layout::keysTop))
                         .reduced (1.0f);
    fillHighlight (g, roundedRect (key, 2.5f));
    return image;
}

juce::Image touchHighlight()
{
    juce::Image image (juce::Image::ARGB, layout::padWidth, layout::padHeight, true);
    Graphics g (image);
    // The 8-pixel corner matches the radius drawPad uses for the pad body.
    fillHighlight (g, roundedRect (image.getBounds().toFloat().reduced (1.5f), 8.0f));
    return image;
}

// An expression pedal seen from the side: base, hinge and the treadle with its rubber ridges.
juce::Image pedal (bool selected)
{
    // The fixed coordinates below reach x 92 and y 91, so the picture shows all of it only when
    // pedalSize is larger than that.
    const int size = layout::pedalSize;
    juce::Image image (juce::Image::ARGB, size, size, true);
    Graphics g (image);
    const Colour edge = selected ? highlightEdge : Colour (0xff6b6e74);

    // Base.
    const Rectangle<float> base (8.0f, 70.0f, 84.0f, 18.0f);
    g.setGradientFill (linear (Colour (0xff3a3c41), base.getTopLeft(), Colour (0xff1b1c1f), base.getBottomLeft()));
    g.fillRoundedRectangle (base, 4.0f);
    g.setColour (edge);
    g.drawRoundedRectangle (base, 4.0f, 1.5f);
    g.setColour (Colour (0xff0d0d0e));
    g.fillRoundedRectangle (12.0f, 86.0f, 14.0f, 5.0f, 2.0f);
    g.fillRoundedRectangle (74.0f, 86.0f, 14.0f, 5.0f, 2.0f);

    // Treadle, tilted up towards the toe.
    Path treadle;
    // The top edge runs from the heel at 14, 64 up to the toe at 86, 30. The points 90, 38 and 20,
    // 72 give the treadle its thickness.
    treadle.startNewSubPath (14.0f, 64.0f);
    treadle.lineTo (86.0f, 30.0f);
    treadle.lineTo (90.0f, 38.0f);
    treadle.lineTo (20.0f, 72.0f);
    treadle.closeSubPath();
    g.setGradientFill (linear (selected ? Colour (0xffff9a3c) : Colour (0xff5a5d63), { 50.0f, 30.0f },
                               selected ? accentDeep : Colour (0xff232428), { 50.0f, 72.0f }));
    g.fillPath (treadle);
    g.setColour (edge);
    g.strokePath (treadle, PathStrokeType (1.5f, PathStrokeType::mitered));
    g.setColour (Colour (0x40000000));
    // Five ridges sit at t = 1/6 to 5/6 along the top edge, each running 4 right and 8 down. For
    // example, t = 0.5 gives a line from 50, 47 to 54, 55.
    for (int i = 1; i < 6; ++i)
    {
        const float t = (float) i / 6.0f;
        const Point<float> a (14.0f + 72.0f * t, 64.0f - 34.0f * t);
        g.drawLine ({ a, a.translated (4.0f, 8.0f) }, 1.5f);
    }
    // Hinge at the heel.
    g.setColour (Colour (0xff101012));
    // The hinge is drawn after the treadle so it covers the heel. It is centred at 18, 68.
    g.fillEllipse (12.0f, 62.0f, 12.0f, 12.0f);
    g.setColour (edge);
    g.drawEllipse (12.0f, 62.0f, 12.0f, 12.0f, 1.5f);

    if (selected)
    {
        g.setColour (highlightEdge);
        g.drawRoundedRectangle (image.getBounds().toFloat().reduced (2.0f), 8.0f, 2.0f);
    }
    return image;
}
} // namespace

// Each write runs before && ok is tested, so one failed file does not skip the later ones. The
// result is false if any write failed.
bool writeSensitivityArtwork (const juce::File& folder)
{
    bool ok = write (keyboard (37), folder, "sens_keyboard37.png");
    ok = write (keyboard (25), folder, "sens_keyboard25.png") && ok;
    // names and semitones are parallel arrays, one entry for each white key of the octave.
    const char* const names[] = { "c", "d", "e", "f", "g", "a", "b" };
    const int semitones[] = { 0, 2, 4, 5, 7, 9, 11 };
    for (int i = 0; i < 7; ++i)
        ok = write (whiteHighlight (semitones[i], false), folder, juce::String ("sens_key_") + names[i] + ".png") && ok;
    // The top C is written with the full-width outline that whiteKeyShape gives when topKey is
    // true.
    ok = write (whiteHighlight (0, true), folder, "sens_key_c_top.png") && ok;
    ok = write (blackHighlight(), folder, "sens_key_black.png") && ok;
    ok = write (touchHighlight(), folder, "sens_touch_selected.png") && ok;
    ok = write (pedal (false), folder, "sens_pedal.png") && ok;
    ok = write (pedal (true), folder, "sens_pedal_selected.png") && ok;
    return ok;
}

} // namespace dorva::artwork

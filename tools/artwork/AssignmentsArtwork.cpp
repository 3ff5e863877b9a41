// The pictures of the Assignments tab: the 37- and 25-key keyboard drawings, the selected-state
// pictures (one per white-key shape, black key, side button, pedals), the expression pedal and
// footswitch, the transpose strip and the Pitch-functions overlay.
//
// The keyboard drawings are fitted into the keyboard view's picture box, so every key is drawn
// where the view's button for it lies: component coordinates from AssignmentsKeyboardView::Layout are turned
// into picture pixels with the same fit the view uses when it paints.

#include "panels/AssignmentsKeyboardView.h"
#include "tools/ArtworkKit.h"

#include <vector>

namespace dorva::artwork
{

namespace
{
using Layout = AssignmentsKeyboardView::Layout;

const Colour body (0xff2b2d31), bodyLight (0xff3a3d42), bodyEdge (0xff4a4e55), keyBed (0xff0d0d0e);
const Colour ivory (0xfff6f6f3), ivoryShade (0xffd9d9d4), ebony (0xff1b1b1d), ebonyTop (0xff3b3b3f);
const Colour padFace (0xff55595f), padText (0xffe8e8e8), caption (0xffb8bcc4);

constexpr int pictureHeight = 420;

// Component coordinates of the keyboard view to pixels of a keyboard picture of this width, with
// the fit the view paints with (centred, aspect kept).
struct Fit
{
    Fit (juce::Rectangle<int> box, int pictureWidth)
    {
        scale = juce::jmin ((float) box.getWidth() / (float) pictureWidth, (float) box.getHeight() / (float) pictureHeight);
        x0 = (float) box.getX() + ((float) box.getWidth() - (float) pictureWidth * scale) * 0.5f;
        y0 = (float) box.getY() + ((float) box.getHeight() - (float) pictureHeight * scale) * 0.5f;
    }
    float x (float cx) const { return (cx - x0) / scale; }
    float y (float cy) const { return (cy - y0) / scale; }
    Rectangle<float> rect (Rectangle<int> r) const
    {
        return Rectangle<float>::leftTopRightBottom (x ((float) r.getX()), y ((float) r.getY()), x ((float) r.getRight()),
                                                     y ((float) r.getBottom()));
    }

    float scale = 1.0f, x0 = 0.0f, y0 = 0.0f;
};

Rectangle<int> keyRect (int key)
{
    for (int i = 0; i < Layout::whiteKeyCount; ++i)
        if (Layout::whiteKeys[i] == key)
            return { Layout::whiteX[i], Layout::whiteY, Layout::whiteW, Layout::whiteH };
    for (int i = 0; i < Layout::blackKeyCount; ++i)
        if (Layout::blackKeys[i] == key)
            return { Layout::blackX[i], Layout::blackY, Layout::blackW, Layout::blackH };
    return {};
}

// Left and right edge of a white key as drawn: halfway into the gaps between the buttons.
std::pair<float, float> whiteEdges (int index, int whiteCount)
{
    const float left = (float) Layout::whiteX[index];
    const float right = left + (float) Layout::whiteW;
    const float l = index == 0 ? left - 2.0f : ((float) (Layout::whiteX[index - 1] + Layout::whiteW) + left) * 0.5f;
    const float r = index == whiteCount - 1 ? right + 2.0f : (right + (float) Layout::whiteX[index + 1]) * 0.5f;
    return { l, r };
}

int whiteCountFor (int keys) { return keys == 37 ? Layout::whiteKeyCount : 15; }

Path textPath (const juce::String& text, float height, bool bold, float centreX, float baselineY)
{
    return placeText (textOutline (text, sans (height, bold)), centreX, baselineY);
}

// Side buttons: id, face text.
struct SideButton
{
    int id;
    const char* face;
};
#define DORVA_MINUS "\xe2\x88\x92" // the minus sign, wider than a hyphen
constexpr SideButton sideButtons[] = { { controlId::octUp, "OCT+" },
                                       { controlId::octDown, "OCT" DORVA_MINUS },
                                       { controlId::mod, "MOD" },
                                       { controlId::pitchPlus, "+" },
                                       { controlId::pitchMinus, DORVA_MINUS },
                                       { controlId::sustain, "SUS" } };
#undef DORVA_MINUS

juce::Image keyboardPicture (int keys)
{
    const int width = keys == 37 ? 1712 : 1200;
    const Fit fit (Layout::pictureBox (keys), width);
    juce::Image image (juce::Image::ARGB, width, pictureHeight, true);
    Graphics g (image);

    // Body: a graphite case with a lighter top edge.
    const auto all = image.getBounds().toFloat().reduced (1.0f);
    g.setGradientFill (linear (bodyLight, { 0.0f, 0.0f }, body, { 0.0f, 60.0f }));
    g.fillPath (roundedRect (all, 18.0f));
    g.setColour (bodyEdge);
    g.strokePath (roundedRect (all, 18.0f), PathStrokeType (2.0f));

    // Key bed from just left of the first key to just right of the last.
    const int whites = whiteCountFor (keys);
    const float bedLeft = fit.x ((float) Layout::whiteX[0] - 4.0f);
    const float bedRight = fit.x ((float) (Layout::whiteX[whites - 1] + Layout::whiteW) + 4.0f);
    const float keyTop = fit.y ((float) Layout::whiteY);
    const float keyBottom = fit.y ((float) (Layout::whiteY + Layout::whiteH));
    g.setColour (keyBed);
    g.fillRect (Rectangle<float>::leftTopRightBottom (bedLeft, 8.0f, bedRight, keyBottom + 4.0f));
    // A felt strip above the keys.
    g.setColour (Colour (0xff5a1f10));
    g.fillRect (Rectangle<float>::leftTopRightBottom (bedLeft, keyTop - 7.0f, bedRight, keyTop - 2.0f));

    // White keys, each a little rounded at the front.
    for (int i = 0; i < whites; ++i)
    {
        const auto [l, r] = whiteEdges (i, whites);
        const auto key = Rectangle<float>::leftTopRightBottom (fit.x (l) + 1.0f, keyTop, fit.x (r) - 1.0f, keyBottom);
        Path p;
        p.addRoundedRectangle (key.getX(), key.getY(), key.getWidth(), key.getHeight(), 5.0f, 5.0f, false, false,
                               true, true);
        g.setGradientFill (linear (ivory, { 0.0f, key.getY() }, ivoryShade, { 0.0f, key.getBottom() }));
        g.fillPath (p);
        // The front lip.
        g.setColour (Colour (0x18000000));
        g.fillRect (key.withTop (key.getBottom() - 14.0f).withTrimmedBottom (4.0f));
    }

    // Black keys exactly where their buttons are.
    for (int i = 0; i < Layout::blackKeyCount; ++i)
    {
        const int key = Layout::blackKeys[i];
        if (key >= keys)
            continue;
        auto r = fit.rect (keyRect (key));
        r.setTop (keyTop - 7.0f);
        g.setColour (Colour (0x60000000));
        g.fillRoundedRectangle (r.translated (2.0f, 3.0f), 4.0f);
        g.setColour (ebony);
        g.fillRoundedRectangle (r, 4.0f);
        g.setGradientFill (linear (ebonyTop, { 0.0f, r.getY() }, ebony, { 0.0f, r.getBottom() - 20.0f }));
        g.fillRoundedRectangle (r.reduced (4.0f, 0.0f).withTrimmedBottom (16.0f), 3.0f);
    }

    // The control column on the left: six pads with their names.
    for (const auto& b : sideButtons)
    {
        const auto pad = fit.rect ({ Layout::sideX, Layout::sideButtonY (b.id), Layout::sideW, Layout::sideH });
        g.setColour (Colour (0x80000000));
        g.fillRoundedRectangle (pad.translated (0.0f, 2.0f), 6.0f);
        g.setGradientFill (linear (padFace.brighter (0.25f), { 0.0f, pad.getY() }, padFace, { 0.0f, pad.getBottom() }));
        g.fillRoundedRectangle (pad, 6.0f);
        g.setColour (padText);
        // Right part of the pad: the left part carries the control's marker.
        const auto face = juce::String::fromUTF8 (b.face);
        const float textHeight = face.length() > 1 ? 12.0f : 20.0f;
        g.fillPath (textPath (face, textHeight, true, pad.getRight() - 17.0f,
                              pad.getCentreY() + textHeight * 0.36f));
    }
    auto captionAt = [&] (const char* text, int idAbove, int idBelow)
    {
        const float top = fit.y ((float) (Layout::sideButtonY (idAbove) + Layout::sideH));
        const float bottom = fit.y ((float) Layout::sideButtonY (idBelow));
        g.setColour (caption);
        g.fillPath (textPath (text, 12.0f, true, fit.x ((float) Layout::sideX + Layout::sideW * 0.5f),
                              (top + bottom) * 0.5f + 4.5f));
    };
    captionAt ("PITCH", controlId::mod, controlId::pitchPlus);
    captionAt ("SUSTAIN", controlId::pitchMinus, controlId::sustain);

    return image;
}

// A white key's top part lies between its black neighbours; fractions of the key's button width,
// averaged over the octaves of the 37-key layout.
std::pair<float, float> notchFractions (int pitchClass)
{
    float leftSum = 0.0f, rightSum = 0.0f;
    int count = 0;
    for (int key = pitchClass; key < 36; key += 12)
    {
        const auto white = keyRect (key);
        const float w = (float) white.getWidth();
        const auto leftBlack = key > 0 && Layout::isBlackKey (key - 1) ? keyRect (key - 1) : Rectangle<int>();
        const auto rightBlack = Layout::isBlackKey (key + 1) ? keyRect (key + 1) : Rectangle<int>();
        leftSum += leftBlack.isEmpty() ? 0.0f : (float) (leftBlack.getRight() - white.getX()) / w;
        rightSum += rightBlack.isEmpty() ? 1.0f : (float) (rightBlack.getX() - white.getX()) / w;
        ++count;
    }
    return { leftSum / (float) count, rightSum / (float) count };
}

void fillSelection (Graphics& g, const Path& shape, Rectangle<float> area)
{
    g.setGradientFill (linear (accentLight, { 0.0f, area.getY() }, accent, { 0.0f, area.getBottom() }));
    g.fillPath (shape);
    g.setColour (accentDeep);
    g.strokePath (shape, PathStrokeType (3.0f));
}

juce::Image selectedWhiteKey (float left, float right)
{
    constexpr int w = 78, h = 432;
    juce::Image image (juce::Image::ARGB, w, h, true);
    Graphics g (image);
    // The black keys end at this height of the white key's button.
    const float notchBottom = (float) h * (float) (Layout::blackY + Layout::blackH - Layout::whiteY) / (float) Layout::whiteH;
    const float l = juce::jmax (0.0f, left * w + (left > 0.0f ? 3.0f : 0.0f)) + 2.0f;
    const float r = juce::jmin ((float) w, right * w - (right < 1.0f ? 3.0f : 0.0f)) - 2.0f;
    Path p;
    p.startNewSubPath (l, 2.0f);
    p.lineTo (r, 2.0f);
    p.lineTo (r, notchBottom + 4.0f);
    p.lineTo (w - 2.0f, notchBottom + 4.0f);
    p.lineTo (w - 2.0f, h - 10.0f);
    p.quadraticTo (w - 2.0f, h - 2.0f, w - 10.0f, h - 2.0f);
    p.lineTo (10.0f, h - 2.0f);
    p.quadraticTo (2.0f, h - 2.0f, 2.0f, h - 10.0f);
    p.lineTo (2.0f, notchBottom + 4.0f);
    p.lineTo (l, notchBottom + 4.0f);
    p.closeSubPath();
    fillSelection (g, p, image.getBounds().toFloat());
    return image;
}

juce::Image selectedBlackKey()
{
    juce::Image image (juce::Image::ARGB, 48, 262, true);
    Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (2.0f);
    fillSelection (g, roundedRect (area, 6.0f), area);
    return image;
}

juce::Image selectedSideButton()
{
    // Translucent, so that the pad's name stays readable.
    juce::Image image (juce::Image::ARGB, 61, 29, true);
    Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (1.5f);
    g.setColour (accent.withAlpha (0.55f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (area, 6.0f, 3.0f);
    return image;
}

// Expression pedal seen from the side: a base and a tilted treadle with rubber ribs.
juce::Image expressionPedal (bool selected)
{
    juce::Image image (juce::Image::ARGB, 225, 225, true);
    Graphics g (image);
    const Colour metal = selected ? accentLight : Colour (0xff6a6e75);
    const Colour dark = selected ? accent : Colour (0xff2e3034);
    const Colour rubber = selected ? Colour (0xffffd2a6) : Colour (0xff1e1f22);

    g.setColour (Colour (0x50000000));
    g.fillEllipse (20.0f, 186.0f, 185.0f, 18.0f);
    g.setColour (dark);
    g.fillRoundedRectangle (24.0f, 160.0f, 177.0f, 34.0f, 8.0f);
    g.setColour (metal);
    g.fillRoundedRectangle (30.0f, 164.0f, 165.0f, 10.0f, 4.0f);

    Path treadle;
    treadle.addRoundedRectangle (-88.0f, -17.0f, 176.0f, 34.0f, 10.0f);
    treadle.applyTransform (juce::AffineTransform::rotation (-0.32f).translated (112.0f, 118.0f));
    g.setColour (dark);
    g.fillPath (treadle);
    g.setColour (metal);
    g.strokePath (treadle, PathStrokeType (4.0f));
    for (int i = -3; i <= 3; ++i)
    {
        Path rib;
        rib.addRoundedRectangle ((float) i * 22.0f - 3.0f, -19.0f, 6.0f, 8.0f, 2.0f);
        rib.applyTransform (juce::AffineTransform::rotation (-0.32f).translated (112.0f, 118.0f));
        g.setColour (rubber);
        g.fillPath (rib);
    }
    // Hinge and cable.
    g.setColour (metal);
    g.fillEllipse (176.0f, 134.0f, 26.0f, 26.0f);
    g.setColour (dark);
    g.fillEllipse (183.0f, 141.0f, 12.0f, 12.0f);
    g.setColour (metal.withAlpha (0.8f));
    Path cable;
    cable.startNewSubPath (30.0f, 176.0f);
    cable.cubicTo (6.0f, 176.0f, 4.0f, 140.0f, 14.0f, 110.0f);
    g.strokePath (cable, roundStroke (5.0f));
    return image;
}

// Footswitch: a low box with a round switch cap on top.
juce::Image footswitch (bool selected)
{
    juce::Image image (juce::Image::ARGB, 225, 225, true);
    Graphics g (image);
    const Colour metal = selected ? accentLight : Colour (0xff6a6e75);
    const Colour dark = selected ? accent : Colour (0xff2e3034);
    const Colour cap = selected ? Colour (0xffffd2a6) : Colour (0xffa8acb3);

    g.setColour (Colour (0x50000000));
    g.fillEllipse (28.0f, 182.0f, 170.0f, 20.0f);
    Path box;
    box.startNewSubPath (40.0f, 190.0f);
    box.lineTo (60.0f, 96.0f);
    box.lineTo (166.0f, 96.0f);
    box.lineTo (186.0f, 190.0f);
    box.closeSubPath();
    g.setColour (dark);
    g.fillPath (box);
    g.setColour (metal);
    g.strokePath (box, PathStrokeType (4.0f, PathStrokeType::curved));
    g.setColour (metal);
    g.fillRoundedRectangle (78.0f, 76.0f, 70.0f, 22.0f, 6.0f);
    g.setColour (cap);
    g.fillEllipse (84.0f, 52.0f, 58.0f, 34.0f);
    g.setColour (dark.withAlpha (0.6f));
    g.drawEllipse (84.0f, 52.0f, 58.0f, 34.0f, 2.0f);
    // Cable.
    g.setColour (metal.withAlpha (0.8f));
    Path cable;
    cable.startNewSubPath (180.0f, 160.0f);
    cable.cubicTo (214.0f, 156.0f, 214.0f, 120.0f, 206.0f, 92.0f);
    g.strokePath (cable, roundStroke (5.0f));
    return image;
}

// The transpose indicator: an orange strip with arrows up and down; the view writes "Transpose"
// across its middle.
juce::Image transposeStrip()
{
    constexpr int w = 56, h = 379;
    juce::Image image (juce::Image::ARGB, w, h, true);
    Graphics g (image);
    const auto bar = Rectangle<float> (10.0f, 4.0f, 36.0f, (float) h - 8.0f);
    g.setGradientFill (linear (accentLight, { bar.getX(), 0.0f }, accentDeep, { bar.getRight(), 0.0f }));
    g.fillRoundedRectangle (bar, 12.0f);
    // A darker band behind the label in the middle.
    g.setColour (Colour (0xa0301000));
    g.fillRect (bar.getX(), (float) h * 0.455f, bar.getWidth(), (float) h * 0.1f);

    auto arrow = [&] (float tipY, float dir)
    {
        Path p;
        p.addTriangle (28.0f, tipY, 14.0f, tipY + dir * 24.0f, 42.0f, tipY + dir * 24.0f);
        p.addRectangle (23.0f, dir > 0 ? tipY + 22.0f : tipY - 58.0f, 10.0f, 36.0f);
        g.setColour (juce::Colours::white);
        g.fillPath (p);
    };
    arrow (16.0f, 1.0f);
    arrow ((float) h - 16.0f, -1.0f);
    return image;
}

// What the keys do while PITCH + or PITCH - is held (firmware 2.0 and later): channel on the first
// sixteen keys, the velocity curve on the next six, the aftertouch type on the last three.
juce::Image pitchFunctionsOverlay()
{
    constexpr int width = 1200;
    juce::Image image (juce::Image::ARGB, width, pictureHeight, true);
    Graphics g (image);
    // Between the overlay boxes of the two models, which differ by one pixel.
    Fit fit (Layout::overlayBox (25), width);
    fit.x0 += 0.5f;

    const Colour channel = accent, curve (0xff2f8fd8), aftertouch (0xff3aa35b);
    for (int key = 0; key < 25; ++key)
    {
        juce::String text;
        Colour colour;
        if (key < 16)
        {
            text = "CH " + juce::String (key + 1);
            colour = channel;
        }
        else if (key < 22)
        {
            const char* curves[] = { "USER 1", "USER 2", "USER 3", "USER 4", "LINEAR", "ON/OFF" };
            text = curves[key - 16];
            colour = curve;
        }
        else
        {
            const char* modes[] = { "AT OFF", "AT POLY", "AT CHAN" };
            text = modes[key - 22];
            colour = aftertouch;
        }

        const auto r = fit.rect (keyRect (key));
        const bool black = Layout::isBlackKey (key);
        const float pillW = black ? r.getWidth() - 10.0f : juce::jmin (30.0f, r.getWidth() - 22.0f);
        const float pillH = black ? 150.0f : 140.0f;
        const float top = black ? r.getY() + 40.0f : r.getBottom() - pillH - 62.0f;
        const auto pill = Rectangle<float> (r.getCentreX() - pillW * 0.5f, top, pillW, pillH);
        g.setColour (colour.withAlpha (0.92f));
        g.fillRoundedRectangle (pill, pillW * 0.5f);

        // Text reads upwards along the key.
        Path t = textOutline (text, sans (17.0f, true));
        const auto ink = t.getBounds();
        t.applyTransform (juce::AffineTransform::translation (-ink.getCentreX(), -ink.getCentreY())
                              .rotated (-pi * 0.5f)
                              .translated (pill.getCentreX(), pill.getCentreY()));
        g.setColour (juce::Colours::white);
        g.fillPath (t);
    }
    return image;
}
} // namespace

bool writeAssignmentsArtwork (const juce::File& folder)
{
    bool ok = write (keyboardPicture (37), folder, "assign_keyboard_37.png");
    ok = write (keyboardPicture (25), folder, "assign_keyboard_25.png") && ok;
    ok = write (pitchFunctionsOverlay(), folder, "assign_pitch_functions.png") && ok;
    ok = write (expressionPedal (false), folder, "assign_pedal.png") && ok;
    ok = write (expressionPedal (true), folder, "assign_pedal_selected.png") && ok;
    ok = write (footswitch (false), folder, "assign_footswitch.png") && ok;
    ok = write (footswitch (true), folder, "assign_footswitch_selected.png") && ok;
    ok = write (selectedSideButton(), folder, "assign_side_selected.png") && ok;
    ok = write (selectedBlackKey(), folder, "assign_key_black.png") && ok;
    const std::pair<const char*, int> shapes[] = { { "c", 0 }, { "d", 2 }, { "e", 4 }, { "f", 5 },
                                                   { "g", 7 }, { "a", 9 }, { "b", 11 } };
    for (const auto& [name, pitchClass] : shapes)
    {
        const auto [left, right] = notchFractions (pitchClass);
        ok = write (selectedWhiteKey (left, right), folder, juce::String ("assign_key_") + name + ".png") && ok;
    }
    ok = write (selectedWhiteKey (0.0f, 1.0f), folder, "assign_key_top_c.png") && ok;
    ok = write (transposeStrip(), folder, "assign_transpose.png") && ok;
    return ok;
}

} // namespace dorva::artwork

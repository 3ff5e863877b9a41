/*
 * Draws the keyboard picture for the assignments panel and lays a clickable image button and an
 * orange marker label over every key, side control and pedal, passing clicks on to the panel as
 * control indexes. Buttons and markers are stored by control id. A RegisterMap copied in
 * updateForModel maps ids to control indexes and back, decides which controls are present, and
 * sets the view size from the key count and pedal port. The keyboard, the optional pitch overlay
 * and the pedal pictures are drawn into a cached composite image, which is rebuilt only when the
 * key count, width, overlay or pixel scale changes; opaqueArea lets the panel skip painting under
 * it. Presses on buttons, markers or the background start a horizontal drag that scrolls the
 * enclosing viewport, and a press counts as a click only when it did not turn into a drag.
 */
#include "panels/AssignmentsKeyboardView.h"

#include "DorvaImages.h"
#include "panels/AssignmentsPanel.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
const juce::Colour markerColour (palette::orange), legendColour (palette::lightFace),
    titleColour (palette::paleGrey);

// JUCE's image cache keeps decoded images, so repeated calls for the same data reuse one image.
juce::Image picture (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

juce::String controlName (int id)
{
    switch (id)
    {
        case controlId::pitchMinus: return "PitchMinus";
        case controlId::pitchPlus: return "PitchPlus";
        case controlId::mod: return "Mod";
        case controlId::anaPedal: return "AnaPedal";
        case controlId::octUp: return "OctUp";
        case controlId::octDown: return "OctDown";
        case controlId::sustain: return "Sustain";
        case controlId::digPedal: return "DigPedal";
        // Keys fall through to their number, so key id 12 gives "12" and a button named
        // "fullAssign12".
        default: return juce::String (id);
    }
}

bool isPedalId (int id) { return id == controlId::anaPedal || id == controlId::digPedal; }

void styleLegend (juce::Label& label, const juce::String& text, juce::Rectangle<int> bounds)
{
    label.setName ("new label");
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, legendColour);
    label.setInterceptsMouseClicks (false, false);
    label.setBounds (bounds);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Layout

juce::Rectangle<int> AssignmentsKeyboardView::Layout::keyBounds (int key)
{
    // White keys are searched first, then black keys; an id found in neither table gets an empty
    // rectangle.
    for (int i = 0; i < whiteKeyCount; ++i)
        if (whiteKeys[i] == key)
            return { whiteX[i], whiteY, whiteW, whiteH };
    for (int i = 0; i < blackKeyCount; ++i)
        if (blackKeys[i] == key)
            return { blackX[i], blackY, blackW, blackH };
    return {};
}

juce::Rectangle<int> AssignmentsKeyboardView::Layout::keyMarkerBounds (int key)
{
    const auto bounds = keyBounds (key);
    // The marker is centred on the key horizontally (integer half width); its height depends on
    // the key colour.
    return { bounds.getCentreX() - markerW / 2, isBlackKey (key) ? blackMarkerY : whiteMarkerY, markerW, markerH };
}

juce::Rectangle<int> AssignmentsKeyboardView::Layout::pedalBounds (int id, int keys)
{
    const bool ana = id == controlId::anaPedal;
    // Any key count other than 37 uses the smaller keyboard's positions; for example, the
    // footswitch on a 37-key map sits at x 1489.
    const int x = keys == 37 ? (ana ? 1321 : 1489) : (ana ? 961 : 1129);
    return { x, pedalY, pedalSize, pedalSize };
}

juce::Rectangle<int> AssignmentsKeyboardView::Layout::pedalTitleBounds (int id, int keys)
{
    const bool ana = id == controlId::anaPedal;
    const int x = keys == 37 ? (ana ? 1309 : 1474) : (ana ? 949 : 1114);
    return { x, pedalTitleY, 128, 40 };
}

juce::Rectangle<int> AssignmentsKeyboardView::Layout::pedalMarkerBounds (int id, int keys)
{
    const bool ana = id == controlId::anaPedal;
    // The footswitch marker shares its title's x, while the expression pedal marker sits 12 px
    // left of its title (1297 against 1309, 937 against 949).
    const int x = keys == 37 ? (ana ? 1297 : 1474) : (ana ? 937 : 1114);
    return { x, pedalMarkerY, markerW, markerH };
}

// ---------------------------------------------------------------------------------------------
// Buttons and markers

AssignmentsKeyboardView::ImageButtonDraggable::ImageButtonDraggable (AssignmentsKeyboardView& owner, int id)
    : controlId (id), graphics (owner)
{
    // A new button starts without a picture, so only the composite drawing beneath it is visible.
    setPicture ({});
}

void AssignmentsKeyboardView::ImageButtonDraggable::setPicture (const juce::Image& picture)
{
    // Stretched over the button; an empty image lets the drawing show through.
    setImages (false, true, false, picture, 1.0f, {}, picture, 1.0f, {}, picture, 1.0f, {});
}

void AssignmentsKeyboardView::ImageButtonDraggable::paintButton (juce::Graphics& g, bool, bool)
{
    const auto image = getNormalImage();
    // Nothing is drawn unless a selection picture is set; disabled buttons draw it at 30 %
    // opacity.
    if (! image.isValid())
        return;
    g.setOpacity (isEnabled() ? 1.0f : 0.3f);
    pictureLayer.draw (g, image, getLocalBounds());
}

void AssignmentsKeyboardView::ImageButtonDraggable::mouseDown (const juce::MouseEvent& e)
{
    // The flag is reset on every press so buttonClicked can tell a click from a drag. The base
    // class still gets the press so the button keeps its own state.
    dragged = false;
    graphics.beginDrag (e);
    juce::ImageButton::mouseDown (e);
}

void AssignmentsKeyboardView::ImageButtonDraggable::mouseDrag (const juce::MouseEvent& e)
{
    // Once a drag is detected the flag stays true until the next press.
    if (graphics.dragTo (e))
        dragged = true;
    juce::ImageButton::mouseDrag (e);
}

AssignmentsKeyboardView::LabelDraggable::LabelDraggable (AssignmentsKeyboardView& owner, ImageButtonDraggable* button)
    : graphics (owner), linkedButton (button)
{
    setName ("new label");
    setFont (juce::Font ("Arial", 15.0f, juce::Font::bold));
    setJustificationType (juce::Justification::centred);
    setColour (juce::Label::textColourId, markerColour);
    setBorderSize ({});
}

void AssignmentsKeyboardView::LabelDraggable::mouseDown (const juce::MouseEvent& e)
{
    // A label has no click callback, so the marker tracks drags itself and reports a click from
    // mouseUp.
    dragged = false;
    graphics.beginDrag (e);
}

void AssignmentsKeyboardView::LabelDraggable::mouseDrag (const juce::MouseEvent& e)
{
    if (graphics.dragTo (e))
        dragged = true;
}

void AssignmentsKeyboardView::LabelDraggable::mouseUp (const juce::MouseEvent&)
{
    // A released, undragged marker goes through the same checks as a click on its linked button.
    if (! dragged)
        graphics.markerClicked (linkedButton);
}

// ---------------------------------------------------------------------------------------------

AssignmentsKeyboardView::AssignmentsKeyboardView (AssignmentsPanel& owner) : panel (owner)
{
    setName ("new component");

    // Creates one button and one marker for each control id; ids below pitchMinus are keys.
    for (int id = 0; id < controlId::count; ++id)
    {
        auto button = std::make_unique<ImageButtonDraggable> (*this, id);
        button->setName ("fullAssign" + controlName (id));
        button->setComponentID ("keyButton" + controlName (id));
        button->setTooltip (id < controlId::pitchMinus ? "Click to select/deselect this key to edit its assignment"
                                                       : "Click to select/deselect this control");
        button->addListener (this);

        auto marker = std::make_unique<LabelDraggable> (*this, button.get());
        marker->setComponentID ("label" + controlName (id));

        // Pedals are skipped here: their place depends on the key count, so placePedals sets it.
        if (id < controlId::pitchMinus)
        {
            button->setBounds (Layout::keyBounds (id));
            marker->setBounds (Layout::keyMarkerBounds (id));
        }
        else if (! isPedalId (id))
        {
            button->setBounds (Layout::sideX, Layout::sideButtonY (id), Layout::sideW, Layout::sideH);
            marker->setBounds (Layout::sideMarkerX, Layout::sideMarkerY (id), Layout::markerW, Layout::markerH);
        }
        buttons[(size_t) id] = std::move (button);
        markers[(size_t) id] = std::move (marker);
    }

    // White keys first, so that black keys (which overlap their tops) take the clicks.
    for (int key : Layout::whiteKeys)
        addAndMakeVisible (*buttons[(size_t) key]);
    for (int key : Layout::blackKeys)
        addAndMakeVisible (*buttons[(size_t) key]);
    // Side controls and pedals are added after all keys.
    for (int id = controlId::pitchMinus; id < controlId::count; ++id)
        addAndMakeVisible (*buttons[(size_t) id]);

    // The keyboard has no motion sensor assignments yet; the controls exist but stay hidden.
    for (int i = 0; i < motionSensorCount; ++i)
    {
        // Motion buttons get negative ids (-1, -2, …), which markerClicked ignores;
        // addChildComponent leaves them hidden.
        motionButtons[(size_t) i] = std::make_unique<ImageButtonDraggable> (*this, -1 - i);
        motionButtons[(size_t) i]->setName ("fullAssignMotion" + juce::String (i));
        addChildComponent (*motionButtons[(size_t) i]);
        motionLabels[(size_t) i] = std::make_unique<juce::Label> ("new label");
        addChildComponent (*motionLabels[(size_t) i]);
    }

    // Pedal titles ignore the mouse, like the legends.
    for (auto* title : { &anaPedalTitle, &digPedalTitle })
    {
        title->setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
        title->setJustificationType (juce::Justification::centred);
        title->setColour (juce::Label::textColourId, titleColour);
        title->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*title);
    }
    anaPedalTitle.setName ("new label");
    anaPedalTitle.setComponentID ("labelAnaPedalTitle");
    anaPedalTitle.setText ("Expression pedal", juce::dontSendNotification);
    digPedalTitle.setName ("new label");
    digPedalTitle.setComponentID ("labelDigPedalTitle");
    digPedalTitle.setText ("Footswitch", juce::dontSendNotification);

    transposeStrip.setName ("fullAssign38");
    // The strip starts with no picture and takes no clicks; showTranspose gives it a picture.
    transposeStrip.setImages (false, true, false, {}, 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {});
    transposeStrip.setInterceptsMouseClicks (false, false);
    transposeStrip.setBounds (2, 33, 36, 263);
    addAndMakeVisible (transposeStrip);

    transposeText.setName ("new label");
    transposeText.setFont (juce::Font ("Arial", 11.0f, juce::Font::bold));
    transposeText.setJustificationType (juce::Justification::centred);
    transposeText.setColour (juce::Label::textColourId, juce::Colours::white);
    transposeText.setBorderSize ({});
    transposeText.setInterceptsMouseClicks (false, false);
    transposeText.setBounds (-6, 155, 64, 24);
    addAndMakeVisible (transposeText);

    // Markers are added after the buttons and the strip, so they sit above them and receive
    // presses over their own area.
    for (auto& marker : markers)
        addAndMakeVisible (*marker);

    octaveLabel.setName ("new label");
    octaveLabel.setFont (juce::Font ("Arial", 15.0f, juce::Font::bold));
    octaveLabel.setJustificationType (juce::Justification::centred);
    octaveLabel.setColour (juce::Label::textColourId, markerColour);
    octaveLabel.setBorderSize ({});
    octaveLabel.setInterceptsMouseClicks (false, false);
    octaveLabel.setBounds (40, 55, 24, 16);
    addAndMakeVisible (octaveLabel);

    styleLegend (legendOctave, "x Octave up/down feature disabled", { 90, 295, 232, 24 });
    styleLegend (legendUnsaved, juce::String::fromUTF8 ("\xe2\x80\xa2 Unsaved configuration"), { 387, 295, 176, 24 });
    styleLegend (legendNotDefault, "o Configuration is not the default", { 637, 295, 230, 24 });
    for (auto* legend : { &legendOctave, &legendUnsaved, &legendNotDefault })
        addAndMakeVisible (*legend);

    // The first layout uses the default layoutMap with controls shown, which sets the size, pedals
    // and visibility.
    updateForModel (layoutMap, true);
}

AssignmentsKeyboardView::~AssignmentsKeyboardView() = default;

// Returns null when the view is not inside a viewport; beginDrag and dragTo then skip scrolling.
juce::Viewport* AssignmentsKeyboardView::viewport() const { return findParentComponentOfClass<juce::Viewport>(); }

void AssignmentsKeyboardView::placePedals (int keys)
{
    for (int id : { controlId::anaPedal, controlId::digPedal })
    {
        buttons[(size_t) id]->setBounds (Layout::pedalBounds (id, keys));
        markers[(size_t) id]->setBounds (Layout::pedalMarkerBounds (id, keys));
    }
    anaPedalTitle.setBounds (Layout::pedalTitleBounds (controlId::anaPedal, keys));
    digPedalTitle.setBounds (Layout::pedalTitleBounds (controlId::digPedal, keys));
}

void AssignmentsKeyboardView::updateForModel (const RegisterMap& map, bool showControls)
{
    // The map is copied; lookups by control index, picture choices and click checks all use this
    // copy until the next call.
    layoutMap = map;
    const int keys = map.keyCount();
    const bool pedals = map.pedalPort();
    setSize (Layout::width (keys, pedals), Layout::height);
    placePedals (keys);

    for (int id = 0; id < controlId::count; ++id)
    {
        // A button needs both presence and showControls, but a marker needs only presence. Every
        // marker text is cleared, so the caller must refill it, as adaptToKeyboard does.
        const bool present = map.controlIndexOfId (id) != RegisterMap::absent;
        buttons[(size_t) id]->setVisible (showControls && present);
        markers[(size_t) id]->setVisible (present);
        markers[(size_t) id]->setText ({}, juce::dontSendNotification);
    }
    anaPedalTitle.setVisible (pedals);
    digPedalTitle.setVisible (pedals);
    // Without per-control assignments there is nothing for the legend to explain.
    for (auto* legend : { &legendOctave, &legendUnsaved, &legendNotDefault })
        legend->setVisible (showControls);
    transposeStrip.setVisible (showControls);
    // Motion sensor controls are hidden whatever the map says.
    for (auto& b : motionButtons)
        b->setVisible (false);
    for (auto& l : motionLabels)
        l->setVisible (false);

    // Whatever was selected belonged to the previous model.
    clearSelectionPictures();
    repaint();
}

juce::Label* AssignmentsKeyboardView::markerLabel (int controlIndex) const
{
    const int id = layoutMap.controlIdOf (controlIndex);
    // Unknown indexes give a negative id, so the result is null. Pedal markers also give null when
    // the map does not use pedal registers.
    if (id < 0 || (isPedalId (id) && ! layoutMap.pedalRegistersUsed()))
        return nullptr;
    return markers[(size_t) id].get();
}

AssignmentsKeyboardView::ImageButtonDraggable* AssignmentsKeyboardView::controlButton (int controlIndex) const
{
    return buttonForId (layoutMap.controlIdOf (controlIndex));
}

AssignmentsKeyboardView::ImageButtonDraggable* AssignmentsKeyboardView::buttonForId (int id) const
{
    // The range check rejects negative ids, including the motion sensor ids, as well as ids past
    // count.
    return juce::isPositiveAndBelow (id, controlId::count) ? buttons[(size_t) id].get() : nullptr;
}

AssignmentsKeyboardView::LabelDraggable* AssignmentsKeyboardView::markerForId (int id) const
{
    return juce::isPositiveAndBelow (id, controlId::count) ? markers[(size_t) id].get() : nullptr;
}

juce::Image AssignmentsKeyboardView::selectedPicture (int controlIndex) const
{
    using namespace DorvaImages;
    const int id = layoutMap.controlIdOf (controlIndex);
    if (id < 0)
        return {};
    // The checks run in order: pedals, side controls, black keys, the top key, key 35, then the
    // note within the octave.
    if (id == controlId::anaPedal)
        return picture (assign_pedal_selected_png, assign_pedal_selected_pngSize);
    if (id == controlId::digPedal)
        return picture (assign_footswitch_selected_png, assign_footswitch_selected_pngSize);
    if (id >= controlId::pitchMinus)
        return picture (assign_side_selected_png, assign_side_selected_pngSize);
    if (Layout::isBlackKey (id))
        return picture (assign_key_black_png, assign_key_black_pngSize);
    // The last key gets the top-C picture; on a 25-key map that is key 24.
    if (id == layoutMap.keyCount() - 1)
        return picture (assign_key_top_c_png, assign_key_top_c_pngSize);
    if (id == 35)
        return picture (assign_key_e_png, assign_key_e_pngSize); // no black key to its right either
    // Example: key 16 gives 16 % 12 = 4, the E picture; any other remainder, such as 11, falls to
    // B.
    switch (id % 12)
    {
        case 0: return picture (assign_key_c_png, assign_key_c_pngSize);
        case 2: return picture (assign_key_d_png, assign_key_d_pngSize);
        case 4: return picture (assign_key_e_png, assign_key_e_pngSize);
        case 5: return picture (assign_key_f_png, assign_key_f_pngSize);
        case 7: return picture (assign_key_g_png, assign_key_g_pngSize);
        case 9: return picture (assign_key_a_png, assign_key_a_pngSize);
        default: return picture (assign_key_b_png, assign_key_b_pngSize);
    }
}

void AssignmentsKeyboardView::showSelected (int controlIndex, bool selected)
{
    if (auto* button = controlButton (controlIndex))
        button->setPicture (selected ? selectedPicture (controlIndex) : juce::Image());
    // Orange on the orange selection would vanish.
    const int id = layoutMap.controlIdOf (controlIndex);
    if (auto* marker = markerForId (id))
        marker->setColour (juce::Label::textColourId, selected ? juce::Colours::white : markerColour);
}

void AssignmentsKeyboardView::clearSelectionPictures()
{
    // Clears every button and marker, not just the last selection.
    for (auto& button : buttons)
        button->setPicture ({});
    for (auto& marker : markers)
        marker->setColour (juce::Label::textColourId, markerColour);
}

void AssignmentsKeyboardView::showTranspose (bool on)
{
    using namespace DorvaImages;
    // Turning transpose off removes both the strip picture and its text.
    const auto strip = on ? picture (assign_transpose_png, assign_transpose_pngSize) : juce::Image();
    transposeStrip.setImages (false, true, false, strip, 1.0f, {}, strip, 1.0f, {}, strip, 1.0f, {});
    transposeText.setText (on ? "Transpose" : "", juce::dontSendNotification);
}

void AssignmentsKeyboardView::setOctaveMarker (bool octaveFunctionReplaced)
{
    octaveLabel.setText (octaveFunctionReplaced ? "x" : "", juce::dontSendNotification);
}

void AssignmentsKeyboardView::setPitchFunctionsShown (bool shown)
{
    // The view repaints only on a change; the differing overlay flag then makes prepareComposite
    // redraw the cached image.
    if (pitchOverlay == shown)
        return;
    pitchOverlay = shown;
    repaint();
}

// ---------------------------------------------------------------------------------------------

void AssignmentsKeyboardView::prepareComposite (float scale)
{
    const int keys = layoutMap.keyCount();
    // The composite is rebuilt only if one of these cached values differs; otherwise the old image
    // is reused.
    if (composite.image.isNull() || composite.keys != keys || composite.width != getWidth()
        || composite.overlay != pitchOverlay || composite.scale != scale)
    {
        // The size is in physical pixels, at least 1 each way; a 1600 px wide view at scale 2
        // gives 3200 px. The image starts cleared, so the areas around the pictures stay
        // transparent.
        composite.image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) getWidth() * scale)),
                                       juce::jmax (1, juce::roundToInt ((float) getHeight() * scale)), true);
        juce::Graphics cg (composite.image);
        // Drawing uses view coordinates, scaled up to the image's physical pixels.
        cg.addTransform (juce::AffineTransform::scale (scale));
        drawPictures (cg);
        composite.keys = keys;
        composite.width = getWidth();
        composite.overlay = pitchOverlay;
        composite.scale = scale;
    }
    // The layer is prepared on every call, even when the cached image is reused.
    compositeLayer.prepare (composite.image, getLocalBounds(), scale);
}

juce::Rectangle<int> AssignmentsKeyboardView::opaqueArea (float scale)
{
    // A view without size reports no opaque area and skips building the composite.
    if (getWidth() <= 0 || getHeight() <= 0)
        return {};
    prepareComposite (scale);
    return compositeLayer.opaqueCore();
}

void AssignmentsKeyboardView::paint (juce::Graphics& g)
{
    // This uses the same rebuild check as opaqueArea, so when both ask for the same scale, one
    // image serves both.
    prepareComposite (g.getInternalContext().getPhysicalPixelScaleFactor());
    compositeLayer.draw (g, composite.image, getLocalBounds());
}

void AssignmentsKeyboardView::drawPictures (juce::Graphics& g) const
{
    using namespace DorvaImages;
    const int keys = layoutMap.keyCount();
    // Any key count other than 37 uses the 25-key picture.
    const auto keyboard = keys == 37 ? picture (assign_keyboard_37_png, assign_keyboard_37_pngSize)
                                     : picture (assign_keyboard_25_png, assign_keyboard_25_pngSize);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (keyboard, Layout::pictureBox (keys).toFloat(), juce::RectanglePlacement::centred);

    // The pitch overlay is drawn over the keyboard picture.
    if (pitchOverlay)
        g.drawImage (picture (assign_pitch_functions_png, assign_pitch_functions_pngSize),
                     Layout::overlayBox (keys).toFloat(), juce::RectanglePlacement::centred);

    // Beyond the component's width on keyboards without a pedal port.
    g.drawImage (picture (assign_pedal_png, assign_pedal_pngSize),
                 Layout::pedalBounds (controlId::anaPedal, keys).toFloat(), juce::RectanglePlacement::centred);
    g.drawImage (picture (assign_footswitch_png, assign_footswitch_pngSize),
                 Layout::pedalBounds (controlId::digPedal, keys).toFloat(), juce::RectanglePlacement::centred);
}

void AssignmentsKeyboardView::buttonClicked (juce::Button* b)
{
    auto* button = dynamic_cast<ImageButtonDraggable*> (b);
    // Only draggable image buttons count, and a press that became a drag is not a click.
    if (button == nullptr || button->wasDragged())
        return;
    markerClicked (button);
}

void AssignmentsKeyboardView::markerClicked (ImageButtonDraggable* button)
{
    if (button == nullptr)
        return;
    const int id = button->controlId;
    // Each test below drops the click silently, so the panel only ever receives control indexes
    // present in the map.
    if (id < 0)
        return; // motion sensors
    if (isPedalId (id) && layoutMap.sky())
        return;
    // Key ids beyond the map's key count do not exist on this keyboard.
    if (id < controlId::pitchMinus && id >= layoutMap.keyCount())
        return;
    const int index = layoutMap.controlIndexOfId (id);
    if (index == RegisterMap::absent || ! button->isVisible())
        return;
    panel.controlClicked (index);
}

// Presses on the background scroll the view too, but never select anything.
void AssignmentsKeyboardView::mouseDown (const juce::MouseEvent& e) { beginDrag (e); }

void AssignmentsKeyboardView::mouseDrag (const juce::MouseEvent& e) { dragTo (e); }

void AssignmentsKeyboardView::beginDrag (const juce::MouseEvent& e)
{
    // Screen coordinates: the picture moves under the mouse while it is dragged.
    dragStartScreenX = e.getScreenX();
    // Without a viewport the start position is left unchanged.
    if (auto* view = viewport())
        dragStartViewX = view->getViewPositionX();
}

bool AssignmentsKeyboardView::dragTo (const juce::MouseEvent& e)
{
    // The view moves opposite to the mouse, so the picture follows it: dragging 50 px right moves
    // the view position 50 px left.
    const int distance = e.getScreenX() - dragStartScreenX;
    if (auto* view = viewport())
        view->setViewPosition (dragStartViewX - distance, view->getViewPositionY());
    // A click that trembles by a pixel is still a click.
    return e.mouseWasDraggedSinceMouseDown() || std::abs (distance) > 2;
}

} // namespace dorva

/*
 * Draggable marker for the On/Off velocity curve value. Only its knob takes the mouse, and a
 * vertical drag moves it along the track, setting a value from 1 to 127 that its tag shows.
 * Releasing after a real drag tells the panel, and after sendDelayMs writes the link's
 * OnOffCurveValue register. setValue changes only the value and its text while placeAt moves the
 * component, so callers do both.
 */
#include "panels/VelocityCurvesPanel.h"

#include "DorvaImages.h"
#include "link/KeyboardLink.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
const juce::Colour onOffWhite (palette::white), onOffOrange (palette::orange);
constexpr int onOffNoRegister = 255; // no register
} // namespace

VelocityCurvesPanel::OnOffCurveDragComponent::OnOffCurveDragComponent (VelocityCurvesPanel& owner) : panel (owner)
{
    setName ("new component");
    setSize (width, height);
    picture = juce::ImageCache::getFromMemory (DorvaImages::onoff_slider_png, DorvaImages::onoff_slider_pngSize);

    label.setName ("onOffValTxt");
    label.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, onOffWhite);
    label.setInterceptsMouseClicks (false, false);
    // The label sits in the tag as it does in the picture.
    label.setBounds (2, tagArea().getY() + 13 - tagSource().getY(), 48, 24);
    addAndMakeVisible (label);
    setValue (CurveTable::defaultOnOffValue);
}

void VelocityCurvesPanel::OnOffCurveDragComponent::setValue (int newValue)
{
    // Out-of-range input is clamped: setValue (200) shows "127", setValue (5) shows "005"; only
    // the drag keeps the value from reaching 0.
    value = juce::jlimit (0, 127, newValue);
    label.setText (juce::String::formatted ("%03d", value), juce::dontSendNotification);
}

void VelocityCurvesPanel::OnOffCurveDragComponent::placeAt (int shownValue)
{
    setTopLeftPosition (panelX + surfaceOffset.x, topForValue (shownValue) + surfaceOffset.y);
}

// A press on the tag or the orange bar falls through to whatever lies beneath, so only the knob
// starts a drag.
bool VelocityCurvesPanel::OnOffCurveDragComponent::hitTest (int x, int y) { return inKnob ({ x, y }); }

void VelocityCurvesPanel::OnOffCurveDragComponent::paint (juce::Graphics& g)
{
    // The bar has the surface line's colour and thickness, so it covers that line exactly; the
    // tag and the knob come from the picture.
    const int lineThickness = 8;
    g.setColour (onOffOrange);
    g.fillRect (tagArea().getRight() - 2, lineY - lineThickness / 2, knobArea().getX() - tagArea().getRight() + 6,
                lineThickness);
    const auto tag = tagArea(), knob = knobArea();
    g.drawImage (picture, tag.getX(), tag.getY(), tag.getWidth(), tag.getHeight(), tagSource().getX(),
                 tagSource().getY(), tag.getWidth(), tag.getHeight());
    g.drawImage (picture, knob.getX(), knob.getY(), knob.getWidth(), knob.getHeight(), knobSource().getX(),
                 knobSource().getY(), knob.getWidth(), knob.getHeight());
}

void VelocityCurvesPanel::OnOffCurveDragComponent::mouseDown (const juce::MouseEvent& e)
{
    dragging = inKnob (e.getPosition());
    dragged = false;
    // Stored without the surface offset, in topForValue's terms, since placeAt adds that offset
    // back.
    topAtMouseDown = getY() - surfaceOffset.y;
}

void VelocityCurvesPanel::OnOffCurveDragComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // A drag past either end of the track stops at that end.
    const int newTop = juce::jlimit (topForValue (127), topForValue (0) + 3,
                                     topAtMouseDown + e.getDistanceFromDragStartY());
    // Example: a newTop 40 pixels below topForValue (127) gives step 10 and a value of 117.
    const int step = (newTop - topForValue (127)) / 4;
    // The bottom of the track is 1: an On/Off curve of 0 would silence every key.
    setValue (juce::jmax (1, 127 - step));
    placeAt (value);
    dragged = true;
}

void VelocityCurvesPanel::OnOffCurveDragComponent::mouseUp (const juce::MouseEvent&)
{
    // A press without movement, or one that began outside the knob, changes and sends nothing.
    const bool released = dragging && dragged;
    dragging = dragged = false;
    if (! released)
        return;
    panel.onOffReleased (value);
    registerToSend = panel.link() != nullptr ? panel.link()->registerMap().indexOf (Role::OnOffCurveValue) : onOffNoRegister;
    // A running timer restarts, so several releases within the delay lead to one write, of the
    // last register chosen.
    startTimer (sendDelayMs);
}

void VelocityCurvesPanel::OnOffCurveDragComponent::timerCallback()
{
    stopTimer();
    const int index = registerToSend;
    // Cleared before writing, so a stray timer call without a new release writes nothing; without
    // a link nothing is written at all.
    registerToSend = onOffNoRegister;
    if (index != onOffNoRegister)
        panel.write ({ (uint8_t) index });
}

} // namespace dorva

#include "panels/VelocityCurvesPanel.h"

#include "DorvaImages.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
const juce::Colour drawOrange (palette::orange), drawWhite (palette::white),
    drawTitleColour (palette::titleGrey);
constexpr int drawNoRegister = 255; // no register

juce::Font arial (float height) { return juce::Font ("Arial", height, juce::Font::plain); }
} // namespace

VelocityCurvesPanel::CurveDrawComponent::CurveDrawComponent (VelocityCurvesPanel& owner) : panel (owner)
{
    setName ("new component");
    setSize (width, height);
    rows.fill (CurveTable::emptyEntry);

    // The point under the mouse, in the corner right of the grid.
    valueLabel.setName ("curveValueLabel");
    valueLabel.setFont (arial (14.0f));
    valueLabel.setColour (juce::Label::textColourId, drawWhite);
    valueLabel.setJustificationType (juce::Justification::centredLeft);
    valueLabel.setInterceptsMouseClicks (false, false);
    valueLabel.setBounds (right + 8, top, width - right - 12, 20);
    addChildComponent (valueLabel);
}

void VelocityCurvesPanel::CurveDrawComponent::showStroke (const Stroke& shown)
{
    rows = shown;
    drawing = true;
    complete = true;
    repaint();
}

juce::String VelocityCurvesPanel::CurveDrawComponent::valueText (int input, int output)
{
    return "In " + juce::String (input) + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 Out ")) + juce::String (output);
}

void VelocityCurvesPanel::CurveDrawComponent::drawAxes (juce::Graphics& g) const
{
    // The grid, then the axis titles: input along the bottom edge, output up the left one.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (juce::ImageCache::getFromMemory (DorvaImages::curve_grid_png, DorvaImages::curve_grid_pngSize),
                 getLocalBounds().withSizeKeepingCentre (518, 518).toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto grid = getLocalBounds().withSizeKeepingCentre (518, 518);
    g.setColour (drawTitleColour);
    g.setFont (arial (14.0f));
    g.drawText (inputTitle, grid.getRight() + 8, grid.getBottom() - 20, width - grid.getRight() - 12, 20,
                juce::Justification::centredLeft);
    const juce::Rectangle<int> outputBox (-grid.getHeight() / 2, grid.getX() - 78, grid.getHeight(), 20);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                        .translated (0.0f, (float) grid.getCentreY()));
    g.drawText (outputTitle, outputBox, juce::Justification::centred);
}

void VelocityCurvesPanel::CurveDrawComponent::prepareAxes (float scale)
{
    // Grid and titles never change: drawn once per display scale, then copied.
    if (axes.isNull() || axesScale != scale)
    {
        axes = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                            juce::roundToInt ((float) height * scale), true);
        juce::Graphics ag (axes);
        ag.addTransform (juce::AffineTransform::scale (scale));
        drawAxes (ag);
        axesScale = scale;
    }
    axesLayer.prepare (axes, getLocalBounds(), scale);
}

juce::Rectangle<int> VelocityCurvesPanel::CurveDrawComponent::opaqueArea (float scale)
{
    prepareAxes (scale);
    return axesLayer.opaqueCore();
}

void VelocityCurvesPanel::CurveDrawComponent::paint (juce::Graphics& g)
{
    prepareAxes (g.getInternalContext().getPhysicalPixelScaleFactor());
    axesLayer.draw (g, axes, getLocalBounds());

    if (! drawing)
        return;

    g.reduceClipRegion (getLocalBounds().withSizeKeepingCentre (508, 508));
    g.setColour (drawOrange);
    if (complete)
    {
        juce::Path line;
        for (int i = 0; i < CurveTable::curveLength; ++i)
        {
            const juce::Point<float> p ((float) (145 + cell * i), (float) (cell * rows[(size_t) i] + 12));
            if (i == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }
        g.strokePath (line, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }
    for (int i = 0; i < CurveTable::curveLength; ++i)
        if (rows[(size_t) i] != CurveTable::emptyEntry)
            g.fillEllipse ((float) (left + cell * i), (float) (cell * rows[(size_t) i] + top), 8.0f, 8.0f);
}

void VelocityCurvesPanel::CurveDrawComponent::showValueAt (juce::Point<int> p)
{
    if (p.x < left || p.x > right || p.y < top || p.y > bottom)
    {
        valueLabel.setVisible (false);
        return;
    }
    const int column = juce::jlimit (0, 127, (p.x - left) / cell);
    const int row = juce::jlimit (0, 127, (p.y - top) / cell);
    valueLabel.setText (valueText (column, 127 - row), juce::dontSendNotification);

    // The corner right of the grid's top, or right of its foot (above the input title) while the
    // On/Off bar's knob sits in that corner.
    juce::Rectangle<int> corner (right + 8, top, width - right - 12, 20);
    const auto& bar = panel.onOff;
    if (bar.isVisible() && bar.getParentComponent() == getParentComponent()
        && bar.getBounds().intersects (corner + getPosition()))
        corner.setY (bottom - 44);
    valueLabel.setBounds (corner);
    valueLabel.setVisible (true);
}

void VelocityCurvesPanel::CurveDrawComponent::mouseMove (const juce::MouseEvent& e) { showValueAt (e.getPosition()); }

void VelocityCurvesPanel::CurveDrawComponent::mouseExit (const juce::MouseEvent&) { valueLabel.setVisible (false); }

void VelocityCurvesPanel::CurveDrawComponent::mouseDown (const juce::MouseEvent& e)
{
    // A refused press leaves the shown curve on screen.
    const auto p = e.getPosition();
    if (! panel.shownCurveEditable())
        return;
    if (p.x < 128 || p.x > 670 || p.y < -1 || p.y > 531)
        return;

    // A stroke still waiting for its delay: one on another curve goes now; one on this curve waits
    // for this stroke, which replaces it when it holds points.
    if (isSendPending())
    {
        if (registerToSend != panel.registerOfShownCurve())
            sendNow();
        else
            stopTimer();
    }

    rows.fill (CurveTable::emptyEntry);
    drawing = true;
    complete = false;
    modified = false;
    downPosition = p;
    lastCell = { -1, -1 };
    repaint();
}

void VelocityCurvesPanel::CurveDrawComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! drawing || complete)
        return;
    const auto p = downPosition + e.getOffsetFromDragStart();
    showValueAt (p);
    if (p.x > right || p.x < left || p.y > bottom || p.y < top)
        return;

    const int column = juce::jlimit (0, 127, (p.x - left) / cell);
    const int row = juce::jlimit (0, 127, (p.y - top) / cell);
    rows[(size_t) column] = (uint8_t) row;
    lastCell = { column, row };
    modified = true;
    repaint();
}

void VelocityCurvesPanel::CurveDrawComponent::mouseUp (const juce::MouseEvent&)
{
    if (! drawing || complete || ! panel.shownCurveEditable())
        return resumePendingSend();
    if (! CurveTable::strokeHasPoints (rows))
    {
        // A click without a drag: the curve is unchanged and is shown again; a stroke still
        // waiting is sent as it was.
        panel.showCurve();
        return resumePendingSend();
    }

    rows = CurveTable::completeStroke (rows);
    complete = true;
    panel.strokeFinished (rows);
    repaint();

    if (panel.keyboardLinked() && modified)
    {
        // The register is taken now: the selection may change before the delay runs out.
        registerToSend = panel.registerOfShownCurve();
        ticks = 0;
        startTimer (tickMs);
        return;
    }
    resumePendingSend();
}

void VelocityCurvesPanel::CurveDrawComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! panel.shownCurveEditable())
        return;
    rows.fill (CurveTable::emptyEntry);
    drawing = false;
    complete = false;
    repaint();
}

void VelocityCurvesPanel::CurveDrawComponent::resumePendingSend()
{
    if (registerToSend == drawNoRegister || isTimerRunning())
        return;
    ticks = 0;
    startTimer (tickMs);
}

void VelocityCurvesPanel::CurveDrawComponent::timerCallback()
{
    // A tick that arrives while a press holds the delay does not count.
    if (! isTimerRunning() || ++ticks < sendDelayTicks)
        return;
    sendNow();
}

void VelocityCurvesPanel::CurveDrawComponent::sendNow()
{
    stopTimer();
    ticks = 0;
    const int index = registerToSend;
    registerToSend = drawNoRegister;
    if (index != drawNoRegister)
        panel.write ({ (uint8_t) index });
}

} // namespace dorva

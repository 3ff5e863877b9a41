#include "panels/VelocityCurvesClass.h"

#include "DorvaImages.h"

namespace dorva
{

namespace
{
const juce::Colour orange (0xFFFF7300);
constexpr int nothing = 255; // no register
} // namespace

VelocityCurvesClass::CurveDrawComponent::CurveDrawComponent (VelocityCurvesClass& owner) : panel (owner)
{
    setName ("new component");
    setSize (width, height);
    rows.fill (CurveTable::emptyEntry);
}

void VelocityCurvesClass::CurveDrawComponent::showStroke (const Stroke& shown)
{
    rows = shown;
    drawing = true;
    complete = true;
    repaint();
}

void VelocityCurvesClass::CurveDrawComponent::paint (juce::Graphics& g)
{
    gridLayer.draw (g, juce::ImageCache::getFromMemory (DorvaImages::curve_grid_png, DorvaImages::curve_grid_pngSize),
                    getLocalBounds().withSizeKeepingCentre (518, 518));

    if (! drawing)
        return;

    g.reduceClipRegion (getLocalBounds().withSizeKeepingCentre (508, 508));
    g.setColour (orange);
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

void VelocityCurvesClass::CurveDrawComponent::mouseDown (const juce::MouseEvent& e)
{
    // A refused press leaves the shown curve on screen.
    const auto p = e.getPosition();
    if (isTimerRunning() || ! panel.shownCurveEditable())
        return;
    if (p.x < 128 || p.x > 670 || p.y < -1 || p.y > 531)
        return;

    rows.fill (CurveTable::emptyEntry);
    drawing = true;
    complete = false;
    modified = false;
    downPosition = p;
    lastCell = { -1, -1 };
    repaint();
}

void VelocityCurvesClass::CurveDrawComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (isTimerRunning() || ! drawing || complete)
        return;
    const auto p = downPosition + e.getOffsetFromDragStart();
    if (p.x > right || p.x < left || p.y > bottom || p.y < top)
        return;

    const int column = juce::jlimit (0, 127, (p.x - left) / cell);
    const int row = juce::jlimit (0, 127, (p.y - top) / cell);
    rows[(size_t) column] = (uint8_t) row;
    lastCell = { column, row };
    modified = true;
    repaint();
}

void VelocityCurvesClass::CurveDrawComponent::mouseUp (const juce::MouseEvent&)
{
    if (! drawing || complete || isTimerRunning() || ! panel.shownCurveEditable())
        return;
    if (! CurveTable::strokeHasPoints (rows))
    {
        // A click without a drag: the curve is unchanged and is shown again.
        panel.showCurve();
        return;
    }

    rows = CurveTable::completeStroke (rows);
    complete = true;
    panel.strokeFinished (rows);
    repaint();

    if (panel.keyboardLinked() && modified)
    {
        // The register is taken now: the selection may change before the delay runs out.
        registerToSend = panel.registerOfShownCurve();
        startTimer (sendDelayMs);
    }
}

void VelocityCurvesClass::CurveDrawComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! panel.shownCurveEditable() || isTimerRunning())
        return;
    rows.fill (CurveTable::emptyEntry);
    drawing = false;
    complete = false;
    repaint();
}

void VelocityCurvesClass::CurveDrawComponent::timerCallback()
{
    stopTimer();
    const int index = registerToSend;
    registerToSend = nothing;
    if (index != nothing)
        panel.write ({ (uint8_t) index });
}

} // namespace dorva

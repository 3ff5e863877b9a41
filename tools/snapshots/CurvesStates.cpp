// dorva-snapshots: the states of the Velocity curves panel worth looking at: a user curve, a stroke
// being drawn, the On/Off curve with its slider, and the aftertouch mode.

#include "sim/MessageLoop.h"
#include "tools/snapshots/Shooter.h"

namespace dorva::snapshots
{

namespace
{
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<int> at, juce::Point<int> down)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(),
                             down.toFloat(), juce::Time(), 1, at != down);
}

void settle (Shooter& shooter)
{
    shooter.rig.pump();
    sim::dispatchPendingMessages();
    shooter.settleOverlay();
}

void choose (Shooter& shooter, juce::ComboBox& box, int index)
{
    box.setSelectedItemIndex (index, juce::sendNotificationSync);
    settle (shooter);
}
} // namespace

bool shootCurvesStates (Shooter& shooter)
{
    using M = sim::KeyboardSimulator::Model;
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f), "Dorva37 USB for curves"))
        return false;
    settle (shooter);
    auto* panel = shooter.content.velocityCurvesPanel();
    if (panel == nullptr)
        return false;
    constexpr int tab = MainContent::velocityCurvesTab;

    choose (shooter, panel->curveSelectorComponent(), 2);
    shooter.shoot ("curves-user-curve", { tab });

    // Half a stroke: the points drawn so far, before the release completes the curve.
    auto& surface = panel->drawingSurface();
    const juce::Point<int> down (150, 470);
    surface.mouseDown (mouseEvent (surface, down, down));
    for (int i = 1; i <= 40; ++i)
    {
        const int x = 150 + 7 * i;
        const int y = 470 - (int) (430.0 * std::sin ((double) i / 40.0 * 1.45));
        surface.mouseDrag (mouseEvent (surface, { x, y }, down));
    }
    shooter.shoot ("curves-drawing", { tab });
    surface.mouseUp (mouseEvent (surface, { 430, 40 }, down));
    shooter.shoot ("curves-drawn", { tab });
    // The mouse leaves the grid for the curve selector.
    surface.mouseExit (mouseEvent (surface, { -5, 0 }, { -5, 0 }));
    surface.sendNow();
    settle (shooter);

    // The On/Off curve, its knob dragged down to 80.
    choose (shooter, panel->curveSelectorComponent(), 5);
    auto& slider = panel->onOffSlider();
    const juce::Point<int> knob (598, 26);
    const juce::Point<int> to = knob.translated (0, (127 - 80) * 4 + 1);
    slider.mouseDown (mouseEvent (slider, knob, knob));
    slider.mouseDrag (mouseEvent (slider, to, knob));
    slider.mouseUp (mouseEvent (slider, to, knob));
    slider.timerCallback();
    settle (shooter);
    shooter.shoot ("curves-on-off", { tab });

    // The knob dragged to the top: 127, the highest place the slider takes.
    const juce::Point<int> knobAt80 (598, 26);
    const juce::Point<int> top = knobAt80.translated (0, -(127 - 80) * 4 + 1);
    slider.mouseDown (mouseEvent (slider, knobAt80, knobAt80));
    slider.mouseDrag (mouseEvent (slider, top, knobAt80));
    slider.mouseUp (mouseEvent (slider, top, knobAt80));
    slider.timerCallback();
    settle (shooter);
    // The mouse back over the grid: the point readout moves to the grid's foot, clear of the knob.
    const juce::Point<int> over (400, 300);
    surface.mouseMove (mouseEvent (surface, over, over));
    shooter.shoot ("curves-on-off-127", { tab });
    surface.mouseExit (mouseEvent (surface, { -5, 0 }, { -5, 0 }));

    // Aftertouch mode with the aftertouch user curve.
    choose (shooter, panel->modeSelectorComponent(), 1);
    choose (shooter, panel->curveSelectorComponent(), 1);
    shooter.shoot ("curves-aftertouch", { tab });

    // A first-generation keyboard: no aftertouch mode, no On/Off slider.
    shooter.disconnectAll();
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva, 1.1f, 1.4f), "Dorva firmware 1.1"))
        return false;
    settle (shooter); // the mode selector goes back to the key curves
    choose (shooter, panel->curveSelectorComponent(), 5);
    shooter.shoot ("curves-old-firmware", { tab });
    return true;
}

} // namespace dorva::snapshots

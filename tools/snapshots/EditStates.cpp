// dorva-snapshots: the status line after a change the keyboard confirmed and after one it refused,
// and the device tab's Undo label.

#include "tools/snapshots/Shooter.h"

namespace dorva::snapshots
{

bool shootEditStates (Shooter& shooter)
{
    enum
    {
        deviceTab = 0,
        timingsTab = 4
    };
    using M = sim::KeyboardSimulator::Model;
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f), "Dorva37 USB"))
        return false;
    auto& kb = *shooter.rig.keyboards.back();
    auto* timings = shooter.content.timingsPanel();
    if (timings == nullptr)
        return false;
    auto setSlider = [&] (int k, double value)
    {
        timings->slider (k).setValue (value, juce::sendNotificationSync);
        timings->timerCallback(); // the slider rests
        shooter.rig.runUntilIdle();
        shooter.settleOverlay();
    };

    setSlider (0, 110.0);
    shooter.shoot ("status-saved", { timingsTab });
    shooter.shoot ("undo-label", { deviceTab });

    // The keyboard refuses the next write: the status line shows why (the box is the link's).
    kb.addFault ({ sim::KeyboardSimulator::FaultKind::Status, kb.replyCount() + 1, 14 });
    setSlider (1, 300.0);
    shooter.shoot ("status-refused", { timingsTab });
    shooter.rig.notifier.boxes.clear(); // expected here

    // Undone: the label offers the redo.
    shooter.content.undo();
    shooter.rig.runUntilIdle();
    shooter.settleOverlay();
    shooter.shoot ("undone", { deviceTab });
    shooter.disconnectAll();
    return true;
}

} // namespace dorva::snapshots

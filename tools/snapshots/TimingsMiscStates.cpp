// dorva-snapshots: the Timings and Misc tabs, and the device tab's preset name.

#include "tools/snapshots/Shooter.h"

namespace dorva::snapshots
{

namespace
{
using M = sim::KeyboardSimulator::Model;

// The keyboard's memory changed behind the program's back, then read again.
bool reread (Shooter& shooter)
{
    // Makes the link read every register again, so values poked in by setWord reach the panels.
    // Returns false when runUntilIdle reports that the rig never went idle.
    shooter.rig.controller->startFullRead();
    if (! shooter.rig.runUntilIdle())
        return false;
    shooter.settleOverlay();
    return true;
}
} // namespace

bool shootTimingsMiscStates (Shooter& shooter)
{
    // These are the tab indices given to shoot, and they must match the tab bar's order as listed
    // in tabFileNames.
    enum
    {
        deviceTab = 0,
        timingsTab = 4,
        miscTab = 5
    };

    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f), "Dorva37 USB"))
        return false;
    auto& kb = *shooter.rig.keyboards.back();
    const auto& map = kb.registerMap();
    // These writes go straight into the simulated keyboard's registers without passing through the
    // program, so only the reread below makes the tabs show them.
    kb.setWord (map.indexOf (Role::NoteToNoteLockTime), 0, 200);
    kb.setWord (map.indexOf (Role::NoteToAftertouchLockTime), 0, 10);
    kb.setWord (map.indexOf (Role::NoteOnToNoteOffTime), 0, 150);
    kb.setWord (map.indexOf (Role::MiscOptions), 0, 6);
    if (! reread (shooter))
        return false;
    shooter.shoot ("timings-custom", { timingsTab });
    shooter.shoot ("misc-usb-both-forwarding", { miscTab });
    if (auto* device = shooter.content.devicePanel())
        device->setPresetFileName ("mysettings");
    shooter.shoot ("preset-name", { deviceTab });
    if (auto* device = shooter.content.devicePanel())
        device->setPresetFileName ("No preset file");
    shooter.disconnectAll();

    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f), "Dorva Sky 25"))
        return false;
    auto& sky = *shooter.rig.keyboards.back();
    // The Sky keyboard has its own register map, so the index is looked up on it instead of
    // reusing map from the first keyboard.
    sky.setWord (sky.registerMap().indexOf (Role::MiscOptions), 0, 5 << 3);
    if (! reread (shooter))
        return false;
    shooter.shoot ("misc-sky-one-hour", { miscTab });
    shooter.disconnectAll();

    // A first-generation keyboard is shot on both tabs with its registers left as they are.
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f), "Dorva first generation"))
        return false;
    shooter.shoot ("first-generation", { timingsTab, miscTab });
    shooter.disconnectAll();
    return true;
}

} // namespace dorva::snapshots

// dorva-snapshots: the states of this panel worth looking at.

#include "tools/snapshots/Shooter.h"

namespace dorva::snapshots
{

namespace
{
using M = sim::KeyboardSimulator::Model;
constexpr int tab = MainContent::assignmentsTab;

template <typename T>
T* find (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            if (auto* typed = dynamic_cast<T*> (child))
                return typed;
        if (auto* found = find<T> (*child, name))
            return found;
    }
    return nullptr;
}

bool choose (AssignmentsPanel& panel, const char* comboName, int itemId)
{
    auto* box = find<juce::ComboBox> (panel, comboName);
    if (box == nullptr)
        return false;
    box->setSelectedId (itemId, juce::sendNotificationSync);
    return true;
}

void toggle (AssignmentsPanel& panel, const char* name)
{
    if (auto* button = find<juce::Button> (panel, name))
        button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
}
} // namespace

bool shootAssignmentsStates (Shooter& shooter)
{
    auto* panel = shooter.content.assignmentsPanel();
    if (panel == nullptr)
        return false;
    bool ok = true;

    // 37 keys with the pedal port: key 7 selected and changed to a controller, not yet saved; key 3
    // sends another note.
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f), "Dorva37 USB"))
        return false;
    panel->controlClicked (3);
    ok = choose (*panel, "fullAssign224", 66) && ok;
    panel->controlClicked (7);
    ok = choose (*panel, "fullAssign223", 3) && ok;
    ok = choose (*panel, "fullAssign224", 75) && ok;
    shooter.settleOverlay();
    shooter.shoot ("dorva37-usb-key-changed", { tab });

    // The same keyboard scrolled to its pedals, with the footswitch selected, transpose and the
    // Pitch functions on.
    panel->controlClicked (shooter.rig.controller->registerMap().controlIndex (NamedControl::DigPedal));
    toggle (*panel, "fullAssign206");
    toggle (*panel, "fullAssign2060");
    shooter.rig.pump();
    shooter.settleOverlay();
    panel->keyboardViewport().setViewPosition (10000, 0);
    shooter.shoot ("dorva37-usb-pedals", { tab });
    panel->keyboardViewport().setViewPosition (0, 0);
    shooter.shoot ("dorva37-usb-pitch-functions", { tab });
    shooter.disconnectAll();

    // 25-key Sky: no pedals, the top C selected.
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f), "Dorva Sky 25"))
        return false;
    panel->controlClicked (24);
    shooter.shoot ("dorva-sky-25", { tab });
    shooter.disconnectAll();

    // 25 keys with the pedal port and the octave-up button sending a note.
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva25Usb, 2.1f, 2.0f), "Dorva25 USB"))
        return false;
    panel->controlClicked (shooter.rig.controller->registerMap().controlIndex (NamedControl::OctUp));
    ok = choose (*panel, "fullAssign223", 2) && ok;
    shooter.settleOverlay();
    shooter.shoot ("dorva25-usb-octave-note", { tab });
    shooter.disconnectAll();

    // Firmware 1.1: only the old channel selector.
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva37Usb, 1.1f, 2.0f), "Dorva37 USB 1.1"))
        return false;
    shooter.shoot ("firmware-1.1", { tab });
    shooter.disconnectAll();
    return ok;
}

} // namespace dorva::snapshots

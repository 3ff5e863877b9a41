// dorva-snapshots: the Bluetooth tab with a Sky keyboard whose module has answered, and the web
// tabs while their page would load.

#include "tools/snapshots/Shooter.h"

namespace dorva::snapshots
{

bool shootBluetoothStates (Shooter& shooter)
{
    using M = sim::KeyboardSimulator::Model;
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::DorvaSky37), "Sky 37 for the Bluetooth tab"))
        return false;
    auto* bt = shooter.content.bluetoothPanel();
    shooter.content.tabBar().setCurrentTabIndex (MainContent::bluetoothTab, true);
    for (int i = 0; i < 2; ++i) // module information, then the connection state
    {
        bt->timerCallback();
        shooter.rig.pump();
    }
    shooter.shoot ("sky-37-module-polled", { MainContent::bluetoothTab });
    shooter.disconnectAll();
    return true;
}

} // namespace dorva::snapshots

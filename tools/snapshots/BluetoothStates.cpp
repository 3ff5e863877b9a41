// dorva-snapshots: the Bluetooth tab with a Sky keyboard whose module has answered, and the web
// tabs while their page would load.

#include "sim/MessageLoop.h"
#include "tools/snapshots/Shooter.h"

#include <chrono>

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

    // The module download with its Cancel button.
    bt->showBluetoothUpdateView();
    bt->showCancelButton (true);
    bt->disableUpdateControls();
    shooter.content.setBluetoothStatus ("Downloading latest Bluetooth firmware file ...", StatusTone::working);
    shooter.content.setBluetoothProgress (0.3);
    {
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        sim::runMessageLoopUntil ([&] { return std::chrono::steady_clock::now() >= settle; });
    }
    shooter.shoot ("sky-37-module-downloading", { MainContent::bluetoothTab });
    bt->showCancelButton (false);

    // The module update as the run shows it: status line, warning and progress.
    bt->showBluetoothUpdateView();
    bt->disableUpdateControls();
    shooter.content.setBluetoothStatus ("Programming ... 12288/24000", StatusTone::working);
    shooter.content.setBluetoothProgress (12288.0 / 24000.0);
    shooter.content.showBluetoothWarning (true);
    // Let the progress bar's animation catch up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    sim::runMessageLoopUntil ([&] { return std::chrono::steady_clock::now() >= until; });
    shooter.shoot ("sky-37-module-programming", { MainContent::bluetoothTab });

    // A damaged download: the text in red, the progress bar gone, the button back.
    shooter.content.showBluetoothWarning (false);
    bt->hideProgressBar();
    bt->setBluetoothStatusText ("Error While downloading Bluetooth firmware file\nUnexpected file size\n"
                                "Expected: 24000\nReceived: 1234",
                                juce::Colour (0xFFDE0000));
    bt->refreshUpdateControls();
    shooter.shoot ("sky-37-module-download-error", { MainContent::bluetoothTab });
    bt->hideBluetoothUpdateView();
    shooter.disconnectAll();
    return true;
}

} // namespace dorva::snapshots

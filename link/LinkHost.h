#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "link/BluetoothReplies.h"
#include "link/StatusTone.h"
#include "model/RegisterOwner.h"

#include <cstdint>

namespace dorva
{

// The group of settings a register belongs to; each group has one owner that shows and edits it.
enum class SettingsGroup
{
    None,
    Sensitivity,
    Timings,
    Assignments,
    VelocityCurves,
    Misc,
};

// What the keyboard link tells the window that owns it, and asks of it. The link reports what
// happened; how that looks (overlay, enabled controls, colours) is the window's choice. Every call
// is made on the message thread. The defaults do nothing, so tests and tools implement only what
// they watch.
class LinkHost
{
public:
    virtual ~LinkHost() = default;

    virtual void updateForConnection() {}
    virtual void modelChanged() {} // a keyboard was identified in normal mode and the map rebuilt
    // Register transfers: a list moved on (0 at its start), and the last queued list (or the
    // firmware's programming) ended, well or not.
    virtual void transferProgress (double /*fraction*/) {}
    virtual void transferFinished() {}
    // Whether the keyboard's settings may be worked on: false while its module is programmed, true
    // once they may again.
    virtual void keyboardUsable (bool /*usable*/) {}
    // The link has the keyboard to itself (a factory reset, the module's programming) until it is
    // released again.
    virtual void keyboardClaimed() {}
    virtual void keyboardReleased() {}
    virtual void fullReadFinished() {}
    virtual void factoryResetStarted() {}
    virtual void factoryResetSucceeded() {}             // panels go back to their defaults
    virtual void assignmentsResetFinished (int /*status*/) {}
    virtual void bootLoaderIdentified() {}              // programming state moved from 0 to 1

    // The firmware update run, shown on the device panel.
    virtual void showFirmwareUpdateView() {}
    virtual void setFirmwareStatus (const juce::String& /*text*/, StatusTone /*tone*/) {}
    virtual void setFirmwareProgress (double /*fraction*/) {}
    virtual void showFirmwareWarning (bool /*shown*/) {}
    virtual void firmwareRunChanged() {} // the device panel's controls follow the run

    // The Bluetooth module's update run, shown on the Bluetooth panel.
    virtual void setBluetoothStatus (const juce::String& /*text*/, StatusTone /*tone*/) {}
    virtual void setBluetoothProgress (double /*fraction*/) {}
    virtual void showBluetoothWarning (bool /*shown*/) {}
    virtual void bluetoothUpdateFinished (bool /*success*/, const juce::String& /*message*/) {}
    virtual void clearManualPortLists() {}
    virtual void enableRescan() {}

    // Keyboard selector of the device panel.
    virtual void fillKeyboardList (int /*count*/, const juce::StringArray& /*portNames*/) {}
    virtual int selectedKeyboard() { return 0; }

    // Manual port selection (older systems without usable port names).
    virtual bool manualListsEmpty() { return true; }
    virtual void setManualPortLists (const juce::StringArray& /*inputs*/, const juce::StringArray& /*outputs*/) {}
    virtual int manualInputIndex() { return -1; }
    virtual int manualOutputIndex() { return -1; }

    // Ordinary MIDI messages, for the live key monitor.
    virtual bool liveMonitorShown() { return false; }
    virtual void showLiveLevel (int /*controlIndex*/, int /*percent*/) {}

    // A keyboard was identified, in either mode (the help page is loaded again for it).
    virtual void keyboardIdentified() {}

    // The keyboard's Bluetooth module answered.
    virtual void bluetoothModuleInfo (const bluetooth::ModuleInfo&) {}
    virtual void bluetoothConnectionState (const bluetooth::ConnectionState&) {}
    virtual void bluetoothStatusByte (uint8_t /*status*/) {} // from a module in its boot loader

    // The user settings file; null when there is none.
    virtual juce::PropertySet* userSettings() { return nullptr; }
};

} // namespace dorva

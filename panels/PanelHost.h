#pragma once

#include "presets/PresetHost.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace dorva
{

class MidiPortLayer;

// What a panel needs from the window that holds it: what the preset actions need (the link, the
// message boxes, the user settings, the end of a preset load's writes) and more. MainContent
// implements it; tests may pass a small host of their own. Every call is made on the message thread.
class PanelHost : public PresetHost
{
public:
    virtual MidiPortLayer& systemPorts() = 0;          // for manual port selection
    virtual int currentTabIndex() const = 0;

    // The update server's address (ends with "/"); pages and change lists hang off it.
    virtual juce::String serverBaseUrl() const = 0;
    // Keyboards attached at once (the device panel's keyboard list).
    virtual int attachedKeyboardCount() const { return 1; }

    // A change the user made to the keyboard: the registers are written through the link's transfer
    // queue, and the window keeps the change as one undo step once the keyboard confirmed it, named
    // `action` (empty: after its registers). `done` hears the end of the write as the link tells it.
    // Without a window (this default) it is only written.
    virtual void writeRegisters (const std::vector<uint8_t>& indices, const juce::String& action = {},
                                 std::function<void (int status, int confirmed)> done = {});
    // Device-panel actions the window carries out.
    virtual void startFirmwareCheck() {}
    virtual void presetButtonClicked (bool /*save*/) {}
    virtual void startBluetoothFirmwareCheck() {}
    virtual void restoreBackupClicked() {}
    // The keyboard's settings are about to be overwritten wholesale: keep a backup of them (after
    // reading any register not read yet). `then` hears whether to go on: true once the backup is
    // kept or none is wanted, else what the user answered when asked to go on without one.
    virtual void backUpSettings (const juce::String& /*reason*/, std::function<void (bool proceed)> then)
    {
        if (then)
            then (true);
    }
    // The user picked another keyboard; `then` hears whether to switch (the window may first ask
    // about edits not yet saved to the keyboard connected now).
    virtual void beforeKeyboardChange (std::function<void (bool proceed)> then)
    {
        if (then)
            then (true);
    }
    // Whether such backups are kept (the confirmations say so).
    virtual bool backupsKept() const { return false; }

    // One update at a time: while a firmware or Bluetooth-module update runs (check, download,
    // programming, the keyboard's return) the other update, the factory reset, presets and
    // "Read all" wait. updateInProgress only tells; refuseDuringUpdate also tells the user why.
    virtual bool updateInProgress() const { return false; }
    virtual bool refuseDuringUpdate() { return false; }
    // Opens an outside page (change lists, instructions) in the system's browser.
    virtual void openOutsideLink (const juce::String& /*address*/) {}

    // The Assignments panel changed its curve choices (curve selector, "Global velocity curves",
    // "AT follows user curve"): the Velocity curves panel selects to match.
    virtual void syncCurveSelection() {}

    // Expression-pedal calibration: the overlay shows its progress (count of 120 pedal levels) while
    // it runs, and goes away soon after it stops.
    virtual void showCalibrationProgress (int /*count*/) {}
    virtual void calibrationStopped() {}
    // Another panel changed assignment records or options in the link's assignment model (the
    // curves panel: a global curve for every key, "AT follows user curve"); the Assignments panel
    // shows the model again.
    virtual void assignmentsChanged() {}
};

} // namespace dorva

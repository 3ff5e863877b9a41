#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "link/StatusTone.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dorva
{

// The two programming runs as the keyboard link sees them. The link owns these interfaces; the runs
// themselves (update/BootLoaderProgrammer, update/BluetoothProgrammer) implement them, and whoever
// builds a KeyboardLink hands it a ProgrammingRuns factory. So the link routes acknowledgements,
// identities, time-outs and disconnects to a run without knowing its class.

// What the main-firmware run asks of the link and of the window behind it.
class BootLoaderLink
{
public:
    enum class Transfer
    {
        None,
        FullRead,
        Read,
        Write,
    };

    virtual ~BootLoaderLink() = default;

    // Requests: a guarded request (1, 4, 6 or 8) is built first (0 or a status), then sent.
    virtual int buildGuardedRequest (uint8_t code) = 0;
    virtual void sendBuiltRequest (int countdownTicks) = 0;
    // A request the run assembled itself: the bytes between F0 and F7.
    virtual void sendAssembled (const uint8_t* bytes, int size, uint8_t requestCode, int countdownTicks) = 0;
    virtual uint8_t requestProductByte() const = 0;

    // The keyboard and its connection.
    virtual bool keyboardConnected() const = 0;
    virtual bool bootLoaderConnected() const = 0;
    virtual void clearConnectionFlags() = 0; // the restart is not a lost keyboard
    virtual bool skyModel() const = 0;
    virtual juce::String serialNumber() const = 0;
    virtual float firmwareVersion() const = 0; // as the keyboard's last identity said
    virtual bool manualPortMode() const = 0;
    virtual int programmingState() const = 0;
    virtual void setProgrammingState (int state) = 0;
    virtual Transfer runningTransfer (int& registerIndex) const = 0;
    virtual void stopPolling() = 0;
    virtual void resumePolling() = 0; // restarts the 1000 ms search if it is not running
    virtual void forgetKeyboard() = 0; // manual port mode: disconnect without a reason

    // What the window hears of the run (the device panel's update view, message boxes), and the
    // settings.
    virtual void connectionChanged() = 0;
    virtual void showUpdateView() = 0;
    virtual void setStatus (const juce::String& text, StatusTone tone) = 0;
    virtual void setProgress (double fraction) = 0;
    virtual void showWarning (bool shown) = 0;
    virtual void runStateChanged() = 0; // the device panel's controls follow the run
    virtual void clearPortLists() = 0;
    virtual void enableRescan() = 0;
    virtual void transferFinished() = 0; // the run ended, well or not
    virtual void postMessage (const juce::String& text, bool warning) = 0;
    virtual juce::PropertySet* userSettings() = 0;
};

// What the Bluetooth module's run asks of the link and of the window behind it.
class BluetoothProgrammerLink
{
public:
    virtual ~BluetoothProgrammerLink() = default;

    // A request built by the link (16 with its argument, 19), then sent; 0 or a status.
    virtual int buildModuleRequest (uint8_t code, uint8_t argument) = 0;
    virtual void sendBuiltRequest (int countdownTicks) = 0;
    // A block the run assembled itself: the bytes between F0 and F7.
    virtual void sendAssembled (const uint8_t* bytes, int size, uint8_t requestCode, int countdownTicks) = 0;
    virtual uint8_t requestProductByte() const = 0;
    virtual float bootLoaderVersion() const = 0;
    virtual bool keyboardConnected() const = 0; // in normal mode

    // What the window hears of the run (the Bluetooth panel's update view, the message box).
    virtual void keyboardUsable (bool usable) = 0; // the settings may not be worked on during the run
    virtual void keyboardClaimed() = 0;            // the run has the keyboard to itself
    virtual void keyboardReleased() = 0;
    virtual void setBluetoothStatus (const juce::String& text, StatusTone tone) = 0;
    virtual void setBluetoothProgress (double fraction) = 0;
    virtual void showBluetoothWarning (bool shown) = 0;
    // The run ended: the panel refreshes and shows the message ("Dorva Info"); on success the
    // module's information is read again by the next poll.
    virtual void bluetoothUpdateFinished (bool success, const juce::String& message) = 0;
};

// The main-firmware run, as the link drives it and the update workflow asks about it.
class FirmwareRun
{
public:
    virtual ~FirmwareRun() = default;

    // Arms the run with a checked image for the keyboard with this serial number and starts it;
    // 0, or a status code (nothing stays armed then).
    virtual int start (std::vector<uint8_t> checkedImage, const juce::String& forSerial) = 0;
    virtual void cancel() = 0; // disarms; a run in progress ends with status 17

    // Events the link routes to the run.
    virtual int acknowledge (const uint8_t* reply, int size) = 0; // reply code 2
    virtual void bootLoaderIdentified() = 0;     // programming state moved from 0 to 1 while armed
    virtual void secondBootLoaderIdentity() = 0; // identity from the boot loader mid-run
    virtual void normalModeIdentified() = 0;
    virtual void replyTimedOut() = 0;
    virtual void keyboardLost (bool withReason) = 0;
    virtual void tick() = 0; // one polling tick of the link

    virtual bool firmwareReady() const = 0;
    virtual bool firmwareUpdateRunning() const = 0;
    virtual bool programmingClosed() const = 0;
    // After a success, until the keyboard is back in normal mode: the update is not over yet.
    virtual bool awaitingReturn() const = 0;
};

// The Bluetooth module's run, as the link drives it and the module update workflow uses it.
class ModuleRun
{
public:
    virtual ~ModuleRun() = default;

    virtual void setImage (std::vector<uint8_t> checkedImage) = 0; // arms the run
    virtual bool firmwareReady() const = 0;
    virtual int startBluetoothUpdate() = 0;

    // Events the link routes to the run.
    virtual int acknowledge (const uint8_t* reply, int size) = 0; // reply code 17
    virtual void replyTimedOut() = 0;
    virtual void keyboardLost() = 0; // ends a run in progress with 17

    virtual bool bluetoothUpdateRunning() const = 0;
    virtual bool programmingClosed() const = 0;
};

// How a link gets its runs: each is made on first use, with the link's view for it. A link given
// none has runs that are never armed and refuse to start.
struct ProgrammingRuns
{
    std::function<std::unique_ptr<FirmwareRun> (BootLoaderLink&)> firmware;
    std::function<std::unique_ptr<ModuleRun> (BluetoothProgrammerLink&)> module;
};

} // namespace dorva

/*
 * Connects the controller to its two programming runs. Each run is created on first use, together
 * with an adapter that forwards its requests, connection queries and progress reports to the
 * controller's private state and to the current host window. The firmware run goes through
 * ProgrammerLink and the Bluetooth module run through ModuleProgrammerLink. Both send through the
 * controller's buildRequest or sendAssembledRequest and then sendRequest, so their replies go
 * through the same pending-reply matching as register transfers. startFirmwareProgramming refuses
 * while a module update runs or while the link is over Bluetooth; otherwise it hands the checked
 * image to the firmware run.
 */
#include "link/MidiController.h"

namespace dorva
{

// The programming run's view of the link and of the window behind it.
class MidiController::ProgrammerLink : public BootLoaderLink
{
public:
    // Holds only a reference. programmerLink is declared before programmer, so the run that points
    // at this adapter is destroyed before the adapter.
    explicit ProgrammerLink (MidiController& controller) : c (controller) {}

    // Passes argument 0 and no values, so the built request carries only the code; buildRequest's
    // result is returned unchanged.
    int buildGuardedRequest (uint8_t code) override { return c.buildRequest (code, 0); }
    void sendBuiltRequest (int countdownTicks) override { c.sendRequest (countdownTicks); }
    void sendAssembled (const uint8_t* bytes, int size, uint8_t requestCode, int countdownTicks) override
    {
        // The raw bytes are wrapped as a SysEx message, and the caller names the request code so
        // the controller knows which replies answer it.
        c.sendAssembledRequest (juce::MidiMessage::createSysExMessage (bytes, size), requestCode, countdownTicks);
    }
    // As a nested class the adapter can read the controller's private fields directly, here the
    // product byte.
    uint8_t requestProductByte() const override { return c.product; }

    bool keyboardConnected() const override { return c.keyboardConnected; }
    bool bootLoaderConnected() const override { return c.bootLoaderConnected; }
    // Clears both flags at once, so the run sees neither a keyboard nor a boot loader until
    // something sets them again.
    void clearConnectionFlags() override { c.keyboardConnected = c.bootLoaderConnected = false; }
    // Any nonzero connection kind counts as Sky; chooseModel sets 1 or 2 for Sky and 0 otherwise.
    bool skyModel() const override { return c.ident.connectionKind != 0; }
    juce::String serialNumber() const override { return c.ident.serialNumber; }
    float firmwareVersion() const override { return c.ident.firmwareVersion; }
    bool manualPortMode() const override { return c.manualPortMode; }
    int programmingState() const override { return c.programming; }
    void setProgrammingState (int state) override { c.programming = state; }
    Transfer runningTransfer (int& registerIndex) const override
    {
        // The register index is reported even when no transfer runs; the order of the checks makes
        // FullRead win when fullRead and reading are both set.
        registerIndex = c.currentRegister;
        if (c.fullRead)
            return Transfer::FullRead;
        if (c.reading)
            return Transfer::Read;
        if (c.writing)
            return Transfer::Write;
        return Transfer::None;
    }
    void stopPolling() override
    {
        // Tests drive the tick themselves: only a timer that ran is started again.
        pollingWasRunning = c.isTimerRunning();
        // pollingWasRunning records whether this call found the timer running; resumePolling reads
        // it.
        c.stopTimer();
    }
    void resumePolling() override
    {
        // Restarts only a timer that stopPolling found running and that is not running again
        // already; clearing the flag afterwards makes a second resume do nothing.
        if (pollingWasRunning && ! c.isTimerRunning())
            c.startTimer (pollPeriodMs);
        pollingWasRunning = false;
    }
    // Goes through reselectKeyboard, so the next polling tick searches for and connects to a
    // keyboard again.
    void forgetKeyboard() override { c.reselectKeyboard(); }

    // These forwards need no null check, because setHost never leaves host null: a null host
    // becomes fallbackHost.
    void connectionChanged() override { c.host->updateForConnection(); }
    void showUpdateView() override { c.host->showFirmwareUpdateView(); }
    void setStatus (const juce::String& text, juce::uint32 argb) override { c.host->setFirmwareStatus (text, argb); }
    void setProgress (double fraction) override { c.host->setFirmwareProgress (fraction); }
    void showWarning (bool shown) override { c.host->showFirmwareWarning (shown); }
    void runStateChanged() override { c.host->firmwareRunChanged(); }
    void clearPortLists() override { c.host->clearManualPortLists(); }
    void enableRescan() override { c.host->enableRescan(); }
    void hideOverlaySoon() override { c.host->hideProgressSoon(); }
    void postMessage (const juce::String& text, bool warning) override { c.postMessage (text, warning); }
    juce::PropertySet* userSettings() override { return c.host->userSettings(); }

private:
    MidiController& c;
    bool pollingWasRunning = false;
};

// Defined here, where ProgrammerLink is complete, so the header can hold a unique_ptr to a type it
// only declares.
void MidiController::ProgrammerLinkDeleter::operator() (ProgrammerLink* p) const { delete p; }

BootLoaderProgrammer& MidiController::firmwareRun()
{
    if (programmer == nullptr)
    {
        // The adapter must exist first, because the run's constructor takes a reference to it;
        // both are kept for later calls.
        programmerLink.reset (new ProgrammerLink (*this));
        programmer = std::make_unique<BootLoaderProgrammer> (*programmerLink);
    }
    return *programmer;
}

void MidiController::chooseModel (int keyCount, bool sky)
{
    // A boot loader older than version::bl15 overrides the user's choice with 25 keys and no Sky.
    if (ident.bootLoaderVersion < version::bl15)
    {
        keyCount = 25; // only the first-generation model has such a boot loader
        sky = false;
    }
    // Any count other than 37 becomes 25; for example, 49 gives 25.
    ident.keyCount = keyCount == 37 ? 37 : 25;
    // A Sky model is kind 2 while the boot-loader-mode flag is set and 1 otherwise; a model
    // without Sky is 0.
    ident.connectionKind = sky ? (bootLoaderModeFlag ? 2 : 1) : 0;
    // The register map is rebuilt from the updated identity, so it follows the chosen model.
    map.build ({ ident.firmwareVersion, ident.bootLoaderVersion, ident.keyCount, ident.connectionKind });
}

// The module run's view of the link and of the window behind it.
class MidiController::ModuleProgrammerLink : public BluetoothProgrammerLink
{
public:
    // Unlike ProgrammerLink it neither controls polling nor writes connection flags; it forwards
    // requests, a few reads and host updates.
    explicit ModuleProgrammerLink (MidiController& controller) : c (controller) {}

    // Passes the run's argument through, whereas the firmware adapter always sends 0.
    int buildModuleRequest (uint8_t code, uint8_t argument) override { return c.buildRequest (code, argument); }
    void sendBuiltRequest (int countdownTicks) override { c.sendRequest (countdownTicks); }
    void sendAssembled (const uint8_t* bytes, int size, uint8_t requestCode, int countdownTicks) override
    {
        c.sendAssembledRequest (juce::MidiMessage::createSysExMessage (bytes, size), requestCode, countdownTicks);
    }
    uint8_t requestProductByte() const override { return c.product; }
    float bootLoaderVersion() const override { return c.ident.bootLoaderVersion; }
    bool keyboardConnected() const override { return c.keyboardConnected; }

    void setPanelsEnabled (bool enabled) override { c.host->setPanelsEnabled (enabled); }
    void disableDeviceControls() override { c.host->disablePanelsForTransfer(); }
    void updateDeviceControls() override { c.host->enablePanelsAfterTransfer(); }
    void setBluetoothStatus (const juce::String& text, juce::uint32 argb) override { c.host->setBluetoothStatus (text, argb); }
    void setBluetoothProgress (double fraction) override { c.host->setBluetoothProgress (fraction); }
    void showBluetoothWarning (bool shown) override { c.host->showBluetoothWarning (shown); }
    // The outcome and its text go to the host, which reports the end of the module run.
    void bluetoothUpdateFinished (bool success, const juce::String& message) override
    {
        c.host->bluetoothUpdateFinished (success, message);
    }

private:
    MidiController& c;
};

void MidiController::ModuleProgrammerLinkDeleter::operator() (ModuleProgrammerLink* p) const { delete p; }

BluetoothProgrammer& MidiController::bluetoothRun()
{
    if (moduleProgrammer == nullptr)
    {
        // The module run gets its own adapter and run, separate from firmwareRun's; both are
        // created on first use and kept.
        moduleProgrammerLink.reset (new ModuleProgrammerLink (*this));
        moduleProgrammer = std::make_unique<BluetoothProgrammer> (*moduleProgrammerLink);
    }
    return *moduleProgrammer;
}

bool MidiController::connectedOverBluetooth() const
{
    // The identity's flags decide first; only when neither is set does the open input port's name
    // decide.
    if (ident.bluetoothLe || ident.viaAdapter)
        return true;
    // The identity reply clears the Bluetooth LE flag the port name gave; the open port's name
    // still tells (the normal search's rule: a Sky port that is not "USB" but "BLE").
    const auto& name = openInputName;
    // This applies only while a keyboard or boot loader is connected. For example, "Dorva Sky BLE"
    // counts, but "Dorva Sky USB BLE" does not, because it contains "USB".
    return (keyboardConnected || bootLoaderConnected) && name.contains ("Dorva") && name.contains ("Sky")
           && ! name.contains ("USB") && name.contains ("BLE");
}

int MidiController::startFirmwareProgramming (std::vector<uint8_t> checkedImage, const juce::String& serialNumber)
{
    // One update at a time, and never over Bluetooth: the keyboard must not be restarted while its
    // module is programmed, and it refuses programming over a wireless link.
    if (isBluetoothUpdateRunning())
        return sysex::status::wrongSequence;
    if (connectedOverBluetooth())
        return sysex::status::bluetoothConnected;
    // firmwareRun creates the run if needed; start's result, 0 or a status, is returned unchanged.
    return firmwareRun().start (std::move (checkedImage), serialNumber);
}

} // namespace dorva

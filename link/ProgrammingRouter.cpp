/*
 * Hands the link's events to two programming runs, one for the main firmware and one for the
 * Bluetooth module, and gives each run a view object that forwards its requests to the link, the
 * search state, the transfer engine and the host window. Each run is made on first access from the
 * factories given to setRuns, after its view is made. If a factory is missing or returns null, the
 * router puts in a run that refuses to start. The router owns views and runs and destroys each run
 * before its view. Only the firmware run receives polling ticks from here.
 */
#include "link/ProgrammingRouter.h"

#include "link/KeyboardSearch.h"
#include "link/KeyboardLink.h"
#include "link/SysEx.h"
#include "link/TransferEngine.h"

namespace dorva
{

namespace
{
// The runs of a link that was given none: never armed, they refuse to start.
class NoFirmwareRun : public FirmwareRun
{
public:
    // Start refuses with unknownCommand, and every acknowledgement counts as out of sequence.
    // programmingClosed reports true, so callers see a closed, idle run.
    int start (std::vector<uint8_t>, const juce::String&) override { return sysex::status::unknownCommand; }
    void cancel() override {}
    int acknowledge (const uint8_t*, int) override { return sysex::status::wrongSequence; }
    void bootLoaderIdentified() override {}
    void secondBootLoaderIdentity() override {}
    void normalModeIdentified() override {}
    void replyTimedOut() override {}
    void keyboardLost (bool) override {}
    void tick() override {}
    bool firmwareReady() const override { return false; }
    bool firmwareUpdateRunning() const override { return false; }
    bool programmingClosed() const override { return true; }
    bool awaitingReturn() const override { return false; }
};

// setImage keeps nothing, so firmwareReady stays false and startBluetoothUpdate always refuses
// with unknownCommand.
class NoModuleRun : public ModuleRun
{
public:
    void setImage (std::vector<uint8_t>) override {}
    bool firmwareReady() const override { return false; }
    int startBluetoothUpdate() override { return sysex::status::unknownCommand; }
    int acknowledge (const uint8_t*, int) override { return sysex::status::wrongSequence; }
    void replyTimedOut() override {}
    void keyboardLost() override {}
    bool bluetoothUpdateRunning() const override { return false; }
    bool programmingClosed() const override { return true; }
};
} // namespace

// The main-firmware run's view of the link and of the window behind it.
class ProgrammingRouter::FirmwareView : public BootLoaderLink
{
public:
    // The view holds the router by reference and reads link, search and host at each call, so the
    // run always sees the current connection state. host is held as a reference to a pointer, so
    // it must point at a window whenever the run reports to it.
    explicit FirmwareView (ProgrammingRouter& router) : r (router) {}

    // Guarded requests take no argument, so 0 goes in; the link keeps the built request until
    // sendBuiltRequest sends it.
    int buildGuardedRequest (uint8_t code) override { return r.link.buildRequest (code, 0); }
    void sendBuiltRequest (int countdownTicks) override { r.link.sendRequest (countdownTicks); }
    void sendAssembled (const uint8_t* bytes, int size, uint8_t requestCode, int countdownTicks) override
    {
        // createSysExMessage wraps the run's bytes in F0 and F7, which the run leaves out.
        r.link.sendAssembledRequest (juce::MidiMessage::createSysExMessage (bytes, size), requestCode,
                                     countdownTicks);
    }
    uint8_t requestProductByte() const override { return r.search.product; }

    bool keyboardConnected() const override { return r.search.keyboardConnected; }
    bool bootLoaderConnected() const override { return r.search.bootLoaderConnected; }
    void clearConnectionFlags() override { r.search.keyboardConnected = r.search.bootLoaderConnected = false; }
    // Any connection kind other than 0 counts as a Sky model.
    bool skyModel() const override { return r.search.ident.connectionKind != 0; }
    juce::String serialNumber() const override { return r.search.ident.serialNumber; }
    float firmwareVersion() const override { return r.search.ident.firmwareVersion; }
    bool manualPortMode() const override { return r.search.isManualPortMode(); }
    int programmingState() const override { return r.search.programming; }
    void setProgrammingState (int state) override { r.search.programming = state; }
    // The checks run in the order full read, read, write, so a full read is reported as FullRead
    // even if it also counts as reading. registerIndex is set on every path, including when no
    // transfer runs.
    Transfer runningTransfer (int& registerIndex) const override
    {
        registerIndex = r.transfers.currentRegister();
        if (r.transfers.isFullRead())
            return Transfer::FullRead;
        if (r.transfers.isReading())
            return Transfer::Read;
        if (r.transfers.isWriting())
            return Transfer::Write;
        return Transfer::None;
    }
    void stopPolling() override
    {
        // Tests drive the tick themselves: only a timer that ran is started again.
        pollingWasRunning = r.link.isTimerRunning();
        r.link.stopTimer();
    }
    void resumePolling() override
    {
        // The flag is cleared after each resume, so a second resume without a stop in between
        // starts nothing.
        if (pollingWasRunning && ! r.link.isTimerRunning())
            r.link.startTimer (KeyboardLink::pollPeriodMs);
        pollingWasRunning = false;
    }
    void forgetKeyboard() override { r.link.reselectKeyboard(); }

    void connectionChanged() override { r.host->updateForConnection(); }
    void showUpdateView() override { r.host->showFirmwareUpdateView(); }
    void setStatus (const juce::String& text, StatusTone tone) override { r.host->setFirmwareStatus (text, tone); }
    void setProgress (double fraction) override { r.host->setFirmwareProgress (fraction); }
    void showWarning (bool shown) override { r.host->showFirmwareWarning (shown); }
    void runStateChanged() override { r.host->firmwareRunChanged(); }
    void clearPortLists() override { r.host->clearManualPortLists(); }
    void enableRescan() override { r.host->enableRescan(); }
    void transferFinished() override { r.host->transferFinished(); }
    void postMessage (const juce::String& text, bool warning) override { r.link.postMessage (text, warning); }
    juce::PropertySet* userSettings() override { return r.host->userSettings(); }

private:
    ProgrammingRouter& r;
    bool pollingWasRunning = false;
};

// The module run's view of the link and of the window behind it.
class ProgrammingRouter::ModuleView : public BluetoothProgrammerLink
{
public:
    // Forwards the same way as the firmware view, but passes the module request's argument through
    // and also gives the run the boot loader's version.
    explicit ModuleView (ProgrammingRouter& router) : r (router) {}

    int buildModuleRequest (uint8_t code, uint8_t argument) override { return r.link.buildRequest (code, argument); }
    void sendBuiltRequest (int countdownTicks) override { r.link.sendRequest (countdownTicks); }
    void sendAssembled (const uint8_t* bytes, int size, uint8_t requestCode, int countdownTicks) override
    {
        r.link.sendAssembledRequest (juce::MidiMessage::createSysExMessage (bytes, size), requestCode,
                                     countdownTicks);
    }
    uint8_t requestProductByte() const override { return r.search.product; }
    float bootLoaderVersion() const override { return r.search.ident.bootLoaderVersion; }
    bool keyboardConnected() const override { return r.search.keyboardConnected; }

    void keyboardUsable (bool usable) override { r.host->keyboardUsable (usable); }
    void keyboardClaimed() override { r.host->keyboardClaimed(); }
    void keyboardReleased() override { r.host->keyboardReleased(); }
    void setBluetoothStatus (const juce::String& text, StatusTone tone) override { r.host->setBluetoothStatus (text, tone); }
    void setBluetoothProgress (double fraction) override { r.host->setBluetoothProgress (fraction); }
    void showBluetoothWarning (bool shown) override { r.host->showBluetoothWarning (shown); }
    void bluetoothUpdateFinished (bool success, const juce::String& message) override
    {
        r.host->bluetoothUpdateFinished (success, message);
    }

private:
    ProgrammingRouter& r;
};

// ---------------------------------------------------------------------------------------------

ProgrammingRouter::ProgrammingRouter (KeyboardLink& l, KeyboardSearch& s, const TransferEngine& t,
                                      LinkHost* const& h)
    : link (l), search (s), transfers (t), host (h)
{
}

// Each run keeps a reference to its view, so the explicit resets destroy the runs while their
// views still exist, the firmware run first.
ProgrammingRouter::~ProgrammingRouter()
{
    // The runs go before the views they hold.
    firmware.reset();
    module.reset();
}

void ProgrammingRouter::setRuns (ProgrammingRuns factories) { runs = std::move (factories); }

// The view is made before the factory is called because the factory receives it. An empty factory,
// or one returning null, gets NoFirmwareRun, so the returned reference is always valid. Later
// calls return the same run, and calling setRuns afterwards does not replace a run that already
// exists.
FirmwareRun& ProgrammingRouter::firmwareRun()
{
    if (firmware == nullptr)
    {
        firmwareView = std::make_unique<FirmwareView> (*this);
        if (runs.firmware)
            firmware = runs.firmware (*firmwareView);
        if (firmware == nullptr)
            firmware = std::make_unique<NoFirmwareRun>();
    }
    return *firmware;
}

// Same lazy creation as firmwareRun: view first, then the factory's run or NoModuleRun.
ModuleRun& ProgrammingRouter::moduleRun()
{
    if (module == nullptr)
    {
        moduleView = std::make_unique<ModuleView> (*this);
        if (runs.module)
            module = runs.module (*moduleView);
        if (module == nullptr)
            module = std::make_unique<NoModuleRun>();
    }
    return *module;
}

// tick never creates a run, and the module run gets no tick here.
void ProgrammingRouter::tick()
{
    if (firmware != nullptr)
        firmware->tick();
}

// runWaited is read before firmwareRun() because that call may create the run. The firmware run
// hears every time-out, even when idle or just made here. Example: with no update running, the
// firmware run is told and false is returned. The module run gets the time-out only when its own
// update runs.
bool ProgrammingRouter::replyTimedOut()
{
    // A programming run that waited in vain ends with its own report.
    const bool runWaited = firmwareUpdateRunning();
    firmwareRun().replyTimedOut();
    if (runWaited)
        return true;
    if (moduleUpdateRunning())
    {
        moduleRun().replyTimedOut();
        return true;
    }
    return false;
}

// The firmware run hears every loss, but the module run only a loss with a reason. Either run is
// created here if it does not exist yet.
void ProgrammingRouter::keyboardLost (bool withReason)
{
    firmwareRun().keyboardLost (withReason);
    if (withReason)
        moduleRun().keyboardLost();
}

// The module check comes first, so with a module update running and a Bluetooth link the result is
// wrongSequence, not bluetoothConnected. Otherwise the run's start result is returned: 0 on
// success, unknownCommand when no firmware factory was given.
int ProgrammingRouter::startFirmwareProgramming (std::vector<uint8_t> checkedImage, const juce::String& serialNumber,
                                                 bool overBluetooth)
{
    // One update at a time, and never over Bluetooth: the keyboard must not be restarted while its
    // module is programmed, and it refuses programming over a wireless link.
    if (moduleUpdateRunning())
        return sysex::status::wrongSequence;
    if (overBluetooth)
        return sysex::status::bluetoothConnected;
    return firmwareRun().start (std::move (checkedImage), serialNumber);
}

} // namespace dorva

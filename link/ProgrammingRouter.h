#pragma once

#include "link/ProgrammingRun.h"

#include <memory>
#include <vector>

namespace dorva
{

class KeyboardSearch;
class LinkHost;
class KeyboardLink;
class TransferEngine;

// Routes what the link hears to the two programming runs (main firmware, Bluetooth module) and
// gives each run its view of the link (BootLoaderLink, BluetoothProgrammerLink). The runs come from
// the ProgrammingRuns factory and are made on first use; without one, the runs are never armed
// and refuse to start.
class ProgrammingRouter
{
public:
    ProgrammingRouter (KeyboardLink& link, KeyboardSearch& search, const TransferEngine& transfers,
                       LinkHost* const& host);
    ~ProgrammingRouter();

    void setRuns (ProgrammingRuns factories);

    FirmwareRun& firmwareRun();
    ModuleRun& moduleRun();
    bool firmwareUpdateRunning() const { return firmware != nullptr && firmware->firmwareUpdateRunning(); }
    bool moduleUpdateRunning() const { return module != nullptr && module->bluetoothUpdateRunning(); }

    // One polling tick (only for a run that exists).
    void tick();
    // A request waited in vain; true when a programming run took the time-out as its own.
    bool replyTimedOut();
    void keyboardLost (bool withReason);
    // One update at a time, and never over Bluetooth; 0 or a status code.
    int startFirmwareProgramming (std::vector<uint8_t> checkedImage, const juce::String& serialNumber,
                                  bool overBluetooth);

private:
    class FirmwareView;
    class ModuleView;

    KeyboardLink& link;
    KeyboardSearch& search;
    const TransferEngine& transfers;
    LinkHost* const& host;
    ProgrammingRuns runs;

    // Each view outlives its run, which keeps a reference to it.
    std::unique_ptr<FirmwareView> firmwareView;
    std::unique_ptr<FirmwareRun> firmware;
    std::unique_ptr<ModuleView> moduleView;
    std::unique_ptr<ModuleRun> module;
};

} // namespace dorva

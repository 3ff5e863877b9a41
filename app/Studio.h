#pragma once

#include "app/SettingsFile.h"
#include "platform/SystemInfo.h"
#include "link/KeyboardLink.h"
#include "panels/EditHistory.h"
#include "panels/PanelHost.h"
#include "presets/BackupStore.h"
#include "presets/PresetActions.h"
#include "presets/RestoreAfterUpdate.h"
#include "update/BluetoothUpdateWorkflow.h"
#include "update/OutsideLink.h"
#include "update/UpdateWorkflow.h"

#include <functional>
#include <memory>

namespace dorva
{

// What the Studio shows, implemented by the window (or a tool that prints instead). It hears every
// event of the keyboard link after the Studio has done its own bookkeeping for it (LinkHost), and
// what the Studio's own work has to show.
class StudioView : public LinkHost
{
public:
    // The views of the two update workflows; asked once, when the view is attached.
    virtual UpdateView& firmwareUpdateView() = 0;
    virtual BluetoothUpdateView& moduleUpdateView() = 0;
    // An update started or ended, or was refused: what may run now follows.
    virtual void updateGateChanged() {}
    // The name of the preset the keyboard holds now.
    virtual void showPresetName (const juce::String& /*name*/) {}
    // The edit history's next undo and redo steps ("" for none), and its confirmations.
    virtual void showUndoText (const juce::String& /*undo*/, const juce::String& /*redo*/) {}
    virtual void showStatus (const juce::String& /*text*/, bool /*failed*/) {}
    // The settings kept before an update are being loaded back, and how that ended.
    virtual void restoringBackup (const juce::File& /*backup*/) {}
    virtual void backupRestored (bool /*whole*/) {}
};

// The program without its window: the keyboard link and everything that keeps books about it -
// the settings file, backups, presets, both update workflows with their gate and the backup
// taken before a firmware update, the usage log, the edit history and the offer to restore the
// settings after an update. It is the link's host; the window, the link tool and the tests build
// one and drive it, and a view (StudioView) shows what it tells.
class Studio : public LinkHost, public PanelHost
{
public:
    // Where the Studio meets the outside world.
    struct Services
    {
        MidiPortLayer& ports;
        Notifier& notifier;
        SystemInfo& system;
        // None: the Studio makes its own link on `ports` with the programming runs of the update
        // layer, and is the program: it polls once started and asks the update server for the
        // product names of keyboards found in their boot loader. Tests pass a link of their own.
        KeyboardLink* link = nullptr;
        // The user settings file; none: the program's own (SettingsFile::defaultLocation).
        juce::File settingsFile = {};
        // Settings kept in this set instead of any file (tools); the file is then never touched.
        juce::PropertySet* settings = nullptr;
        // Where backups go; none: no backups are kept.
        juce::File backupFolder = {};
        // The usage log is sent to the update server after each full read.
        bool sendsUsageLog = true;
    };

    explicit Studio (Services services);
    ~Studio() override;

    // The view that shows what the Studio and its link tell; the update workflows are made for it
    // here. Null detaches it (the window goes): the workflows stop and go with it.
    void attachView (StudioView* view);
    // The link starts polling, when the Studio owns it (the program; tools and tests drive theirs).
    void start();
    bool ownsLink() const { return ownedLink != nullptr; }
    // The ports must be chosen by hand on this system (their names cannot be trusted).
    bool manualPortSelection() const { return manualPorts; }
    SystemInfo& systemInfo() { return services.system; }

    // PanelHost: what the program does for a panel. The window adds what is about tabs.
    KeyboardLink* link() const override { return controller; }
    Notifier& notifier() override { return services.notifier; }
    MidiPortLayer& systemPorts() override { return services.ports; }
    int currentTabIndex() const override { return 0; } // no tabs here
    juce::String serverBaseUrl() const override { return UpdateServerAddress::baseUrl(); }
    void writeRegisters (const std::vector<uint8_t>& indices, const juce::String& action,
                         std::function<void (int status, int confirmed)> done) override;
    void userWriteEnded (const juce::String& action, const std::vector<uint8_t>& indices, int status,
                         int confirmed) override;
    void startFirmwareCheck() override { checkNewFirmware(); }
    void presetButtonClicked (bool save) override;
    void startBluetoothFirmwareCheck() override { checkNewBluetoothFirmware(); }
    void restoreBackupClicked() override;
    void backUpSettings (const juce::String& reason, std::function<void (bool)> then) override;
    bool backupsKept() const override { return backups.enabled(); }
    bool updateInProgress() const override;
    bool refuseDuringUpdate() override;
    void openOutsideLink (const juce::String& address) override { outsideLinks.open (address); }

    // The device panel's and the Bluetooth panel's "Check new firmware": true when the check started.
    bool checkNewFirmware();
    bool checkNewBluetoothFirmware();
    // The firmware update and the Bluetooth module's update (null while no view is attached).
    FirmwareUpdateWorkflow* firmwareUpdate() { return updateWorkflow.get(); }
    BluetoothUpdateWorkflow* bluetoothUpdate() { return moduleWorkflow.get(); }
    UsageLog& usageLog() { return log; }
    void sendUsageLog();

    // Undo and redo of the user's changes to the keyboard; false when nothing was done (the view's
    // status line says why when a step is there but waits).
    EditHistory& editHistory() { return *history; }
    bool undo();
    bool redo();

    // Settings, backups and presets.
    juce::PropertySet* userSettings() override
    {
        if (settingsOverride != nullptr)
            return settingsOverride;
        return services.settings != nullptr ? services.settings : (juce::PropertySet*) settingsFile.get();
    }
    // The settings file itself (what it found at start, where it is); null when the settings are
    // kept in a set of the caller's.
    const SettingsFile* settingsStore() const { return settingsFile.get(); }
    // Tests keep the settings in a set of their own instead of the user's file.
    void setUserSettings (juce::PropertySet* settings) { settingsOverride = settings; }
    BackupStore& backupStore() { return backups; }
    void setBackupFolder (const juce::File& folder) { backups.setFolder (folder); }
    PresetActions& presetActions() { return *presets; }
    // The preset file choosers; the system's unless replaced (tests answer with files of their own).
    void setPresetChooser (PresetChooser& chooser) { presets->setChooser (chooser); }
    const RestoreAfterUpdate& restoreAfterUpdate() const { return restoreOffer; }
    OutsideLinkOpener& outsideLinkOpener() { return outsideLinks; }

    // Looks up the product name the update server knows for a serial number and hands it to
    // `done` on the message thread (empty when there is none). Unset: no name is known.
    std::function<void (const juce::String& serial, std::function<void (const juce::String&)> done)> productNameLookup;

    // LinkHost: the Studio's bookkeeping, then the view.
    void updateForConnection() override;
    void modelChanged() override;
    void fullReadFinished() override;
    void factoryResetSucceeded() override;
    void keyboardIdentified() override;
    void transferProgress (double fraction) override { if (view != nullptr) view->transferProgress (fraction); }
    void transferFinished() override { if (view != nullptr) view->transferFinished(); }
    void keyboardUsable (bool usable) override { if (view != nullptr) view->keyboardUsable (usable); }
    void keyboardClaimed() override { if (view != nullptr) view->keyboardClaimed(); }
    void keyboardReleased() override { if (view != nullptr) view->keyboardReleased(); }
    void factoryResetStarted() override { if (view != nullptr) view->factoryResetStarted(); }
    void assignmentsResetFinished (int status) override { if (view != nullptr) view->assignmentsResetFinished (status); }
    void bootLoaderIdentified() override { if (view != nullptr) view->bootLoaderIdentified(); }
    void showFirmwareUpdateView() override { if (view != nullptr) view->showFirmwareUpdateView(); }
    void setFirmwareStatus (const juce::String& text, StatusTone tone) override
    {
        if (view != nullptr)
            view->setFirmwareStatus (text, tone);
    }
    void setFirmwareProgress (double fraction) override { if (view != nullptr) view->setFirmwareProgress (fraction); }
    void showFirmwareWarning (bool shown) override { if (view != nullptr) view->showFirmwareWarning (shown); }
    void firmwareRunChanged() override { if (view != nullptr) view->firmwareRunChanged(); }
    void setBluetoothStatus (const juce::String& text, StatusTone tone) override
    {
        if (view != nullptr)
            view->setBluetoothStatus (text, tone);
    }
    void setBluetoothProgress (double fraction) override { if (view != nullptr) view->setBluetoothProgress (fraction); }
    void showBluetoothWarning (bool shown) override { if (view != nullptr) view->showBluetoothWarning (shown); }
    void bluetoothUpdateFinished (bool success, const juce::String& message) override
    {
        if (view != nullptr)
            view->bluetoothUpdateFinished (success, message);
    }
    void clearManualPortLists() override { if (view != nullptr) view->clearManualPortLists(); }
    void enableRescan() override { if (view != nullptr) view->enableRescan(); }
    void fillKeyboardList (int count, const juce::StringArray& portNames) override
    {
        if (view != nullptr)
            view->fillKeyboardList (count, portNames);
    }
    int selectedKeyboard() override { return view != nullptr ? view->selectedKeyboard() : 0; }
    bool manualListsEmpty() override { return view == nullptr || view->manualListsEmpty(); }
    void setManualPortLists (const juce::StringArray& inputs, const juce::StringArray& outputs) override
    {
        if (view != nullptr)
            view->setManualPortLists (inputs, outputs);
    }
    int manualInputIndex() override { return view != nullptr ? view->manualInputIndex() : -1; }
    int manualOutputIndex() override { return view != nullptr ? view->manualOutputIndex() : -1; }
    bool liveMonitorShown() override { return view != nullptr && view->liveMonitorShown(); }
    void showLiveLevel (int controlIndex, int percent) override
    {
        if (view != nullptr)
            view->showLiveLevel (controlIndex, percent);
    }
    void bluetoothModuleInfo (const bluetooth::ModuleInfo& info) override
    {
        if (view != nullptr)
            view->bluetoothModuleInfo (info);
    }
    void bluetoothConnectionState (const bluetooth::ConnectionState& state) override
    {
        if (view != nullptr)
            view->bluetoothConnectionState (state);
    }
    void bluetoothStatusByte (uint8_t status) override { if (view != nullptr) view->bluetoothStatusByte (status); }

private:
    void loadSettings();
    void gateChanged()
    {
        if (view != nullptr)
            view->updateGateChanged();
    }
    // The status line says why undo or redo did nothing for a step that is there.
    void tellWhyUndoWaits (const juce::String& stepText);
    // The offer to load the settings kept before an update, once the updated keyboard was read.
    void offerRestore();

    Services services;
    std::unique_ptr<KeyboardLink> ownedLink;
    KeyboardLink* controller = nullptr;
    StudioView* view = nullptr;
    bool manualPorts = false;
    std::unique_ptr<SettingsFile> settingsFile;
    juce::PropertySet* settingsOverride = nullptr;
    RestoreAfterUpdate restoreOffer;
    BackupStore backups;
    NativePresetChooser nativeChooser;
    std::unique_ptr<PresetActions> presets;
    std::unique_ptr<FirmwareUpdateWorkflow> updateWorkflow;
    std::unique_ptr<BluetoothUpdateWorkflow> moduleWorkflow;
    UsageLog log { services.notifier };
    ProductNameLookup nameLookup;
    OutsideLinkOpener outsideLinks { services.notifier };
    std::unique_ptr<EditHistory> history;
    juce::String editedKeyboard; // model and serial of the keyboard the assignment edits belong to
    bool unsavedEditsLost = false; // that keyboard went away with edits not saved to it
    // Answers to questions that outlive the Studio find it gone.
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Studio)
};

} // namespace dorva

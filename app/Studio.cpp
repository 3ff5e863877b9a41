#include "app/Studio.h"

#include "presets/PresetFile.h"
#include "update/ProgrammingRuns.h"

namespace dorva
{

namespace
{
const juce::String settingsTitle ("Dorva Studio settings");
}

Studio::Studio (Services s) : services (s), backups (s.backupFolder)
{
    if (services.link == nullptr)
    {
        ownedLink = std::make_unique<KeyboardLink> (services.ports, services.notifier);
        ownedLink->setProgrammingRuns (updateProgrammingRuns());
    }
    controller = ownedLink != nullptr ? ownedLink.get() : services.link;
    manualPorts = needsManualPortSelection (services.system.operatingSystemName());
    loadSettings();

    controller->setHost (this);
    controller->setManualPortMode (manualPorts);
    history = std::make_unique<EditHistory> (controller);
    history->onChange = [this]
    {
        if (view != nullptr)
            view->showUndoText (history->undoText(), history->redoText());
    };
    history->onStatus = [this] (const juce::String& text, bool failed)
    {
        if (view != nullptr)
            view->showStatus (text, failed);
    };
    presets = std::make_unique<PresetActions> (*this, nativeChooser, backups, [this] (const juce::String& name)
                                               {
                                                   if (view != nullptr)
                                                       view->showPresetName (name);
                                               });
    if (ownsLink())
        productNameLookup = [this] (const juce::String& serial, std::function<void (const juce::String&)> done)
        {
            nameLookup.lookUp (serial, [done] (juce::String name)
                               { done (name == updaterequests::unknownProductName ? juce::String() : name); });
        };
}

Studio::~Studio()
{
    // Settings are written, then the link closes its ports; nothing is sent to the keyboard.
    attachView (nullptr);
    // Written now if anything is not yet (the file always exists after a run); a failure no box
    // told about goes to the standard error, since the program is closing.
    if (settingsFile != nullptr)
        settingsFile->onSaveFailed = nullptr;
    settingsFile.reset();
    controller->setHost (nullptr);
    controller->forgetCompletions();
    presets.reset();
    history.reset();
    ownedLink.reset();
}

void Studio::loadSettings()
{
    if (services.settings != nullptr)
        return;
    // The settings are read before anything uses them. A file that cannot be used is moved aside
    // and told about in one box; the pending restore after an update has a file of its own beside it.
    const auto settingsPath = services.settingsFile != juce::File() ? services.settingsFile
                                                                    : SettingsFile::defaultLocation ("DorvaStudio");
    settingsFile = std::make_unique<SettingsFile> (settingsPath, SettingsFile::sideFileOf (settingsPath),
                                                   RestoreAfterUpdate::storedKeys());
    const auto settingsProblem = settingsFile->load();
    if (settingsProblem.isNotEmpty())
        services.notifier.show (settingsTitle, settingsProblem, Notifier::Icon::Warning);
    settingsFile->onSaveFailed = [this] (const juce::String& message)
    { services.notifier.show (settingsTitle, message, Notifier::Icon::Warning); };
    // The settings file may name another update server; the command line outranks it.
    if (settingsFile->containsKey (UpdateServerAddress::settingsKey))
    {
        const auto address = settingsFile->getValue (UpdateServerAddress::settingsKey);
        // A box shows the start of an address that long; the whole text would only take its time to lay out.
        const auto shown = address.length() > 200 ? address.substring (0, 200) + "..." : address;
        if (! UpdateServerAddress::set (address, UpdateServerAddress::Source::settingsFile))
            services.notifier.show ("Dorva Studio",
                                    "The update server address in the settings file is not used:\n" + shown + "\n\n"
                                        + UpdateServerAddress::refusalReason (address)
                                        + "\n\nThe built-in update server is used instead.",
                                    Notifier::Icon::Warning);
    }
}

void Studio::attachView (StudioView* newView)
{
    // The workflows stop their downloads before the view they show on goes.
    updateWorkflow.reset();
    moduleWorkflow.reset();
    view = newView;
    if (view == nullptr)
        return;

    updateWorkflow = std::make_unique<FirmwareUpdateWorkflow> (*controller, services.system, view->firmwareUpdateView());
    moduleWorkflow = std::make_unique<BluetoothUpdateWorkflow> (*controller, services.system, view->moduleUpdateView(),
                                                                services.notifier);
    // The keyboard's settings are kept before its firmware is replaced (a keyboard already in its
    // boot loader has none to read), from registers all read from it; the backup is offered back
    // once the updated keyboard has been reset and read.
    updateWorkflow->backUpSettingsBeforeUpdate = [this] (std::function<void (bool)> proceed)
    {
        if (! controller->isKeyboardConnected() || ! backups.enabled())
            return proceed (true);
        const auto serial = controller->identity().serialNumber;
        backups.backUpOrAsk (*controller, "firmware-update", services.notifier, "Firmware update", "Update",
                             "They will return to factory values.",
                             [this, serial, proceed] (BackupStore::Result backup, bool carryOn)
                             {
                                 RestoreAfterUpdate::remember (userSettings(), serial, backup.file);
                                 proceed (carryOn);
                             });
    };
    updateWorkflow->handOver = [this] (std::vector<uint8_t> image, const juce::String& serial)
    { return controller->startFirmwareProgramming (std::move (image), serial); };
}

void Studio::start()
{
    if (ownedLink == nullptr)
        return;
    services.ports.inputNames(); // learns at once whether there is a MIDI system at all
    controller->startPolling();
}

// ---------------------------------------------------------------------------------------------
// The link's events

void Studio::updateForConnection()
{
    const bool normal = controller->isKeyboardConnected();
    const bool boot = controller->isBootLoaderConnected();

    if (! normal && controller->assignmentModel().anyUnsaved())
        unsavedEditsLost = true; // told when the next keyboard is identified

    if (! normal)
        history->clear();
    if (! normal && ! boot)
    {
        // A new connection sends its own usage log; an update not yet handed over stops.
        log.connectionLost();
        if (updateWorkflow != nullptr)
            updateWorkflow->keyboardGone();
        if (moduleWorkflow != nullptr)
            moduleWorkflow->keyboardGone();
    }
    if (view != nullptr)
        view->updateForConnection();
}

void Studio::modelChanged()
{
    restoreOffer.keyboardIdentified (userSettings(), controller->identity().serialNumber);
    editedKeyboard = controller->modelName() + " (" + controller->identity().serialNumber + ")";
    unsavedEditsLost = false;
    if (view != nullptr)
        view->modelChanged();
}

void Studio::fullReadFinished()
{
    history->keyboardRead();
    if (view != nullptr)
        view->fullReadFinished();
    sendUsageLog();
    offerRestore();
}

void Studio::offerRestore()
{
    const auto serial = controller->identity().serialNumber;
    // The offer lasts until the backup is loaded whole; a load that failed has told why. Another
    // keyboard plugged in while the question was open is not given this one's backup.
    auto load = [this, serial, alive = std::weak_ptr<bool> (aliveToken)] (const juce::File& backup,
                                                                         std::function<void (bool)> done)
    {
        if (alive.expired())
            return done (false);
        if (controller->isKeyboardConnected() && controller->identity().serialNumber != serial)
        {
            services.notifier.show (RestoreAfterUpdate::title,
                                    "The keyboard that was updated is no longer the one connected, so "
                                    "its settings were not loaded. They will be offered again when it "
                                    "is back.",
                                    Notifier::Icon::Info);
            return done (false);
        }
        if (view != nullptr)
            view->restoringBackup (backup);
        presets->loadFrom (backup, [this, done] (int code)
                           {
                               const bool whole = code == preset::code::done;
                               if (view != nullptr)
                                   view->backupRestored (whole);
                               done (whole);
                           });
    };
    restoreOffer.fullReadFinished (serial, services.notifier, RestoreAfterUpdate::Load (load));
}

void Studio::factoryResetSucceeded()
{
    history->clear();
    if (view != nullptr)
        view->factoryResetSucceeded();
}

void Studio::keyboardIdentified()
{
    history->clear(); // the steps belong to the keyboard that was there
    // Edits still unsaved here belong to a keyboard that went away or was replaced without the
    // question (the link re-reads the assignments of the keyboard it identifies now).
    if (! controller->identity().fromBootLoader && editedKeyboard.isNotEmpty()
        && (unsavedEditsLost || controller->assignmentModel().anyUnsaved()))
    {
        const auto& id = controller->identity();
        const bool same = editedKeyboard == controller->modelName() + " (" + id.serialNumber + ")";
        services.notifier.show (
            "Dorva Info",
            "The assignment changes not yet saved to " + editedKeyboard
                + (same ? " were dropped when it reconnected; its assignments are read again."
                        : " were dropped: they belong to that keyboard, which is no longer connected."),
            Notifier::Icon::Info);
    }
    if (view != nullptr)
        view->keyboardIdentified();
}

// ---------------------------------------------------------------------------------------------
// Edits and their history

void Studio::writeRegisters (const std::vector<uint8_t>& indices, const juce::String& action,
                             std::function<void (int, int)> done)
{
    history->write (indices, action, std::move (done));
}

void Studio::userWriteEnded (const juce::String& action, const std::vector<uint8_t>& indices, int result,
                             int confirmed)
{
    history->writeEnded (action, indices, result, confirmed);
}

void Studio::tellWhyUndoWaits (const juce::String& stepText)
{
    if (stepText.isEmpty() || view == nullptr)
        return;
    if (history->isWaiting())
        view->showStatus ("Waiting for the keyboard to confirm the last change", false);
    else if (history->linkBusy())
        view->showStatus ("Waiting for the keyboard to finish reading or writing", false);
}

bool Studio::undo()
{
    if (updateInProgress())
        return false;
    if (history->undo())
        return true;
    tellWhyUndoWaits (history->undoText());
    return false;
}

bool Studio::redo()
{
    if (updateInProgress())
        return false;
    if (history->redo())
        return true;
    tellWhyUndoWaits (history->redoText());
    return false;
}

// ---------------------------------------------------------------------------------------------
// Updates, one at a time

bool Studio::checkNewFirmware()
{
    const bool started = updateWorkflow != nullptr && ! refuseDuringUpdate() && updateWorkflow->checkNewFirmware();
    gateChanged();
    return started;
}

bool Studio::checkNewBluetoothFirmware()
{
    const bool started = moduleWorkflow != nullptr && ! refuseDuringUpdate()
                         && moduleWorkflow->checkNewBluetoothFirmware();
    gateChanged();
    return started;
}

bool Studio::updateInProgress() const
{
    return (updateWorkflow != nullptr && updateWorkflow->isActive())
           || (moduleWorkflow != nullptr && moduleWorkflow->isActive());
}

bool Studio::refuseDuringUpdate()
{
    if (! updateInProgress())
        return false;
    const bool module = moduleWorkflow != nullptr && moduleWorkflow->isActive();
    services.notifier.show (module ? "Bluetooth firmware update" : "Firmware update",
                            juce::String (module ? "A Bluetooth firmware update" : "A firmware update")
                                + " is in progress.\n\nPlease wait until it has finished.",
                            Notifier::Icon::Info);
    return true;
}

void Studio::sendUsageLog()
{
    if (! services.sendsUsageLog || updateWorkflow == nullptr)
        return;
    log.send (updateWorkflow->requestContext(), controller->isKeyboardConnected() || controller->isBootLoaderConnected());
}

// ---------------------------------------------------------------------------------------------
// Presets and backups

void Studio::presetButtonClicked (bool save)
{
    if (refuseDuringUpdate())
        return;
    if (save)
        presets->savePreset();
    else
        presets->loadPreset();
}

void Studio::restoreBackupClicked()
{
    if (! refuseDuringUpdate())
        presets->restoreBackup();
}

void Studio::backUpSettings (const juce::String& reason, std::function<void (bool)> then)
{
    if (! backups.enabled() || ! controller->isKeyboardConnected())
        return then (true);
    // Without a backup (registers the keyboard did not send, a folder that cannot be written) the
    // user is asked every time.
    backups.backUpOrAsk (*controller, reason, services.notifier, "Backup error", reason == "reset" ? "Reset" : "Go on",
                         reason == "reset" ? "They will return to factory values." : "They will be overwritten.",
                         [then] (BackupStore::Result, bool proceed) { then (proceed); });
}

} // namespace dorva

// What the window shows of the two updates: the device panel for the firmware, the Bluetooth panel
// for the module, and the gate that keeps one update at a time.

#include "app/UpdateViews.h"

namespace dorva
{

UpdateView& MainContent::firmwareUpdateView() { return *updateView; }

BluetoothUpdateView& MainContent::moduleUpdateView() { return *moduleView; }

void MainContent::bluetoothModuleInfo (const bluetooth::ModuleInfo& info)
{
    if (auto* bt = bluetoothPanel())
        bt->setModuleInfo (info);
}

void MainContent::bluetoothConnectionState (const bluetooth::ConnectionState& state)
{
    if (auto* bt = bluetoothPanel())
        bt->setConnectionState (state);
}

void MainContent::bluetoothStatusByte (uint8_t status)
{
    if (auto* bt = bluetoothPanel())
        bt->setStatusByte (status);
}

void MainContent::applyUpdateGate()
{
    // The device panel's actions, the Bluetooth panel's check and the panels' "Read all" follow
    // whether an update runs; a transfer in progress keeps the panels off until it ends.
    if (auto* device = devicePanel())
        device->updateControlsEnabled();
    if (auto* bt = bluetoothPanel())
        bt->refreshUpdateControls();
    if (updateInProgress())
    {
        for (ConfigPanel* p : { (ConfigPanel*) sensitivityPanel(), (ConfigPanel*) timingsPanel(),
                                (ConfigPanel*) assignmentsPanel(), (ConfigPanel*) velocityCurvesPanel(),
                                (ConfigPanel*) miscPanel() })
            if (p != nullptr)
                p->setPanelEnabled (false);
    }
    else if (progressBar == nullptr || ! progressBar->isVisible())
    {
        setPanelsEnabled (true);
    }
}

void MainContent::setBluetoothStatus (const juce::String& text, StatusTone tone)
{
    if (auto* bt = bluetoothPanel())
        bt->setBluetoothStatusText (text, statusToneColour (tone));
}

void MainContent::setBluetoothProgress (double fraction)
{
    if (auto* bt = bluetoothPanel())
        bt->setBluetoothProgress (fraction);
}

void MainContent::showBluetoothWarning (bool shown)
{
    if (auto* bt = bluetoothPanel())
        bt->showBluetoothWarning (shown);
}

void MainContent::bluetoothUpdateFinished (bool success, const juce::String& message)
{
    auto* bt = bluetoothPanel();
    if (bt != nullptr)
    {
        // The run is over: its progress bar and warning go before the box shows; the status line
        // stays until the box is closed.
        bt->hideProgressBar();
        bt->showBluetoothWarning (false);
        if (success)
            bt->moduleInfoOutdated(); // the next poll reads the module's new version
        bt->refreshUpdateControls();
    }
    juce::Component::SafePointer<BluetoothPanel> panel (bt);
    notifier().showThen ("Dorva Info", message, Notifier::Icon::Info, [panel]
    {
        if (auto* p = panel.getComponent())
        {
            p->hideBluetoothUpdateView();
            p->refreshUpdateControls();
        }
    });
    applyUpdateGate();
}

void MainContent::showFirmwareUpdateView()
{
    if (auto* device = devicePanel())
    {
        device->disableControls();
        device->showUpdateProgress();
    }
}

void MainContent::setFirmwareStatus (const juce::String& text, StatusTone tone)
{
    if (auto* device = devicePanel())
        device->setStatusText (text, statusToneColour (tone));
}

void MainContent::setFirmwareProgress (double fraction)
{
    if (auto* device = devicePanel())
        device->updateProgress = juce::jlimit (0.0, 1.0, fraction);
}

void MainContent::showFirmwareWarning (bool shown)
{
    if (auto* device = devicePanel())
        device->showWarningLabel (shown);
}

void MainContent::firmwareRunChanged() { applyUpdateGate(); }

void MainContent::clearManualPortLists()
{
    if (auto* device = devicePanel())
        device->clearPortLists();
}

void MainContent::enableRescan()
{
    if (auto* device = devicePanel())
        device->enableRescanButton();
}

void MainContent::bootLoaderIdentified()
{
    // A boot loader with no run armed: an interrupted update. Old boot loaders go straight to
    // the update check; newer ones do not name their model, so the user picks it first.
    if (controller == nullptr || deviceSelection == nullptr)
        return;
    if (controller->identity().bootLoaderVersion < version::bl15)
    {
        if (auto* device = devicePanel())
            device->runCheckFirmwareAction();
        return;
    }
    auto open = [safe = juce::Component::SafePointer<MainContent> (this)] (const juce::String& name)
    {
        if (safe == nullptr || safe->deviceSelection == nullptr)
            return;
        safe->deviceSelection->setProductName (name.isNotEmpty() ? name : juce::String ("unknwon"));
        safe->deviceSelection->postCommandMessage (KeyboardChoiceDialog::openCommand);
    };
    if (program.productNameLookup)
        program.productNameLookup (controller->identity().serialNumber, open);
    else
        open ({});
}

} // namespace dorva

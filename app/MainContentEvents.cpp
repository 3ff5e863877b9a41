// What the window shows of the keyboard link's events, after the Studio kept its books about
// them: the panels follow the connection, the model, the reads and the transfers.

#include "app/MainContent.h"
#include "app/StatusToneColours.h"

namespace dorva
{

// In normal mode the keyboard is connected, in boot mode only its boot loader is; with no link the
// connection kind is taken as 1, the same default setPanelsEnabled and enablePanelsAfterTransfer
// pass to the Bluetooth panel.
void MainContent::updateForConnection()
{
    const bool normal = controller != nullptr && controller->isKeyboardConnected();
    const bool boot = controller != nullptr && controller->isBootLoaderConnected();
    const int kind = controller != nullptr ? controller->identity().connectionKind : 1;

    if (auto* device = devicePanel())
    {
        if (normal || boot)
        {
            // Either mode counts as connected for the device panel, but only normal mode hides the
            // update progress, so while the boot loader is connected the progress is left as it
            // is.
            device->showConnectedKeyboard();
            if (normal)
                device->hideUpdateProgress();
        }
        else
        {
            device->showNotConnected();
            device->hideUpdateProgress();
        }
        // Runs in every case, after the panel switched between its connected and not-connected
        // views.
        device->updateControlsEnabled();
    }

    // The five settings panels work only with a keyboard in normal mode, so a boot loader or no
    // connection disables them; tabs whose panel is not built yet give null and are skipped.
    for (ConfigPanel* p : { (ConfigPanel*) timingsPanel(), (ConfigPanel*) sensitivityPanel(),
                            (ConfigPanel*) assignmentsPanel(), (ConfigPanel*) velocityCurvesPanel(),
                            (ConfigPanel*) miscPanel() })
        if (p != nullptr)
            p->setPanelEnabled (normal);
    if (auto* bt = bluetoothPanel())
    {
        // The Bluetooth panel is told of every change; on top of that, when the keyboard is gone
        // it also clears what it knew of it.
        bt->updateEnabledState (normal, kind);
        if (! normal)
            bt->keyboardGone();
        bt->showForConnectionKind();
        // A Sky keyboard that arrives while its tab is open is polled at once.
        if (normal && kind != 0 && getCurrentTabIndex() == bluetoothTab)
            bt->tabShown();
    }
    // Only a lost keyboard is passed on to the sensitivity panel; a connection arriving leaves it
    // alone.
    if (auto* sensitivity = sensitivityPanel(); sensitivity != nullptr && ! normal)
        sensitivity->keyboardLost();

    // The tabs are laid out again after every connection change.
    layOutTabs();
}

// Each built panel adapts to the new model; panels built later are not reached here.
void MainContent::modelChanged()
{
    // Panels take up the new model here as they gain controls.
    if (auto* timings = timingsPanel())
        timings->configureForKeyboard();
    if (auto* misc = miscPanel())
        misc->configureForKeyboard();
    if (auto* assignments = assignmentsPanel())
        assignments->keyboardIdentified();
    if (auto* sensitivity = sensitivityPanel())
        sensitivity->configureForKeyboard();
    if (auto* curves = velocityCurvesPanel())
        curves->adaptToKeyboard();
}

void MainContent::fullReadFinished()
{
    // The assignments panel refreshes first; then the curves panel shows the curve the assignment
    // model inferred.
    if (auto* assignments = assignmentsPanel())
        assignments->fullReadFinished();
    if (auto* curves = velocityCurvesPanel())
        curves->fullReadFinished();
}

void MainContent::factoryResetSucceeded()
{
    // The keyboard no longer holds the preset last saved or loaded.
    if (auto* device = devicePanel())
        device->setPresetFileName ("No preset file");
    if (auto* assignments = assignmentsPanel())
        assignments->factoryResetDone();
    if (auto* sensitivity = sensitivityPanel())
        sensitivity->resetSelection();
    if (auto* curves = velocityCurvesPanel())
        curves->setPanelDefaults();
}

// The help tab sits at index 7, so it exists only when the tab bar holds at least eight tabs; it
// is invalidated because the help page's address depends on the keyboard the link holds.
void MainContent::keyboardIdentified()
{
    if (tabs->getNumTabs() >= 8)
        if (auto* help = helpPanel())
            help->invalidate();
}

void MainContent::syncCurveSelection()
{
    if (auto* curves = velocityCurvesPanel())
        curves->syncSelectionFromAssignments();
}

// Redraws the global options, the selected control when there is one (a negative index means
// none), and the markers of every control.
void MainContent::assignmentsChanged()
{
    if (auto* assignments = assignmentsPanel())
    {
        assignments->showGlobalOptions();
        if (assignments->selectedControl() >= 0)
            assignments->showSelectedControl (assignments->selectedControl());
        assignments->refreshMarkers (AssignmentsPanel::allControls);
    }
}

void MainContent::assignmentsResetFinished (int status)
{
    if (auto* assignments = assignmentsPanel())
        assignments->assignmentsResetFinished (status);
}

// True only while the sensitivity tab is open and its panel is built, so live levels are shown
// only where they can be seen.
bool MainContent::liveMonitorShown() { return getCurrentTabIndex() == sensitivityTab && sensitivityPanel() != nullptr; }

void MainContent::showLiveLevel (int controlIndex, int percent)
{
    if (auto* sensitivity = sensitivityPanel())
        sensitivity->graphics().showLiveLevel (controlIndex, percent);
}

void MainContent::setPanelsEnabled (bool enabled)
{
    // Panels come back only for a keyboard that is still there, and not while an update runs
    // (their "Read all" would talk to a keyboard being updated).
    const bool normal = controller != nullptr && controller->isKeyboardConnected();
    // E.g. enabled true with a connected keyboard but an update running gives off; enabled false
    // always gives off.
    const bool on = enabled && normal && ! updateInProgress();
    for (ConfigPanel* p : { (ConfigPanel*) sensitivityPanel(), (ConfigPanel*) timingsPanel(),
                            (ConfigPanel*) assignmentsPanel(), (ConfigPanel*) velocityCurvesPanel(),
                            (ConfigPanel*) miscPanel() })
        if (p != nullptr)
            p->setPanelEnabled (on);
    // Enabling does not just switch the Bluetooth panel on: it re-derives its state from the
    // connection and its kind, while disabling always switches it off.
    if (auto* bt = bluetoothPanel())
    {
        if (enabled)
            bt->updateEnabledState (normal, controller != nullptr ? controller->identity().connectionKind : 1);
        else
            bt->setPanelEnabled (false);
    }
}

// Pairs with enablePanelsAfterTransfer: the device panel's controls and the Bluetooth panel go off
// while the keyboard is claimed.
void MainContent::disablePanelsForTransfer()
{
    if (auto* device = devicePanel())
        device->disableControls();
    if (auto* bt = bluetoothPanel())
        bt->setPanelEnabled (false);
}

// The device panel re-derives which controls to enable, and the Bluetooth panel follows the
// connection as updateForConnection does.
void MainContent::enablePanelsAfterTransfer()
{
    if (auto* device = devicePanel())
        device->updateControlsEnabled();
    if (auto* bt = bluetoothPanel())
        bt->updateEnabledState (controller != nullptr && controller->isKeyboardConnected(),
                                controller != nullptr ? controller->identity().connectionKind : 1);
}

void MainContent::factoryResetStarted()
{
    if (auto* device = devicePanel())
        device->setStatusText ("Reseting to factory defaults ...", statusToneColour (StatusTone::plain));
}

void MainContent::fillKeyboardList (int count, const juce::StringArray& portNames)
{
    if (auto* device = devicePanel())
        device->fillKeyboardList (count, portNames);
}

// Without a device panel the first keyboard (0) is reported.
int MainContent::selectedKeyboard()
{
    auto* device = devicePanel();
    return device != nullptr ? device->getSelectedKeyboardIndex() : 0;
}

// A device panel that is not built yet counts as having empty lists, as does one missing either
// the input or the output names.
bool MainContent::manualListsEmpty()
{
    auto* device = devicePanel();
    return device == nullptr || device->getMidiInputNames().isEmpty() || device->getMidiOutputNames().isEmpty();
}

void MainContent::setManualPortLists (const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    if (auto* device = devicePanel())
    {
        device->setMidiInputList (inputs);
        device->setMidiOutputList (outputs);
    }
}

// -1 when there is no device panel to choose from, for both the input and the output.
int MainContent::manualInputIndex()
{
    auto* device = devicePanel();
    return device != nullptr ? device->getSelectedMidiInputIndex() : -1;
}

int MainContent::manualOutputIndex()
{
    auto* device = devicePanel();
    return device != nullptr ? device->getSelectedMidiOutputIndex() : -1;
}

// 0 until the device panel is built.
int MainContent::attachedKeyboardCount() const
{
    auto* device = devicePanel();
    return device != nullptr ? device->getKeyboardListSize() : 0;
}

} // namespace dorva

#include "app/MainContent.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
const juce::Colour tabColour (0xFFE5E5E5);
const juce::String settingsTitle ("Dorva Studio settings");
}

juce::String MainContent::updateServerBaseUrl() { return UpdateServerAddress::baseUrl(); }

// ---------------------------------------------------------------------------------------------
// Tab slots

void MainContent::PanelSlot::setPanel (std::unique_ptr<juce::Component> p, bool fillsSlot)
{
    content = std::move (p);
    fills = fillsSlot;
    addAndMakeVisible (*content);
    resized();
}

void MainContent::PanelSlot::setDesignSize (juce::Rectangle<int> size)
{
    designSize = size;
    resized();
}

juce::Rectangle<int> MainContent::PanelSlot::panelArea() const
{
    if (fills || designSize.isEmpty())
        return getLocalBounds();
    return getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth(), designSize.getWidth()),
                                                   juce::jmin (getHeight(), designSize.getHeight()));
}

void MainContent::PanelSlot::resized()
{
    if (content != nullptr)
        content->setBounds (panelArea());
    repaint();
}

void MainContent::PanelSlot::paint (juce::Graphics& g)
{
    // Only a slot bigger than its panel shows: the background continues the panel's own, which
    // draws the same picture over the slot's whole area (see panelBackgroundArea).
    if (content != nullptr && content->getBounds() != getLocalBounds())
        drawPanelBackground (g, getLocalBounds());
}


// The firmware update's view: the device panel's status line and progress, and the message boxes.
class MainContent::DeviceUpdateView : public UpdateView
{
public:
    explicit DeviceUpdateView (MainContent& o) : owner (o) {}

    void setStatusText (const juce::String& text, juce::Colour colour) override
    {
        if (auto* d = owner.dorvaPanel())
            d->setStatusText (text, colour);
    }
    void showUpdateProgress() override
    {
        if (auto* d = owner.dorvaPanel())
            d->showUpdateProgress();
    }
    void hideUpdateProgress() override
    {
        if (auto* d = owner.dorvaPanel())
            d->hideUpdateProgress();
    }
    void hideProgressBar() override
    {
        if (auto* d = owner.dorvaPanel())
            d->progressBarComponent().setVisible (false);
    }
    void setUpdateProgress (double fraction) override
    {
        if (auto* d = owner.dorvaPanel())
            d->updateProgress = fraction;
    }
    void updateControlsEnabled() override { owner.applyUpdateGate(); }
    void askToUpdate (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        owner.services.notifier.ask (title, message, std::move (answer));
    }
    void tell (const juce::String& title, const juce::String& text, Notifier::Icon icon) override
    {
        owner.services.notifier.show (title, text, icon);
    }
    void showCancel (bool shown) override
    {
        if (auto* d = owner.dorvaPanel())
            d->showDownloadCancel (shown);
    }
    void showOutcome (const juce::String& text, juce::Colour colour) override
    {
        if (auto* d = owner.dorvaPanel())
            d->showUpdateOutcome (text, colour);
    }

private:
    MainContent& owner;
};

// The module update's view: the Bluetooth panel's status line, progress bar and update controls.
class MainContent::ModuleUpdateView : public BluetoothUpdateView
{
public:
    explicit ModuleUpdateView (MainContent& o) : owner (o) {}

    void setStatusText (const juce::String& text, juce::Colour colour) override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->setBluetoothStatusText (text, colour);
    }
    void showUpdateView() override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->showBluetoothUpdateView();
    }
    void hideUpdateView() override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->hideBluetoothUpdateView();
    }
    void hideProgressBar() override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->hideProgressBar();
    }
    void setProgress (double fraction) override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->setBluetoothProgress (fraction);
    }
    void refreshUpdateControls() override { owner.applyUpdateGate(); }
    float moduleFirmwareVersion() override
    {
        auto* bt = owner.bluetoothPanel();
        return bt != nullptr ? bt->moduleFirmware() : 0.0f;
    }
    void askToUpdate (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        owner.services.notifier.ask (title, message, std::move (answer));
    }
    void showCancel (bool shown) override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->showCancelButton (shown);
    }

private:
    MainContent& owner;
};

MainContent::MainContent (Services s)
    : services (s), ownsController (s.link == nullptr), backups (juce::File())
{
    setName ("mainContent");
    look.setOwner (this);
    // The default before any panel, label or font is made: fonts made now take their face from
    // it (the built-in one), never from a face the system resolved earlier.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();

    tabs = std::make_unique<TabbedComponentVirtual> (*this);
    tabs->setTabBarDepth (tabBarDepth);
    manualPorts = needsManualPortSelection (services.system.operatingSystemName());
    for (int i = 0; i < (int) tabTable().size(); ++i)
    {
        tabs->addTab (tabTable()[(size_t) i].name, tabColour, new PanelSlot(), true);
        tabs->getTabbedButtonBar().getTabButton (i)->setTooltip (tabTooltip (i));
    }
    // The slots' size in the smallest window is the size every panel is laid out for.
    tabs->setBounds (tabsArea (contentWidth, contentHeight));
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (auto* slot = dynamic_cast<PanelSlot*> (tabs->getTabContentComponent (i)))
            slot->setDesignSize (slot->getLocalBounds());
    buildPanel (deviceTab);
    tabs->setCurrentTabIndex (deviceTab);
    addAndMakeVisible (*tabs);

    overlay.setName ("labelHideTab");
    overlay.setFont (juce::Font ("Arial", 14.0f, juce::Font::italic));
    overlay.setJustificationType (juce::Justification::centredLeft);
    overlay.setColour (juce::Label::backgroundColourId, juce::Colour (palette::black));
    overlay.setColour (juce::Label::textColourId, juce::Colour (palette::groupText));
    overlay.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    overlay.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::transparent));
    addChildComponent (overlay);

    progressBar = std::make_unique<juce::ProgressBar> (progressValue);
    addChildComponent (*progressBar);
    addAndMakeVisible (status);

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i))
            c->sendLookAndFeelChange();

    setSize (contentWidth, contentHeight);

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
    if (auto* device = dorvaPanel())
    {
        device->refreshChangesLink();
        device->setMidiSystemProblem (services.ports.unavailableReason());
    }
    services.ports.onAvailabilityChanged = [this]
    {
        if (auto* device = dorvaPanel())
            device->setMidiSystemProblem (services.ports.unavailableReason());
    };

    controller = ownsController ? MidiController::getInstance() : services.link;
    if (controller != nullptr)
    {
        controller->setHost (this);
        controller->setManualPortMode (manualPorts);
    }
    history = std::make_unique<EditHistory> (controller);
    history->onChange = [this] { showUndoText(); };
    history->onStatus = [this] (const juce::String& text, bool failed) { status.show (text, failed); };
    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (palette::orange));
    progressBar->setVisible (false);

    if (services.buildPanelsLater)
    {
        updateForConnection(); // the device tab's not-connected state
        // Normally the first paint starts the building; this covers a window that is not painted.
        struct OneShot : juce::Timer
        {
            explicit OneShot (MainContent& c) : content (c) {}
            void timerCallback() override
            {
                stopTimer();
                content.scheduleNextPanel();
            }
            MainContent& content;
        };
        buildWithoutPaint = std::make_unique<OneShot> (*this);
        buildWithoutPaint->startTimer (500);
        return;
    }
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        buildPanel (i);
    connectPanels();
}

std::unique_ptr<juce::Component> MainContent::makePanel (int index)
{
    switch (index)
    {
        case deviceTab: return std::make_unique<DorvaClass> (this, manualPorts);
        case velocityCurvesTab: return std::make_unique<VelocityCurvesClass> (this);
        case assignmentsTab: return std::make_unique<AssignmentsClass> (this);
        case sensitivityTab: return std::make_unique<SensitivityClass> (this);
        case timingsTab: return std::make_unique<TimingClass> (this);
        case miscTab: return std::make_unique<MiscClass> (this);
        case bluetoothTab: return std::make_unique<BluetoothClass> (this);
        case helpTab: return std::make_unique<WebBrowserClass> (services.webViews, "The help page", true);
        case websiteTab: return std::make_unique<WebBrowserClass> (services.webViews, "The Brenna web site");
        default: return {};
    }
}

bool MainContent::buildPanel (int index)
{
    auto* slot = tabs != nullptr ? dynamic_cast<PanelSlot*> (tabs->getTabContentComponent (index)) : nullptr;
    if (slot == nullptr || slot->panel() != nullptr)
        return false;
    slot->setPanel (makePanel (index), index == helpTab || index == websiteTab);
    return true;
}

juce::Rectangle<int> MainContent::panelBounds (int index) const
{
    auto* slot = tabs != nullptr ? dynamic_cast<PanelSlot*> (tabs->getTabContentComponent (index)) : nullptr;
    if (slot == nullptr || slot->panel() == nullptr)
        return {};
    return getLocalArea (slot, slot->panelArea());
}

void MainContent::scheduleNextPanel()
{
    if (panelBuildScheduled || panelsConnected)
        return;
    panelBuildScheduled = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainContent> (this)]
    {
        if (safe != nullptr)
            safe->buildNextPanel();
    });
}

void MainContent::buildNextPanel()
{
    // One panel per message, so that the window paints and answers in between.
    panelBuildScheduled = false;
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (buildPanel (i))
        {
            scheduleNextPanel();
            return;
        }
    connectPanels();
}

void MainContent::connectPanels()
{
    if (panelsConnected)
        return;
    panelsConnected = true;
    if (controller != nullptr)
    {
        if (auto* curves = velocityCurvesPanel())
            curves->connectToLink();

        updateView = std::make_unique<DeviceUpdateView> (*this);
        updateWorkflow = std::make_unique<FirmwareUpdateWorkflow> (*controller, services.system, *updateView,
                                                                   dorvaPanel());
        moduleView = std::make_unique<ModuleUpdateView> (*this);
        moduleWorkflow = std::make_unique<BluetoothUpdateWorkflow> (*controller, services.system, *moduleView,
                                                                    services.notifier, bluetoothPanel());
        // The keyboard's settings are kept before its firmware is replaced (a keyboard already in
        // its boot loader has none to read), from registers all read from it; the backup is offered
        // back once the updated keyboard has been reset and read.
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
        // The panels' Cancel buttons stop the check or download in progress.
        if (auto* device = dorvaPanel())
            device->onCancelDownload = [this]
            {
                updateWorkflow->cancelDownload();
                applyUpdateGate();
            };
        if (auto* bt = bluetoothPanel())
            bt->onCancelDownload = [this]
            {
                moduleWorkflow->cancelDownload();
                applyUpdateGate();
            };
        if (ownsController)
            productNameLookup = [this] (const juce::String& serial, std::function<void (const juce::String&)> done)
            {
                nameLookup.lookUp (serial, [done] (juce::String name)
                                   { done (name == updaterequests::unknownProductName ? juce::String() : name); });
            };
        // Only the program's own window opens the dialog; tests and tools look at its content.
        deviceSelection = std::make_unique<UserSelDorvaAlertModal> (
            *controller,
            [this]
            {
                if (auto* device = dorvaPanel())
                    device->runCheckFirmwareAction();
            },
            ownsController);
    }
    if (auto* timings = timingPanel())
        timings->connectToLink (true);
    if (auto* misc = miscPanel())
        misc->connectToLink (true);

    presets = std::make_unique<PresetActions> (
        *this, nativeChooser, backups,
        [this] (const juce::String& name)
        {
            if (auto* device = dorvaPanel())
                device->setPresetFileName (name);
        });
    if (auto* device = dorvaPanel())
        device->attachPresetActions (*presets);
    if (auto* sensitivity = sensitivityPanel())
        sensitivity->attachToLink();

    updateForConnection();
    if (ownsController && controller != nullptr)
    {
        services.ports.inputNames(); // learns at once whether there is a MIDI system at all
        controller->startPolling();
    }
}

MainContent::~MainContent()
{
    // Settings are written, then the link closes its ports; nothing is sent to the keyboard.
    stopTimer();
    buildWithoutPaint.reset();
    if (auto* window = shortcutWindow.getComponent())
        window->removeKeyListener (&shortcuts);
    services.ports.onAvailabilityChanged = nullptr;
    updateWorkflow.reset(); // stops its download before the panels go
    moduleWorkflow.reset();
    // Written now if anything is not yet (the file always exists after a run); a failure no box
    // told about goes to the standard error, since the window is closing.
    settingsFile->onSaveFailed = nullptr;
    settingsFile.reset();
    if (auto* timings = timingPanel())
        timings->connectToLink (false);
    if (auto* misc = miscPanel())
        misc->connectToLink (false);
    if (controller != nullptr)
    {
        controller->setHost (nullptr);
        controller->forgetCompletions();
        // The panels go with the window: a link that outlives it falls back to its built-in owners.
        for (auto panel : { OwnerPanel::Sensitivity, OwnerPanel::Timings, OwnerPanel::Assignments,
                            OwnerPanel::VelocityCurves, OwnerPanel::Misc })
            controller->setRegisterOwner (panel, nullptr);
    }
    if (ownsController)
        MidiController::deleteInstance();
    controller = nullptr;
    tabs.reset();
    progressBar.reset();
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // Built later: the window has painted, now the other panels follow.
    if (services.buildPanelsLater && ! panelsConnected)
        scheduleNextPanel();
}

void MainContent::resized()
{
    const int w = getWidth(), h = getHeight();
    tabs->setBounds (tabsArea (w, h));
    status.setBounds (5, tabs->getBottom(), w - 10, statusLineHeight);
    overlay.setBounds (0, 5, w, tabBarDepth);
    const int barWidth = juce::roundToInt (0.6891 * w);
    progressBar->setBounds (juce::roundToInt (0.9778 * w) - barWidth, 18, barWidth, 18);
    layOutTabs();
}

void MainContent::writeRegisters (const std::vector<uint8_t>& indices, const juce::String& action,
                                  std::function<void (int, int)> done)
{
    history->write (indices, action, std::move (done));
}

void MainContent::userWriteEnded (const juce::String& action, const std::vector<uint8_t>& indices, int result,
                                  int confirmed)
{
    history->writeEnded (action, indices, result, confirmed);
}

void MainContent::showUndoText()
{
    if (auto* device = dorvaPanel())
        device->setUndoText (history->undoText(), history->redoText());
}

void MainContent::tellWhyUndoWaits (const juce::String& stepText)
{
    if (stepText.isEmpty())
        return;
    if (history->isWaiting())
        status.show ("Waiting for the keyboard to confirm the last change", false);
    else if (history->linkBusy())
        status.show ("Waiting for the keyboard to finish reading or writing", false);
}

bool MainContent::undo()
{
    if (updateInProgress())
        return false;
    if (history->undo())
        return true;
    tellWhyUndoWaits (history->undoText());
    return false;
}

bool MainContent::redo()
{
    if (updateInProgress())
        return false;
    if (history->redo())
        return true;
    tellWhyUndoWaits (history->redoText());
    return false;
}

const std::array<MainContent::TabEntry, LookAndFeelCustom::tabCount>& MainContent::tabTable()
{
    static const std::array<TabEntry, LookAndFeelCustom::tabCount> table { {
        { "Dorva", "Keyboard, firmware and presets", 0 },
        { "Velocity Curves", "Velocity curves", 0 },
        { "Assignments", "Key assignments", 0 },
        { "Sensitivity", "Key sensitivity", 0 },
        { "Timings", "Timings", 0 },
        { "Misc.", "Miscellaneous options", 0 },
        { "Bluetooth", "Bluetooth", 0 },
        { "Help", "Help", juce::KeyPress::F1Key },
        { "Brenna Website", "Brenna website", 0 },
    } };
    return table;
}

juce::Array<juce::KeyPress> MainContent::tabKeys (int index)
{
    juce::Array<juce::KeyPress> keys;
    if (! juce::isPositiveAndBelow (index, (int) tabTable().size()))
        return keys;
    if (const int functionKey = tabTable()[(size_t) index].functionKey; functionKey != 0)
        keys.add (juce::KeyPress (functionKey));
    keys.add (juce::KeyPress ('1' + index, juce::ModifierKeys::commandModifier, 0));
    return keys;
}

juce::String MainContent::tabTooltip (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) tabTable().size()))
        return {};
    juce::StringArray keys;
    for (const auto& key : tabKeys (index))
        keys.add (shortcutText (key));
    return juce::String (tabTable()[(size_t) index].about) + " (" + keys.joinIntoString (" or ") + ")";
}

juce::String MainContent::shortcutText (const juce::KeyPress& key)
{
    juce::String text;
    if (key.getModifiers().isCommandDown())
        text << "Ctrl+";
    if (key.getModifiers().isShiftDown())
        text << "Shift+";
    const int code = key.getKeyCode();
    if (code >= juce::KeyPress::F1Key && code <= juce::KeyPress::F12Key)
        return text + "F" + juce::String (code - juce::KeyPress::F1Key + 1);
    return text + juce::String::charToString ((juce::juce_wchar) code).toUpperCase();
}

bool MainContent::handleShortcut (const juce::KeyPress& pressed)
{
    // X11 turns Ctrl+8 into the DEL character (0x7F), and JUCE passes that on as the key code (it
    // corrects only the control characters below 0x20 that Ctrl+2…7 give); the Delete key itself
    // never arrives as 0x7F.
    const auto key = pressed.getKeyCode() == 0x7F && pressed.getModifiers().isCtrlDown()
                         ? juce::KeyPress ('8', pressed.getModifiers(), pressed.getTextCharacter())
                         : pressed;
    const auto mods = key.getModifiers();
    // The tabs' keys, as their tooltips name them; with Shift or Alt held they are other keys.
    for (int i = 0; i < (int) tabTable().size(); ++i)
        for (const auto& tabKey : tabKeys (i))
            if (tabKey.getKeyCode() == key.getKeyCode()
                && tabKey.getModifiers().isCommandDown() == mods.isCommandDown() && ! mods.isShiftDown()
                && ! mods.isAltDown())
            {
                // Tabs the look and feel hides for this keyboard (Misc, Bluetooth) are not reachable.
                auto* button = tabs->getTabbedButtonBar().getTabButton (i);
                if (button != nullptr && button->isVisible() && button->getWidth() > 0)
                    tabs->setCurrentTabIndex (i);
                return true;
            }
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    const bool shift = mods.isShiftDown();
    const bool keyboardThere = controller != nullptr && controller->isKeyboardConnected();
    if (code == 'z')
    {
        shift ? redo() : undo();
        return true;
    }
    if (shift)
        return false;
    switch (code)
    {
        case 'y': redo(); return true;
        case 's':
        case 'o':
            // As the device tab's buttons: only with a keyboard in normal mode.
            if (keyboardThere)
                presetButtonClicked (code == 's');
            return true;
        case 'r':
            if (keyboardThere && ! refuseDuringUpdate())
                askAboutUnsavedAssignments ("reading all settings from it", [this] (bool proceed)
                                            {
                                                if (proceed && controller != nullptr && controller->isKeyboardConnected())
                                                    controller->startFullRead();
                                            });
            return true;
        default: break;
    }
    return false;
}

void MainContent::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (top == this)
        top = nullptr;
    if (shortcutWindow.getComponent() == top)
        return;
    if (auto* old = shortcutWindow.getComponent())
        old->removeKeyListener (&shortcuts);
    shortcutWindow = top;
    if (top != nullptr)
        top->addKeyListener (&shortcuts);
}

void MainContent::layOutTabs()
{
    // The look and feel decides the tab widths; asking for all nine in order settles its flags
    // before the bar lays itself out.
    for (int i = 0; i < LookAndFeelCustom::tabCount; ++i)
        look.tabWidth (i);
    tabs->getTabbedButtonBar().resized();
    tabs->repaint();
}

void MainContent::currentTabChanged (int index, const juce::String&)
{
    // A tab opened before its panel was built gets it now.
    buildPanel (index);
    if (index == bluetoothTab)
    {
        if (auto* bt = bluetoothPanel())
            bt->tabShown();
    }
    else if (index == helpTab)
    {
        if (auto* help = helpPanel())
            help->loadIfNeeded (helpPageUrl());
    }
    else if (index == websiteTab)
    {
        if (auto* site = websitePanel())
            site->loadIfNeeded (updateServerBaseUrl() + "?soft=DorvaStudio");
    }
}

juce::String MainContent::helpPageUrl() const
{
    // Versions as plain decimal text ("2.4"; the defaults without a keyboard give "0" and "100").
    auto version = [] (float v) { return juce::String::formatted ("%g", std::round (v * 10.0) / 10.0); };
    const MidiController::Identity none;
    const auto& id = controller != nullptr ? controller->identity() : none;
    return updateServerBaseUrl() + "iosApp/appDoc/appHelp.php?appVer=" + applicationVersion
           + "&Lang=" + requestLanguage (services.system)
           + "&system=" + juce::URL::addEscapeChars (services.system.operatingSystemName(), true)
           + "&fwVer=" + version (id.firmwareVersion) + "&blVer=" + version (id.bootLoaderVersion)
           + "&soft=DorvaStudio";
}

void MainContent::keyboardIdentified()
{
    history->clear(); // the steps belong to the keyboard that was there
    // Edits still unsaved here belong to a keyboard that went away or was replaced without the
    // question (the link re-reads the assignments of the keyboard it identifies now).
    if (controller != nullptr && ! controller->identity().fromBootLoader && editedKeyboard.isNotEmpty()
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
    if (tabs->getNumTabs() >= 8)
        if (auto* help = helpPanel())
            help->invalidate();
}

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

int MainContent::attachedKeyboardCount() const
{
    auto* device = dorvaPanel();
    return device != nullptr ? device->getKeyboardListSize() : 0;
}

void MainContent::startBluetoothFirmwareCheck()
{
    if (moduleWorkflow != nullptr && ! refuseDuringUpdate())
        moduleWorkflow->checkNewBluetoothFirmware();
    applyUpdateGate();
}

bool MainContent::updateInProgress() const
{
    return (updateWorkflow != nullptr && updateWorkflow->isActive())
           || (moduleWorkflow != nullptr && moduleWorkflow->isActive());
}

bool MainContent::refuseDuringUpdate()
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

void MainContent::applyUpdateGate()
{
    // The device panel's actions, the Bluetooth panel's check and the panels' "Read all" follow
    // whether an update runs; a transfer in progress keeps the panels off until it ends.
    if (auto* device = dorvaPanel())
        device->updateControlsEnabled();
    if (auto* bt = bluetoothPanel())
        bt->refreshUpdateControls();
    if (updateInProgress())
    {
        for (ConfigPanel* p : { (ConfigPanel*) sensitivityPanel(), (ConfigPanel*) timingPanel(),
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

void MainContent::openOutsideLink (const juce::String& address) { outsideLinks.open (address); }

void MainContent::setBluetoothStatus (const juce::String& text, juce::uint32 argb)
{
    if (auto* bt = bluetoothPanel())
        bt->setBluetoothStatusText (text, juce::Colour (argb));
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
    juce::Component::SafePointer<BluetoothClass> panel (bt);
    services.notifier.showThen ("Dorva Info", message, Notifier::Icon::Info, [panel]
    {
        if (auto* p = panel.getComponent())
        {
            p->hideBluetoothUpdateView();
            p->refreshUpdateControls();
        }
    });
    applyUpdateGate();
}

void MainContent::startFirmwareCheck()
{
    if (updateWorkflow != nullptr && ! refuseDuringUpdate())
        updateWorkflow->checkNewFirmware();
    applyUpdateGate();
}

void MainContent::sendUsageLog()
{
    if (controller == nullptr || updateWorkflow == nullptr)
        return;
    log.send (updateWorkflow->requestContext(),
              controller->isKeyboardConnected() || controller->isBootLoaderConnected());
}


void MainContent::presetButtonClicked (bool save)
{
    if (refuseDuringUpdate())
        return;
    if (save)
        presets->savePreset();
    else
        presets->loadPreset();
}

void MainContent::restoreBackupClicked()
{
    if (! refuseDuringUpdate())
        presets->restoreBackup();
}

void MainContent::backUpSettings (const juce::String& reason, std::function<void (bool)> then)
{
    if (controller == nullptr || ! backups.enabled() || ! controller->isKeyboardConnected())
        return then (true);
    // Without a backup (registers the keyboard did not send, a folder that cannot be written) the
    // user is asked every time.
    backups.backUpOrAsk (*controller, reason, services.notifier, "Backup error", reason == "reset" ? "Reset" : "Go on",
                         reason == "reset" ? "They will return to factory values." : "They will be overwritten.",
                         [then] (BackupStore::Result, bool proceed) { then (proceed); });
}

void MainContent::beforeKeyboardChange (std::function<void (bool)> then)
{
    askAboutUnsavedAssignments ("switching to another keyboard", std::move (then));
}

void MainContent::closeRequested (std::function<void()> close)
{
    askAboutUnsavedAssignments ("closing", [close] (bool proceed)
                                {
                                    if (proceed && close)
                                        close();
                                });
}

void MainContent::askAboutUnsavedAssignments (const juce::String& action, std::function<void (bool)> then)
{
    auto* assignments = assignmentsPanel();
    if (controller == nullptr || assignments == nullptr || ! controller->isKeyboardConnected()
        || ! controller->assignmentModel().anyUnsaved())
        return then (true);
    if (unsavedQuestionOpen)
        return then (false); // one question at a time; the open one decides
    unsavedQuestionOpen = true;
    const int count = assignments->unsavedCount();
    const auto text = juce::String (count) + (count == 1 ? " assignment was" : " assignments were")
                      + " changed but not saved to " + controller->modelName() + ".\n\nSave "
                      + (count == 1 ? "it" : "them") + " to the keyboard before " + action + "?";
    juce::Component::SafePointer<MainContent> self (this);
    services.notifier.choose (
        "Unsaved assignments", text, { "Save to keyboard", "Discard", "Cancel" },
        [self, then] (int choice)
        {
            if (self == nullptr)
                return;
            self->unsavedQuestionOpen = false;
            auto* panel = self->assignmentsPanel();
            if (choice == 0 && panel != nullptr)
                // Goes on only once the keyboard confirmed every write; a refused save keeps
                // the window as it is (the check's or the link's error box says why).
                panel->saveModified ([self, then] (bool saved)
                                     {
                                         if (self != nullptr)
                                             then (saved);
                                     });
            else if (choice == 1 && panel != nullptr)
            {
                panel->discardUnsaved();
                then (true);
            }
            else
                then (false);
        });
}

void MainContent::hideProgressSoon()
{
    // The 10 ms overlay tick runs only while a countdown is pending, so an idle window costs nothing.
    overlayCountdown = overlayTicks;
    if (! isTimerRunning())
        startTimer (10);
}

void MainContent::timerCallback()
{
    if (overlayCountdown <= 0)
    {
        stopTimer(); // nothing pending
        return;
    }
    if (--overlayCountdown > 0)
        return;
    stopTimer();
    progressValue = 0.0;
    progressBar->setVisible (false);
    overlay.setVisible (false);
    overlay.setText ({}, juce::dontSendNotification);
    enablePanelsAfterTransfer();
    setPanelsEnabled (true);
}

void MainContent::updateForConnection()
{
    const bool normal = controller != nullptr && controller->isKeyboardConnected();
    const bool boot = controller != nullptr && controller->isBootLoaderConnected();
    const int kind = controller != nullptr ? controller->identity().connectionKind : 1;

    if (! normal && controller != nullptr && controller->assignmentModel().anyUnsaved())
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

    if (auto* device = dorvaPanel())
    {
        if (normal || boot)
        {
            device->showConnectedKeyboard();
            if (normal)
                device->hideUpdateProgress();
        }
        else
        {
            device->showNotConnected();
            device->hideUpdateProgress();
        }
        device->updateControlsEnabled();
    }

    for (ConfigPanel* p : { (ConfigPanel*) timingPanel(), (ConfigPanel*) sensitivityPanel(),
                            (ConfigPanel*) assignmentsPanel(), (ConfigPanel*) velocityCurvesPanel(),
                            (ConfigPanel*) miscPanel() })
        if (p != nullptr)
            p->setPanelEnabled (normal);
    if (auto* bt = bluetoothPanel())
    {
        bt->updateEnabledState (normal, kind);
        if (! normal)
            bt->keyboardGone();
        bt->showForConnectionKind();
        // A Sky keyboard that arrives while its tab is open is polled at once.
        if (normal && kind != 0 && getCurrentTabIndex() == bluetoothTab)
            bt->tabShown();
    }
    if (auto* sensitivity = sensitivityPanel(); sensitivity != nullptr && ! normal)
        sensitivity->keyboardLost();

    layOutTabs();
}

void MainContent::modelChanged()
{
    if (controller != nullptr)
    {
        restoreOffer.keyboardIdentified (userSettings(), controller->identity().serialNumber);
        editedKeyboard = controller->modelName() + " (" + controller->identity().serialNumber + ")";
        unsavedEditsLost = false;
    }
    // Panels take up the new model here as they gain controls.
    if (auto* timings = timingPanel())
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
    history->keyboardRead();
    // The assignments panel refreshes first; then the curves panel shows the curve the assignment
    // model inferred.
    if (auto* assignments = assignmentsPanel())
        assignments->fullReadFinished();
    if (auto* curves = velocityCurvesPanel())
        curves->fullReadFinished();
    sendUsageLog();
    if (controller != nullptr)
    {
        juce::Component::SafePointer<MainContent> self (this);
        const auto serial = controller->identity().serialNumber;
        // The offer lasts until the backup is loaded whole; a load that failed has told why. Another
        // keyboard plugged in while the question was open is not given this one's backup.
        auto load = [self, serial] (const juce::File& backup, std::function<void (bool)> done)
        {
            if (self == nullptr || self->controller == nullptr)
                return done (false);
            if (self->controller->isKeyboardConnected() && self->controller->identity().serialNumber != serial)
            {
                self->services.notifier.show (RestoreAfterUpdate::title,
                                              "The keyboard that was updated is no longer the one connected, so "
                                              "its settings were not loaded. They will be offered again when it "
                                              "is back.",
                                              Notifier::Icon::Info);
                return done (false);
            }
            self->presets->loadFrom (backup, [done] (int code) { done (code == preset::code::done); });
        };
        restoreOffer.fullReadFinished (serial, services.notifier, RestoreAfterUpdate::Load (load));
    }
}

void MainContent::factoryResetSucceeded()
{
    history->clear();
    // The keyboard no longer holds the preset last saved or loaded.
    if (auto* device = dorvaPanel())
        device->setPresetFileName ("No preset file");
    if (auto* assignments = assignmentsPanel())
        assignments->factoryResetDone();
    if (auto* sensitivity = sensitivityPanel())
        sensitivity->resetSelection();
    if (auto* curves = velocityCurvesPanel())
        curves->setPanelDefaults();
}

void MainContent::syncCurveSelection()
{
    if (auto* curves = velocityCurvesPanel())
        curves->syncSelectionFromAssignments();
}

void MainContent::assignmentsChanged()
{
    if (auto* assignments = assignmentsPanel())
    {
        assignments->showGlobalOptions();
        if (assignments->selectedControl() >= 0)
            assignments->showSelectedControl (assignments->selectedControl());
        assignments->refreshMarkers (AssignmentsClass::allControls);
    }
}

void MainContent::assignmentsResetFinished (int status)
{
    if (auto* assignments = assignmentsPanel())
        assignments->assignmentsResetFinished (status);
}

bool MainContent::isMinMaxSlider (const juce::Slider& slider) const
{
    auto* assignments = assignmentsPanel();
    return assignments != nullptr && &assignments->minMaxSlider() == &slider;
}

void MainContent::minMaxThumbsPainted (juce::Slider&, int minPosition, int maxPosition)
{
    if (auto* assignments = assignmentsPanel())
        assignments->placeRangeLabels (minPosition, maxPosition);
}

bool MainContent::liveMonitorShown() { return getCurrentTabIndex() == sensitivityTab && sensitivityPanel() != nullptr; }

void MainContent::showLiveLevel (int controlIndex, int percent)
{
    if (auto* sensitivity = sensitivityPanel())
        sensitivity->graphics().showLiveLevel (controlIndex, percent);
}

void MainContent::showCalibrationProgress (int count)
{
    progressValue = juce::jlimit (0.0, 1.0, count / 120.0);
    overlayCountdown = 0; // the calibration holds the overlay until it stops
    if (! progressBar->isVisible())
    {
        disablePanelsForTransfer();
        overlay.setVisible (true);
        progressBar->setVisible (true);
        overlay.toFront (false);
        progressBar->toFront (false);
    }
    overlay.setText (count != 0 ? "Expression pedal calibration ..." : "Waiting for pedal data ...",
                     juce::dontSendNotification);
}

void MainContent::calibrationStopped() { hideProgressSoon(); }

void MainContent::showProgress (double fraction)
{
    progressValue = juce::jlimit (0.0, 1.0, fraction);
    overlayCountdown = 0; // a list that follows another keeps the overlay up
    const bool starting = ! progressBar->isVisible();
    if (starting || fraction <= 0.0)
    {
        juce::String text ("Progress...");
        if (controller != nullptr && (controller->isReading() || controller->isFullRead()))
            text = "Reading parameters...";
        else if (controller != nullptr && controller->isWriting())
            text = "Updating parameters...";
        overlay.setText (text, juce::dontSendNotification);
    }
    if (starting)
    {
        disablePanelsForTransfer();
        setPanelsEnabled (false);
        overlay.setVisible (true);
        progressBar->setVisible (true);
        overlay.toFront (false);
        progressBar->toFront (false);
    }
}

void MainContent::setPanelsEnabled (bool enabled)
{
    // Panels come back only for a keyboard that is still there, and not while an update runs
    // (their "Read all" would talk to a keyboard being updated).
    const bool normal = controller != nullptr && controller->isKeyboardConnected();
    const bool on = enabled && normal && ! updateInProgress();
    for (ConfigPanel* p : { (ConfigPanel*) sensitivityPanel(), (ConfigPanel*) timingPanel(),
                            (ConfigPanel*) assignmentsPanel(), (ConfigPanel*) velocityCurvesPanel(),
                            (ConfigPanel*) miscPanel() })
        if (p != nullptr)
            p->setPanelEnabled (on);
    if (auto* bt = bluetoothPanel())
    {
        if (enabled)
            bt->updateEnabledState (normal, controller != nullptr ? controller->identity().connectionKind : 1);
        else
            bt->setPanelEnabled (false);
    }
}

void MainContent::disablePanelsForTransfer()
{
    if (auto* device = dorvaPanel())
        device->disableControls();
    if (auto* bt = bluetoothPanel())
        bt->setPanelEnabled (false);
}

void MainContent::enablePanelsAfterTransfer()
{
    if (auto* device = dorvaPanel())
        device->updateControlsEnabled();
    if (auto* bt = bluetoothPanel())
        bt->updateEnabledState (controller != nullptr && controller->isKeyboardConnected(),
                                controller != nullptr ? controller->identity().connectionKind : 1);
}

void MainContent::factoryResetStarted()
{
    if (auto* device = dorvaPanel())
        device->setStatusText ("Reseting to factory defaults ...", juce::Colour (palette::white));
}

void MainContent::fillKeyboardList (int count, const juce::StringArray& portNames)
{
    if (auto* device = dorvaPanel())
        device->fillKeyboardList (count, portNames);
}

int MainContent::selectedKeyboard()
{
    auto* device = dorvaPanel();
    return device != nullptr ? device->getSelectedKeyboardIndex() : 0;
}

bool MainContent::manualListsEmpty()
{
    auto* device = dorvaPanel();
    return device == nullptr || device->getMidiInputNames().isEmpty() || device->getMidiOutputNames().isEmpty();
}

void MainContent::setManualPortLists (const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    if (auto* device = dorvaPanel())
    {
        device->setMidiInputList (inputs);
        device->setMidiOutputList (outputs);
    }
}

int MainContent::manualInputIndex()
{
    auto* device = dorvaPanel();
    return device != nullptr ? device->getSelectedMidiInputIndex() : -1;
}

int MainContent::manualOutputIndex()
{
    auto* device = dorvaPanel();
    return device != nullptr ? device->getSelectedMidiOutputIndex() : -1;
}

// ---------------------------------------------------------------------------------------------
// Firmware programming run

void MainContent::showFirmwareUpdateView()
{
    if (auto* device = dorvaPanel())
    {
        device->disableControls();
        device->showUpdateProgress();
    }
}

void MainContent::setFirmwareStatus (const juce::String& text, juce::uint32 argb)
{
    if (auto* device = dorvaPanel())
        device->setStatusText (text, juce::Colour (argb));
}

void MainContent::setFirmwareProgress (double fraction)
{
    if (auto* device = dorvaPanel())
        device->updateProgress = juce::jlimit (0.0, 1.0, fraction);
}

void MainContent::showFirmwareWarning (bool shown)
{
    if (auto* device = dorvaPanel())
        device->showWarningLabel (shown);
}

void MainContent::firmwareRunChanged() { applyUpdateGate(); }

void MainContent::clearManualPortLists()
{
    if (auto* device = dorvaPanel())
        device->clearPortLists();
}

void MainContent::enableRescan()
{
    if (auto* device = dorvaPanel())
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
        if (auto* device = dorvaPanel())
            device->runCheckFirmwareAction();
        return;
    }
    auto open = [safe = juce::Component::SafePointer<MainContent> (this)] (const juce::String& name)
    {
        if (safe == nullptr || safe->deviceSelection == nullptr)
            return;
        safe->deviceSelection->setProductName (name.isNotEmpty() ? name : juce::String ("unknwon"));
        safe->deviceSelection->postCommandMessage (UserSelDorvaAlertModal::openCommand);
    };
    if (productNameLookup)
        productNameLookup (controller->identity().serialNumber, open);
    else
        open ({});
}

} // namespace dorva

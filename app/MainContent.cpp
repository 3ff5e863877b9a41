/*
 * Builds the window's content: a tab bar whose tabs each hold a PanelSlot, a hidden overlay label
 * and progress bar for transfers, and a status line. The constructor makes the slots, fixes each
 * slot's design size at the smallest window, and builds the device panel. The other panels are
 * either built at once or, when options.buildPanelsLater is set, one per message after the first
 * paint (paint, scheduleNextPanel, buildNextPanel). Once all are built, connectPanels wires them
 * to the link and starts the program. The flags panelBuildScheduled and panelsConnected, and a 10
 * ms timer driving overlayCountdown, are the state these paths share; the destructor undoes the
 * wiring before the tabs and their panels are deleted.
 */
#include "app/MainContent.h"

namespace dorva
{

namespace
{
// The constructor passes this same background colour to every tab it adds.
const juce::Colour tabColour (0xFFE5E5E5);
}

// The website tab and helpPageUrl both append their own paths and queries to this base.
juce::String MainContent::updateServerBaseUrl() { return UpdateServerAddress::baseUrl(); }

// ---------------------------------------------------------------------------------------------
// Tab slots

void MainContent::PanelSlot::setPanel (std::unique_ptr<juce::Component> p, bool fillsSlot)
{
    // The slot owns its panel; buildPanel only calls this on a slot with no panel yet, and
    // fillsSlot makes panelArea hand the panel the whole slot instead of its design size.
    content = std::move (p);
    fills = fillsSlot;
    addAndMakeVisible (*content);
    // Lays the new panel out at once, so it has bounds before it is first painted.
    resized();
}

void MainContent::PanelSlot::setDesignSize (juce::Rectangle<int> size)
{
    // The constructor sets this once, to the slot's bounds in the smallest window; later window
    // sizes change only the slot, not this size.
    designSize = size;
    resized();
}

juce::Rectangle<int> MainContent::PanelSlot::panelArea() const
{
    // A filling panel, or a slot with no design size, takes the slot's whole area. Otherwise the
    // panel keeps its design size, shrunk to the slot if needed, and is centred. For example, a
    // 1000x700 slot with an 800x600 design size gives 800x600 at offset (100, 50).
    if (fills || designSize.isEmpty())
        return getLocalBounds();
    return getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth(), designSize.getWidth()),
                                                   juce::jmin (getHeight(), designSize.getHeight()));
}

void MainContent::PanelSlot::resized()
{
    if (content != nullptr)
        content->setBounds (panelArea());
    // Repaints even with no panel, because the background margin around a centred panel changes
    // with the slot's size.
    repaint();
}

void MainContent::PanelSlot::paint (juce::Graphics& g)
{
    // Only a slot bigger than its panel shows: the background continues the panel's own, which
    // draws the same picture over the slot's whole area (see panelBackgroundArea).
    if (content != nullptr && content->getBounds() != getLocalBounds())
        drawPanelBackground (g, getLocalBounds());
}

// The controller is taken from the studio's link and may be null. Every use of it below checks for
// that.
MainContent::MainContent (Studio& studio, Options o)
    : program (studio), options (o),
      controller (program.link())
{
    setName ("mainContent");
    look.setOwner (this);
    // The default before any panel, label or font is made: fonts made now take their face from
    // it (the built-in one), never from a face the system resolved earlier.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();

    tabs = std::make_unique<TabBar> (*this);
    tabs->setTabBarDepth (tabBarDepth);
    // Each tab starts with an empty PanelSlot, and the tabbed component deletes that slot when the
    // tab goes (the last argument of addTab).
    for (int i = 0; i < (int) tabTable().size(); ++i)
    {
        tabs->addTab (tabTable()[(size_t) i].name, tabColour, new PanelSlot(), true);
        tabs->getTabbedButtonBar().getTabButton (i)->setTooltip (tabTooltip (i));
    }
    // The slots' size in the smallest window is the size every panel is laid out for.
    tabs->setBounds (tabsArea (contentWidth, contentHeight));
    // The slots have just been sized for contentWidth x contentHeight, and that size becomes each
    // slot's design size.
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (auto* slot = dynamic_cast<PanelSlot*> (tabs->getTabContentComponent (i)))
            slot->setDesignSize (slot->getLocalBounds());
    // Only the device panel is built here, and the window opens on its tab. The other panels are
    // built below or later.
    buildPanel (deviceTab);
    tabs->setCurrentTabIndex (deviceTab);
    addAndMakeVisible (*tabs);

    // The overlay and the progress bar are added hidden. showProgress and showCalibrationProgress
    // show them, and timerCallback hides them again.
    overlay.setName ("labelHideTab");
    overlay.setFont (juce::Font ("Arial", 14.0f, juce::Font::italic));
    overlay.setJustificationType (juce::Justification::centredLeft);
    overlay.setColour (juce::Label::backgroundColourId, juce::Colour (palette::black));
    overlay.setColour (juce::Label::textColourId, juce::Colour (palette::groupText));
    overlay.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    overlay.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::transparent));
    addChildComponent (overlay);

    // The bar reads progressValue by reference, so the progress methods move it just by assigning
    // that member.
    progressBar = std::make_unique<juce::ProgressBar> (progressValue);
    addChildComponent (*progressBar);
    addAndMakeVisible (status);

    // Windows already on the desktop are told of the new default look and feel, so they redraw
    // with it too.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i))
            c->sendLookAndFeelChange();

    setSize (contentWidth, contentHeight);

    if (auto* device = devicePanel())
    {
        device->refreshChangesLink();
        device->setMidiSystemProblem (systemPorts().unavailableReason());
    }
    // Keeps the device panel's MIDI problem text current. The destructor clears this callback
    // before the panels go.
    systemPorts().onAvailabilityChanged = [this]
    {
        if (auto* device = devicePanel())
            device->setMidiSystemProblem (systemPorts().unavailableReason());
    };
    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (palette::orange));
    progressBar->setVisible (false);

    // This branch returns before connectPanels; in this mode buildNextPanel connects the panels
    // once none is left to build.
    if (options.buildPanelsLater)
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
        // The timer stops after its first tick. scheduleNextPanel ignores a second request, so the
        // paint and the timer both starting the build does no harm.
        buildWithoutPaint = std::make_unique<OneShot> (*this);
        buildWithoutPaint->startTimer (500);
        return;
    }
    // Without deferred building, every panel is built now and connected in one pass.
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        buildPanel (i);
    connectPanels();
}

std::unique_ptr<juce::Component> MainContent::makePanel (int index)
{
    // An index with no panel here gives null, and setPanel is then handed no panel.
    switch (index)
    {
        case deviceTab: return std::make_unique<DevicePanel> (this, program.manualPortSelection());
        case velocityCurvesTab: return std::make_unique<VelocityCurvesPanel> (this);
        case assignmentsTab: return std::make_unique<AssignmentsPanel> (this);
        case sensitivityTab: return std::make_unique<SensitivityPanel> (this);
        case timingsTab: return std::make_unique<TimingsPanel> (this);
        case miscTab: return std::make_unique<MiscPanel> (this);
        case bluetoothTab: return std::make_unique<BluetoothPanel> (this);
        case helpTab: return std::make_unique<WebPagePanel> (options.webViews, "The help page", true);
        case websiteTab: return std::make_unique<WebPagePanel> (options.webViews, "The Brenna web site");
        default: return {};
    }
}

// Returns true only when a new panel was made. It returns false when there is no slot or the slot
// is already filled, and buildNextPanel relies on this to tell work done from work finished.
bool MainContent::buildPanel (int index)
{
    auto* slot = tabs != nullptr ? dynamic_cast<PanelSlot*> (tabs->getTabContentComponent (index)) : nullptr;
    if (slot == nullptr || slot->panel() != nullptr)
        return false;
    // Only the help and web-site tabs fill their slot. The other panels keep their design size.
    slot->setPanel (makePanel (index), index == helpTab || index == websiteTab);
    return true;
}

// Gives the panel's area in this component's coordinates, or an empty rectangle if that panel is
// not built yet.
juce::Rectangle<int> MainContent::panelBounds (int index) const
{
    auto* slot = tabs != nullptr ? dynamic_cast<PanelSlot*> (tabs->getTabContentComponent (index)) : nullptr;
    if (slot == nullptr || slot->panel() == nullptr)
        return {};
    return getLocalArea (slot, slot->panelArea());
}

void MainContent::scheduleNextPanel()
{
    // At most one build message is pending at a time, and none is sent once the panels are
    // connected.
    if (panelBuildScheduled || panelsConnected)
        return;
    panelBuildScheduled = true;
    // The SafePointer drops the message if the content is deleted before it runs.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainContent> (this)]
    {
        if (safe != nullptr)
            safe->buildNextPanel();
    });
}

// Each message scans from the first tab and builds the first slot that is still empty, so panels
// that currentTabChanged built out of turn are skipped. With nine tabs and the device panel
// already built, eight messages each build a panel, and a ninth finds nothing left and connects.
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
    // Set first, so that a second call, from the eager path or a late message, returns at once.
    panelsConnected = true;
    if (controller != nullptr)
    {
        if (auto* curves = velocityCurvesPanel())
            curves->connectToLink();

        updateView = std::make_unique<DeviceUpdateView> (*this);
        moduleView = std::make_unique<ModuleUpdateView> (*this);
        // The destructor detaches this view only when this flag is set, which matches this attach.
        program.attachView (this);
        // The panels' Cancel buttons stop the check or download in progress.
        if (auto* device = devicePanel())
            device->onCancelDownload = [this]
            {
                program.firmwareUpdate()->cancelDownload();
                applyUpdateGate();
            };
        if (auto* bt = bluetoothPanel())
            bt->onCancelDownload = [this]
            {
                program.bluetoothUpdate()->cancelDownload();
                applyUpdateGate();
            };
        // Only the program's own window opens the dialog; tests and tools look at its content.
        deviceSelection = std::make_unique<KeyboardChoiceDialog> (
            *controller,
            [this]
            {
                if (auto* device = devicePanel())
                    device->runCheckFirmwareAction();
            },
            options.opensDialogs);
    }
    if (auto* timings = timingsPanel())
        timings->connectToLink (true);
    if (auto* misc = miscPanel())
        misc->connectToLink (true);

    if (auto* device = devicePanel())
        device->attachPresetActions (program.presetActions());
    if (auto* sensitivity = sensitivityPanel())
        sensitivity->attachToLink();

    // The program is updated and started only after every built panel is attached to the link and
    // the presets.
    program.updateForConnection();
    program.start();
}

MainContent::~MainContent()
{
    // The timers and callbacks are stopped first, so none of them can reach panels that are being
    // taken down.
    stopTimer();
    buildWithoutPaint.reset();
    if (auto* window = shortcutWindow.getComponent())
        window->removeKeyListener (&shortcuts);
    systemPorts().onAvailabilityChanged = nullptr;
    // The update workflows stop their downloads before the panels go.
    if (panelsConnected)
        program.attachView (nullptr);
    if (auto* timings = timingsPanel())
        timings->connectToLink (false);
    if (auto* misc = miscPanel())
        misc->connectToLink (false);
    if (controller != nullptr)
    {
        // The link forgets pending completions and register owners that point into the panels
        // deleted below.
        controller->forgetCompletions();
        // The panels go with the window: a link that outlives it falls back to its built-in owners.
        for (auto panel : { SettingsGroup::Sensitivity, SettingsGroup::Timings, SettingsGroup::Assignments,
                            SettingsGroup::VelocityCurves, SettingsGroup::Misc })
            controller->setRegisterOwner (panel, nullptr);
    }
    controller = nullptr;
    tabs.reset();
    progressBar.reset();
    // The default look and feel is reset only while it is still this one, so a default set by
    // something else stays in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // Built later: the window has painted, now the other panels follow.
    if (options.buildPanelsLater && ! panelsConnected)
        scheduleNextPanel();
}

// The progress bar is 0.6891 of the width and ends at 0.9778 of it. At w = 1000 it is 689 wide and
// spans x = 289 to 978.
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

void MainContent::showPresetName (const juce::String& name)
{
    if (auto* device = devicePanel())
        device->setPresetFileName (name);
}

void MainContent::showUndoText (const juce::String& undoText, const juce::String& redoText)
{
    if (auto* device = devicePanel())
        device->setUndoText (undoText, redoText);
}

void MainContent::layOutTabs()
{
    // The look and feel decides the tab widths; asking for all nine in order settles its flags
    // before the bar lays itself out.
    for (int i = 0; i < DorvaLookAndFeel::tabCount; ++i)
        look.tabWidth (i);
    tabs->getTabbedButtonBar().resized();
    tabs->repaint();
}

void MainContent::currentTabChanged (int index, const juce::String&)
{
    // A tab opened before its panel was built gets it now.
    buildPanel (index);
    // buildPanel does nothing when the panel exists. The help and web-site pages are loaded only
    // on first showing, through loadIfNeeded.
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
    // With no controller, id refers to this local default identity, so the URL is still built.
    const KeyboardLink::Identity none;
    const auto& id = controller != nullptr ? controller->identity() : none;
    // The operating-system name is URL-escaped, and the other query values are added as they are.
    return updateServerBaseUrl() + "iosApp/appDoc/appHelp.php?appVer=" + applicationVersion
           + "&Lang=" + requestLanguage (program.systemInfo())
           + "&system=" + juce::URL::addEscapeChars (program.systemInfo().operatingSystemName(), true)
           + "&fwVer=" + version (id.firmwareVersion) + "&blVer=" + version (id.bootLoaderVersion)
           + "&soft=DorvaStudio";
}

void MainContent::beforeKeyboardChange (std::function<void (bool)> then)
{
    askAboutUnsavedAssignments ("switching to another keyboard", std::move (then));
}

void MainContent::closeRequested (std::function<void()> close)
{
    // close runs only on a yes answer and only when it is set. A no answer simply leaves the
    // window open.
    askAboutUnsavedAssignments ("closing", [close] (bool proceed)
                                {
                                    if (proceed && close)
                                        close();
                                });
}

void MainContent::askAboutUnsavedAssignments (const juce::String& action, std::function<void (bool)> then)
{
    auto* assignments = assignmentsPanel();
    // There is nothing to ask when there is no link, no assignments panel, no keyboard connected,
    // or no unsaved change, so the action goes ahead.
    if (controller == nullptr || assignments == nullptr || ! controller->isKeyboardConnected()
        || ! controller->assignmentModel().anyUnsaved())
        return then (true);
    if (unsavedQuestionOpen)
        return then (false); // one question at a time; the open one decides
    unsavedQuestionOpen = true;
    const int count = assignments->unsavedCount();
    // With count 1 and action "closing", this reads "1 assignment was changed but not saved to
    // <model>.", a blank line, then "Save it to the keyboard before closing?"
    const auto text = juce::String (count) + (count == 1 ? " assignment was" : " assignments were")
                      + " changed but not saved to " + controller->modelName() + ".\n\nSave "
                      + (count == 1 ? "it" : "them") + " to the keyboard before " + action + "?";
    // The answer arrives later. If the content has been deleted by then, then is never called.
    juce::Component::SafePointer<MainContent> self (this);
    notifier().choose (
        "Unsaved assignments", text, { "Save to keyboard", "Discard", "Cancel" },
        [self, then] (int choice)
        {
            if (self == nullptr)
                return;
            self->unsavedQuestionOpen = false;
            auto* panel = self->assignmentsPanel();
            // Choice 0 saves, 1 discards, and anything else (Cancel, or a missing panel) answers
            // no.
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
    // The countdown is reset even when the timer is already running, so a second request delays
    // the hiding again.
    if (! isTimerRunning())
        startTimer (10);
}

void MainContent::timerCallback()
{
    // The progress methods set the countdown to 0, so a pending hide is cancelled at the next
    // tick: the timer stops and the overlay stays up.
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

bool MainContent::isMinMaxSlider (const juce::Slider& slider) const
{
    auto* assignments = assignmentsPanel();
    // Matches the slider by its address, not by its value or name.
    return assignments != nullptr && &assignments->minMaxSlider() == &slider;
}

void MainContent::minMaxThumbsPainted (juce::Slider&, int minPosition, int maxPosition)
{
    if (auto* assignments = assignmentsPanel())
        assignments->placeRangeLabels (minPosition, maxPosition);
}

void MainContent::showCalibrationProgress (int count)
{
    // The calibration count runs against 120, so 60 gives 0.5 and 150 is held at 1.0.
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
    // A count of 0 means no pedal data has come yet.
    overlay.setText (count != 0 ? "Expression pedal calibration ..." : "Waiting for pedal data ...",
                     juce::dontSendNotification);
}

void MainContent::calibrationStopped() { hideProgressSoon(); }

void MainContent::showProgress (double fraction)
{
    progressValue = juce::jlimit (0.0, 1.0, fraction);
    overlayCountdown = 0; // a list that follows another keeps the overlay up
    const bool starting = ! progressBar->isVisible();
    // The label is chosen only when the bar appears or a list restarts from 0. A fraction such as
    // 0.3 while the bar is showing only moves the bar.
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

} // namespace dorva

#pragma once

#include "platform/Version.h"
#include "app/DorvaLookAndFeel.h"
#include "app/StatusLine.h"
#include "app/Studio.h"
#include "panels/KeyboardChoiceDialog.h"
#include "panels/ConfigPanel.h"
#include "panels/AssignmentsPanel.h"
#include "panels/BluetoothPanel.h"
#include "panels/DevicePanel.h"
#include "panels/PanelBackground.h"
#include "panels/MiscPanel.h"
#include "panels/SensitivityPanel.h"
#include "panels/TimingsPanel.h"
#include "panels/VelocityCurvesPanel.h"
#include "panels/WebPagePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

class DeviceUpdateView;
class ModuleUpdateView;

// The one component inside the main window: the nine-tab bar with its panels, the progress
// overlay that covers the tab bar during transfers, the status line, the keys and the look and
// feel. It shows a Studio (the program without its window) as its view, and is the panels' host:
// what is about the tabs it answers itself, the rest goes to the Studio.
class MainContent : public juce::Component,
                    public juce::Timer,
                    public StudioView,
                    public PanelHost,
                    public DorvaLookAndFeel::Owner
{
public:
    // The window's size at start and its smallest size; it may be made bigger.
    static constexpr int contentWidth = 980;
    static constexpr int statusLineHeight = 22;
    static constexpr int contentHeight = 680 + statusLineHeight;
    static constexpr int tabBarDepth = 44;
    static constexpr const char* applicationVersion = studioVersion;

    enum Tab
    {
        deviceTab,
        velocityCurvesTab,
        assignmentsTab,
        sensitivityTab,
        timingsTab,
        miscTab,
        bluetoothTab,
        helpTab,
        websiteTab
    };

    // The tabs in order: the name each has in the tab bar, what its tooltip says it holds, and the
    // function key that selects it besides Ctrl+1…9 (0 for none). The tab bar, the tooltips and
    // handleShortcut all read this one table.
    struct TabEntry
    {
        const char* name;
        const char* about;
        int functionKey;
    };
    static const std::array<TabEntry, DorvaLookAndFeel::tabCount>& tabTable();
    // The keys that select the tab: its function key if it has one, then Ctrl with its number
    // (Ctrl+1 for the first).
    static juce::Array<juce::KeyPress> tabKeys (int index);
    // Its tooltip: what it holds and its keys, e.g. "Velocity curves (Ctrl+2)", "Help (F1 or Ctrl+8)".
    static juce::String tabTooltip (int index);
    // How a key of the window is written in tooltips: "Ctrl+2", "F1".
    static juce::String shortcutText (const juce::KeyPress& key);

    // How the window is built around a Studio of the caller's.
    struct Options
    {
        WebViewFactory webViews = {}; // none: the help and web-site tabs show no page (snapshots, tests)
        // Build only the device tab before the window shows; the other panels (and their pictures)
        // follow once it has painted, one per message, or at once when their tab is opened. The
        // Studio starts when all are there. The program and the demo; tests build at once.
        bool buildPanelsLater = false;
        // Dialogs of the window's own (the boot loader's model choice) open; tests and tools look
        // at their content instead.
        bool opensDialogs = false;
    };
    MainContent (Studio& studio, Options options);

    ~MainContent() override;

    Studio& studio() { return program; }

    static juce::String updateServerBaseUrl();
    // The help page's address for the keyboard the link holds (its default versions when none).
    juce::String helpPageUrl() const;

    // Panels by tab; null when the tab bar has fewer tabs, or the panel is not built yet.
    DevicePanel* devicePanel() const { return panelAt<DevicePanel> (deviceTab); }
    VelocityCurvesPanel* velocityCurvesPanel() const { return panelAt<VelocityCurvesPanel> (velocityCurvesTab); }
    AssignmentsPanel* assignmentsPanel() const { return panelAt<AssignmentsPanel> (assignmentsTab); }
    SensitivityPanel* sensitivityPanel() const { return panelAt<SensitivityPanel> (sensitivityTab); }
    TimingsPanel* timingsPanel() const { return panelAt<TimingsPanel> (timingsTab); }
    MiscPanel* miscPanel() const { return panelAt<MiscPanel> (miscTab); }
    BluetoothPanel* bluetoothPanel() const { return panelAt<BluetoothPanel> (bluetoothTab); }
    WebPagePanel* helpPanel() const { return panelAt<WebPagePanel> (helpTab); }
    WebPagePanel* websitePanel() const { return panelAt<WebPagePanel> (websiteTab); }

    juce::TabbedComponent& tabBar() { return *tabs; }
    juce::Label& overlayLabel() { return overlay; }
    // Where tab `index`'s panel lies, in this component's coordinates (empty before it is built).
    juce::Rectangle<int> panelBounds (int index) const;
    juce::ProgressBar& progressBarComponent() { return *progressBar; }
    DorvaLookAndFeel& lookAndFeel() { return look; }
    // PanelHost
    KeyboardLink* link() const override { return controller; }
    Notifier& notifier() override { return program.notifier(); }
    MidiPortLayer& systemPorts() override { return program.systemPorts(); }
    int currentTabIndex() const override { return getCurrentTabIndex(); }
    int overlayTicksLeft() const { return overlayCountdown; }

    void currentTabChanged (int index, const juce::String& name);
    void startFirmwareCheck() override { program.startFirmwareCheck(); }
    void presetButtonClicked (bool save) override { program.presetButtonClicked (save); }
    void showCalibrationProgress (int count) override;
    void calibrationStopped() override;
    void startBluetoothFirmwareCheck() override { program.startBluetoothFirmwareCheck(); }
    juce::String serverBaseUrl() const override { return updateServerBaseUrl(); }
    int attachedKeyboardCount() const override;
    void restoreBackupClicked() override { program.restoreBackupClicked(); }
    void syncCurveSelection() override;
    void assignmentsChanged() override;
    void backUpSettings (const juce::String& reason, std::function<void (bool)> then) override
    {
        program.backUpSettings (reason, std::move (then));
    }
    void beforeKeyboardChange (std::function<void (bool proceed)> then) override;
    // The window is asked to close. With assignment edits not yet saved to the connected keyboard
    // the user chooses first: "Save to keyboard" (closes once the keyboard confirmed every write),
    // "Discard" or "Cancel". `close` runs when the window may go.
    void closeRequested (std::function<void()> close);
    bool backupsKept() const override { return program.backupsKept(); }
    bool updateInProgress() const override { return program.updateInProgress(); }
    bool refuseDuringUpdate() override { return program.refuseDuringUpdate(); }
    void openOutsideLink (const juce::String& address) override { program.openOutsideLink (address); }
    // The Studio's parts, for tests: the outside pages' opener, the backups, the presets.
    OutsideLinkOpener& outsideLinkOpener() { return program.outsideLinkOpener(); }
    BackupStore& backupStore() { return program.backupStore(); }
    void setBackupFolder (const juce::File& folder) { program.setBackupFolder (folder); }
    void setPresetChooser (PresetChooser& chooser) { program.setPresetChooser (chooser); }
    PresetActions& presetActions() { return program.presetActions(); }

    // Whether every panel is built and wired to the link (at once unless built later).
    bool panelsReady() const { return panelsConnected; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Undo and redo of the user's changes to the keyboard, and the status line that confirms them.
    EditHistory& editHistory() { return program.editHistory(); }
    StatusLine& statusLine() { return status; }
    void writeRegisters (const std::vector<uint8_t>& indices, const juce::String& action,
                         std::function<void (int status, int confirmed)> done) override
    {
        program.writeRegisters (indices, action, std::move (done));
    }
    void userWriteEnded (const juce::String& action, const std::vector<uint8_t>& indices, int result,
                         int confirmed) override
    {
        program.userWriteEnded (action, indices, result, confirmed);
    }
    bool undo() { return program.undo(); }
    bool redo() { return program.redo(); }
    // The window's keys (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y, Ctrl+S, Ctrl+O, Ctrl+R, F1, Ctrl+1…9), whatever
    // control has the focus; true when the key was one of them.
    bool handleShortcut (const juce::KeyPress& key);
    bool keyPressed (const juce::KeyPress& key) override { return handleShortcut (key); }
    void parentHierarchyChanged() override;
    void timerCallback() override; // the 10 ms overlay tick

    // StudioView
    UpdateView& firmwareUpdateView() override;
    BluetoothUpdateView& moduleUpdateView() override;
    void updateGateChanged() override { applyUpdateGate(); }
    void showPresetName (const juce::String& name) override;
    void showUndoText (const juce::String& undo, const juce::String& redo) override;
    void showStatus (const juce::String& text, bool failed) override { status.show (text, failed); }
    void updateForConnection() override;
    void modelChanged() override;
    void fullReadFinished() override;
    void factoryResetSucceeded() override;
    void assignmentsResetFinished (int status) override;
    // The link's transfers as the window shows them: an overlay with a progress bar covers the
    // tabs while a list runs and goes overlayTicks after the last one ended; the panels follow.
    void transferProgress (double fraction) override { showProgress (fraction); }
    void transferFinished() override { hideProgressSoon(); }
    void keyboardUsable (bool usable) override { setPanelsEnabled (usable); }
    void keyboardClaimed() override { disablePanelsForTransfer(); }
    void keyboardReleased() override { enablePanelsAfterTransfer(); }
    // The window's own side of those events.
    void showProgress (double fraction);
    void hideProgressSoon(); // the overlay goes after overlayTicks
    void setPanelsEnabled (bool enabled);
    void disablePanelsForTransfer();  // the device panel's controls and the Bluetooth panel off,
    void enablePanelsAfterTransfer(); // and back as the keyboard allows
    void factoryResetStarted() override;
    bool liveMonitorShown() override;
    void showLiveLevel (int controlIndex, int percent) override;
    void keyboardIdentified() override;
    void bluetoothModuleInfo (const bluetooth::ModuleInfo& info) override;
    void bluetoothConnectionState (const bluetooth::ConnectionState& state) override;
    void bluetoothStatusByte (uint8_t status) override;
    void setBluetoothStatus (const juce::String& text, StatusTone tone) override;
    void setBluetoothProgress (double fraction) override;
    void showBluetoothWarning (bool shown) override;
    void bluetoothUpdateFinished (bool success, const juce::String& message) override;
    void fillKeyboardList (int count, const juce::StringArray& portNames) override;
    int selectedKeyboard() override;
    bool manualListsEmpty() override;
    void setManualPortLists (const juce::StringArray& inputs, const juce::StringArray& outputs) override;
    int manualInputIndex() override;
    int manualOutputIndex() override;
    juce::PropertySet* userSettings() override { return program.userSettings(); }
    // The settings file itself (what it found at start, where it is).
    const SettingsFile& settingsStore() const { return *program.settingsStore(); }
    // Tests keep the settings in a set of their own instead of the user's file.
    void setUserSettings (juce::PropertySet* settings) { program.setUserSettings (settings); }
    const RestoreAfterUpdate& restoreAfterUpdate() const { return program.restoreAfterUpdate(); }
    // The firmware programming run on the device panel, and the boot loader found without a run.
    void showFirmwareUpdateView() override;
    void setFirmwareStatus (const juce::String& text, StatusTone tone) override;
    void setFirmwareProgress (double fraction) override;
    void showFirmwareWarning (bool shown) override;
    void firmwareRunChanged() override;
    void clearManualPortLists() override;
    void enableRescan() override;
    void bootLoaderIdentified() override;

    KeyboardChoiceDialog* selectionRelay() const { return deviceSelection.get(); }

    // DorvaLookAndFeel::Owner
    int getOwnerWidth() const override { return getWidth(); }
    int getCurrentTabIndex() const override { return tabs != nullptr ? tabs->getCurrentTabIndex() : 0; }
    const KeyboardLink* getLink() const override { return controller; }
    bool isMinMaxSlider (const juce::Slider& slider) const override;
    void minMaxThumbsPainted (juce::Slider& slider, int minPosition, int maxPosition) override;

    // The firmware update the device panel starts, and the usage log sent after each full read.
    FirmwareUpdateWorkflow* firmwareUpdate() { return program.firmwareUpdate(); }
    UsageLog& usageLog() { return program.usageLog(); }
    // The Bluetooth module's update the Bluetooth panel starts.
    BluetoothUpdateWorkflow* bluetoothUpdate() { return program.bluetoothUpdate(); }
    void sendUsageLog() { program.sendUsageLog(); }

private:

    static constexpr int overlayTicks = 20;
    std::unique_ptr<KeyboardChoiceDialog> deviceSelection;

    // A tab's content: holds the tab's panel, which may be built after the tab. The panels are
    // laid out for the slot's size in the smallest window; in a bigger window a panel keeps that
    // size and is centred, and the slot draws the panel background around it (the web pages fill
    // the whole slot).
    class PanelSlot : public juce::Component
    {
    public:
        juce::Component* panel() const { return content.get(); }
        void setPanel (std::unique_ptr<juce::Component> p, bool fillsSlot);
        // The size the panels are laid out for; until it is set a panel fills the slot.
        void setDesignSize (juce::Rectangle<int> size);
        // Where the panel goes in a slot of the current size.
        juce::Rectangle<int> panelArea() const;
        void resized() override;
        void paint (juce::Graphics& g) override;

    private:
        std::unique_ptr<juce::Component> content;
        juce::Rectangle<int> designSize;
        bool fills = false;
    };

    class TabBar : public juce::TabbedComponent
    {
    public:
        explicit TabBar (MainContent& o)
            : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), owner (o)
        {
        }
        void currentTabChanged (int index, const juce::String& name) override
        {
            owner.currentTabChanged (index, name);
        }

    private:
        MainContent& owner;
    };

    template <typename Panel>
    Panel* panelAt (int index) const
    {
        if (tabs == nullptr || index >= tabs->getNumTabs())
            return nullptr;
        auto* slot = dynamic_cast<PanelSlot*> (tabs->getTabContentComponent (index));
        return slot != nullptr ? dynamic_cast<Panel*> (slot->panel()) : nullptr;
    }

    static juce::Rectangle<int> tabsArea (int width, int height)
    {
        return { 5, 5, width - 10, height - 10 - statusLineHeight }; // the status line below
    }
    void layOutTabs();
    std::unique_ptr<juce::Component> makePanel (int index);
    bool buildPanel (int index); // false when it was built before
    void scheduleNextPanel();
    // Starts the panel building when no first paint does; owned, so it never outlives the window.
    std::unique_ptr<juce::Timer> buildWithoutPaint;
    void buildNextPanel();
    void connectPanels();
    // Enables what may run now that an update started or ended.
    void applyUpdateGate();
    // Save to keyboard / Discard / Cancel about unsaved assignment edits; `then` hears whether the
    // action may go on (at once when nothing is unsaved or no keyboard is connected).
    void askAboutUnsavedAssignments (const juce::String& action, std::function<void (bool proceed)> then);

    Studio& program;
    const Options options;
    bool panelBuildScheduled = false, panelsConnected = false;
    juce::TooltipWindow tooltips { nullptr, 700 };
    DorvaLookAndFeel look;
    std::unique_ptr<TabBar> tabs;
    juce::Label overlay;
    double progressValue = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    KeyboardLink* controller = nullptr;
    int overlayCountdown = 0; // ticks until the overlay hides; 0 when nothing is pending
    std::unique_ptr<DeviceUpdateView> updateView;
    std::unique_ptr<ModuleUpdateView> moduleView;
    bool unsavedQuestionOpen = false;

    // Keys pressed while no control of this window has the focus reach the top-level window.
    struct ShortcutListener : juce::KeyListener
    {
        explicit ShortcutListener (MainContent& c) : content (c) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return content.handleShortcut (key); }
        MainContent& content;
    };
    ShortcutListener shortcuts { *this };
    juce::Component::SafePointer<juce::Component> shortcutWindow;
    StatusLine status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContent)
};

} // namespace dorva

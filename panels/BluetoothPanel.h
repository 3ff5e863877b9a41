#pragma once

#include "link/BluetoothReplies.h"
#include "panels/ConfigPanel.h"
#include "panels/OutsideLinkButton.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace dorva
{

// The Bluetooth tab of the Sky models: what the keyboard's Bluetooth module reports about itself
// and its Bluetooth LE connection, polled every 1.5 s while the tab is shown, and the button that
// starts the module's firmware update.
class BluetoothPanel : public ConfigPanel, public juce::Timer, public juce::Button::Listener
{
public:
    static constexpr int tabIndex = 6;
    static constexpr int pollPeriodMs = 1500;

    explicit BluetoothPanel (PanelHost* host);
    ~BluetoothPanel() override;

    // Enabled only for a Sky model identified in normal mode.
    void updateEnabledState (bool keyboardConnected, int connectionKind);

    void resetModuleInfo();
    void setModuleInfo (const bluetooth::ModuleInfo& info);
    void setConnectionState (const bluetooth::ConnectionState& state);
    void setStatusByte (uint8_t status);
    void showConnectionInfo();
    void refreshUpdateControls();
    void disableUpdateControls();
    void setBluetoothStatusText (const juce::String& text, juce::Colour colour);
    void hideBluetoothUpdateView();
    // The module update's view: the status line and progress bar (the warning shows only while
    // the module is programmed).
    void showBluetoothUpdateView();
    // The progress bar goes; the status line stays with room for four lines (how it ended).
    void hideProgressBar();
    // The Cancel button beside the progress bar, shown while the module check or download runs;
    // a click calls onCancelDownload.
    void showCancelButton (bool shown);
    std::function<void()> onCancelDownload;
    void setBluetoothProgress (double fraction);
    void showBluetoothWarning (bool shown);
    // The module was reprogrammed: the next poll reads its information again.
    void moduleInfoOutdated() { moduleInfoReceived = false; }
    double progress() const { return bluetoothProgress; }
    bool isProgressBarShown() const { return progressBar.isVisible(); }
    void showForConnectionKind();

    // The tab became current: polling starts (it keeps running, idle, on other tabs).
    void tabShown();
    // The keyboard went away: polling stops and the module's information is forgotten.
    void keyboardGone();

    // One poll (the timer's work): request 20 until the module has answered, then request 23.
    // Sends nothing unless this tab shows a Sky model in normal mode and the link is idle.
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isModuleInfoReceived() const { return moduleInfoReceived; }
    float moduleFirmware() const { return moduleFirmwareVersion; }
    const bluetooth::ConnectionState& connectionState() const { return connection; }

    // Components, for tests and snapshots.
    juce::TextButton checkButton, cancelButton;
    juce::Label statusLabel, warningLabel, noticeLabel;
    juce::Label serialCaption, firmwareCaption, stackCaption, serialValue, firmwareValue, stackValue;
    juce::Label intervalCaption, currentCaption, statusCaption, intervalValue, currentValue, statusValue;
    juce::GroupComponent infoGroup, connectionGroup;
    OutsideLinkButton changesLink { panelHost };

private:
    void setupLabel (juce::Label& label, const juce::String& text, const juce::String& tooltip);
    void arrangeForConnectionKind();
    int connectionKind() const;
    bool keyboardConnected() const;

    double bluetoothProgress = 0.0;
    juce::ProgressBar progressBar { bluetoothProgress };
    bluetooth::ConnectionState connection;
    bool moduleInfoReceived = false;
    float moduleFirmwareVersion = 0.0f, moduleStackVersion = 0.0f;
    int arrangedKind = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BluetoothPanel)
};

} // namespace dorva

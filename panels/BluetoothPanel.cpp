/*
 * Builds the Bluetooth tab and keeps it in step with the keyboard link. The constructor creates
 * the labels, buttons and groups, then lays them out for the link's connection kind: kind 1 shows
 * the module and connection groups side by side, and any other kind shows one centred group. A
 * timer asks the link for the module's status until setModuleInfo marks it received, then for the
 * connection state; the replies come back through setModuleInfo, setConnectionState and
 * setStatusByte, which refill the value labels. The update view (status line, progress bar,
 * warning, Cancel) is only shown and hidden here, by outside calls, and the check button hands the
 * work to the PanelHost.
 */
#include "panels/BluetoothPanel.h"

#include "link/KeyboardLink.h"
#include "link/Notifier.h"
#include "panels/PanelBackground.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
// Colours shared by the panel's controls, taken once from the palette.
const juce::Colour bluetoothOrange (palette::orange);
const juce::Colour bluetoothOutline (palette::outline);
const juce::Colour bluetoothButtonColour (palette::button);
const juce::Colour bluetoothButtonOnColour (palette::buttonOn);
const juce::Colour bluetoothWhite (palette::white);

// Tooltips shared between a caption and its value label; the stack value's tooltip switches
// between stackTip and hardwareTip when the layout changes kind.
const juce::String serialTip ("The serial number of the Bluetooth IC");
const juce::String firmwareTip ("The firmware version of the Bluetooth IC");
const juce::String stackTip ("The firmware version of the Bluetooth stack");
const juce::String hardwareTip ("The firmware version of the Bluetooth hardware");
const juce::String currentTip ("This is the Bluetooth Low Energy Current connection interval\n\n(Lower interval provides "
                               "lower latency)\n\nThis connection interval depends on the BLE host, Dorva always try "
                               "to setup the connection interval as low as possible to reduce MIDI latency");
const juce::String statusTip ("This is the Bluetooth Low Energy Current connection status");
const char* supportPage = "https://support.lunde.example/dorva-sky/bluetooth-firmware-upgrade";
} // namespace

// ConfigPanel's constructor has already sized, named and disabled the panel before any of these
// controls exist.
BluetoothPanel::BluetoothPanel (PanelHost* host) : ConfigPanel ("bluetoothClass", host)
{
    checkButton.setName ("checkBluetoothFirmware");
    checkButton.setButtonText ("Check new Bluetooth firmware");
    checkButton.setTooltip ("Click to check if a new firmware is available for the Bluetooth IC");
    checkButton.setColour (juce::TextButton::buttonColourId, bluetoothButtonColour);
    checkButton.setColour (juce::TextButton::buttonOnColourId, bluetoothButtonOnColour);
    // The panel listens to both buttons; buttonClicked tells them apart by address.
    checkButton.addListener (this);
    addAndMakeVisible (checkButton);
    cancelButton.setName ("cancelDownloadButton");
    cancelButton.setButtonText ("Cancel");
    cancelButton.setTooltip ("Click to stop the Bluetooth firmware check or download; the module is not changed");
    cancelButton.setColour (juce::TextButton::buttonColourId, bluetoothButtonColour);
    cancelButton.setColour (juce::TextButton::buttonOnColourId, bluetoothButtonOnColour);
    cancelButton.addListener (this);
    // Added hidden: showCancelButton makes it visible while a check or download runs.
    addChildComponent (cancelButton);

    setupLabel (statusLabel, "-", {});
    statusLabel.setJustificationType (juce::Justification::centred);
    setupLabel (warningLabel, "DO NOT DISCONNECT USB CABLE", {});
    warningLabel.setJustificationType (juce::Justification::centred);
    warningLabel.setColour (juce::Label::textColourId, juce::Colour (palette::warningRed));
    progressBar.setName ("new component");
    progressBar.setColour (juce::ProgressBar::foregroundColourId, bluetoothOrange);
    // Hidden until showBluetoothUpdateView; the bar reads bluetoothProgress by reference, so
    // setBluetoothProgress only needs to repaint it.
    addChildComponent (progressBar);
    // setupLabel added these visible, so they are hidden again until showBluetoothUpdateView or
    // showBluetoothWarning.
    statusLabel.setVisible (false);
    warningLabel.setVisible (false);

    changesLink.setButtonText ("Bluetooth firmware changes list");
    changesLink.setTooltip ("Click to see all Bluetooth firmware changes list");
    changesLink.setColour (juce::HyperlinkButton::textColourId, bluetoothOutline);
    changesLink.setFont (juce::Font (13.0f), false, juce::Justification::centred);
    addAndMakeVisible (changesLink);

    // setupLabel leaves the notice visible; showForConnectionKind shows it for kind 0 and hides it
    // for other kinds.
    setupLabel (noticeLabel, "Bluetooth options are not available for the connected keyboard version", {});
    noticeLabel.setJustificationType (juce::Justification::centred);
    noticeLabel.setColour (juce::Label::textColourId, juce::Colour (palette::outline));

    // Both groups get the same outline and title colours; only their names and titles differ.
    for (auto* group : { &infoGroup, &connectionGroup })
    {
        group->setName (group == &infoGroup ? "moduleInfo" : "moduleConnection");
        group->setColour (juce::GroupComponent::outlineColourId, bluetoothOutline);
        group->setColour (juce::GroupComponent::textColourId,
                          juce::Colour (palette::paleGrey)); // readable on the dark background
        addAndMakeVisible (*group);
    }
    infoGroup.setText ("Bluetooth info");
    connectionGroup.setText ("Connection info");

    // The value labels start at "-" until setModuleInfo fills them; resetModuleInfo puts the "-"
    // back.
    setupLabel (serialCaption, "Serial number:", serialTip);
    setupLabel (firmwareCaption, "Firmware version:", firmwareTip);
    setupLabel (stackCaption, "BLE Stack version:", stackTip);
    setupLabel (serialValue, "-", serialTip);
    setupLabel (firmwareValue, "-", firmwareTip);
    setupLabel (stackValue, "-", stackTip);
    setupLabel (intervalCaption, "Interval Min/Max:",
                "These are the Bluetooth Low Energy connection intervals settings (Min & Max values)");
    setupLabel (currentCaption, "Current interval:", currentTip);
    setupLabel (statusCaption, "Status:", statusTip);
    setupLabel (intervalValue, "-", "These are the Bluetooth Low Energy Min & Max connection intervals");
    // These starting texts are replaced before the constructor ends, when resetModuleInfo calls
    // showConnectionInfo.
    setupLabel (currentValue, "Not connected", currentTip);
    setupLabel (statusValue, "Not connected", statusTip);
    statusValue.setName ("bleConnStatusVal");

    // Fixed places for the update view: showBluetoothUpdateView and hideProgressBar move the
    // status line between these one-line bounds and taller four-line ones.
    statusLabel.setBounds (169, 293, 640, 32);
    warningLabel.setBounds (169, 333, 640, 24);
    progressBar.setBounds (209, 373, 560, 16);
    // Cancel sits 12 px right of the bar and 4 px above it: with the bar spanning x 209 to 769 at
    // y 373, the button lands at x 781, y 369.
    cancelButton.setBounds (progressBar.getRight() + 12, progressBar.getY() - 4, 100, 24);
    noticeLabel.setBounds (112, 24, 736, 24);

    // Order matters: resetModuleInfo clears the values and fills the connection labels, the two
    // update-control calls set the button and link for the current kind, and
    // arrangeForConnectionKind places the groups here because ConfigPanel set the size before this
    // class's resized override could be reached.
    resetModuleInfo();
    disableUpdateControls();
    refreshUpdateControls();
    arrangeForConnectionKind();
}

// Stops the poll timer before the members its callback uses are destroyed.
BluetoothPanel::~BluetoothPanel() { stopTimer(); }

// Gives each label the same font, left alignment, colours and read-only state and adds it visible;
// callers change alignment, colour or visibility afterwards where needed.
void BluetoothPanel::setupLabel (juce::Label& label, const juce::String& text, const juce::String& tooltip)
{
    label.setName ("new label");
    label.setText (text, juce::dontSendNotification);
    label.setTooltip (tooltip);
    label.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, bluetoothWhite);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::transparent));
    addAndMakeVisible (label);
}

int BluetoothPanel::connectionKind() const
{
    // Without a host or a link the kind reads as 1, so the kind-1 layout is shown while nothing is
    // connected.
    const auto* link = panelHost != nullptr ? panelHost->link() : nullptr;
    return link != nullptr ? link->identity().connectionKind : 1;
}

bool BluetoothPanel::keyboardConnected() const
{
    // False without a host or a link.
    const auto* link = panelHost != nullptr ? panelHost->link() : nullptr;
    return link != nullptr && link->isKeyboardConnected();
}

// Enabled only for a connected keyboard whose kind is not 0: (true, 2) enables the panel, while
// (true, 0) and (false, 1) disable it.
void BluetoothPanel::updateEnabledState (bool connected, int kind) { setPanelEnabled (connected && kind != 0); }

// --- Module information -------------------------------------------------------------------------

void BluetoothPanel::resetModuleInfo()
{
    // Clearing moduleInfoReceived makes the next poll ask for the module's status again instead of
    // the connection state.
    connection = {};
    moduleInfoReceived = false;
    moduleFirmwareVersion = moduleStackVersion = 0.0f;
    for (auto* value : { &serialValue, &firmwareValue, &stackValue })
        value->setText ("-", juce::dontSendNotification);
    // Refills the three connection labels from the now-default connection state.
    showConnectionInfo();
}

void BluetoothPanel::setModuleInfo (const bluetooth::ModuleInfo& info)
{
    serialValue.setText (info.serial, juce::dontSendNotification);
    firmwareValue.setText (info.firmware, juce::dontSendNotification);
    stackValue.setText (info.stack, juce::dontSendNotification);
    // getFloatValue reads the leading number of the text, so "1.5" gives 1.5f and text with no
    // number gives 0.
    moduleFirmwareVersion = info.firmware.getFloatValue();
    moduleStackVersion = info.stack.getFloatValue();
    // Here the check button depends only on the kind: enabled for kind 1, and dimmed to 0.6 alpha
    // and disabled for any other kind.
    const bool sky = connectionKind() == 1;
    checkButton.setEnabled (sky);
    checkButton.setAlpha (sky ? 1.0f : 0.6f);
    // Set last; from the next tick on, the timer sends the connection request instead of the
    // status request.
    moduleInfoReceived = true;
}

void BluetoothPanel::setConnectionState (const bluetooth::ConnectionState& state)
{
    connection = state;
    showConnectionInfo();
}

void BluetoothPanel::setStatusByte (uint8_t status)
{
    // Only the flags change; the interval values from the last setConnectionState stay and are
    // redrawn with them.
    connection.flags = status;
    showConnectionInfo();
}

void BluetoothPanel::showConnectionInfo()
{
    intervalValue.setText (bluetooth::intervalRangeText (connection), juce::dontSendNotification);
    currentValue.setText (bluetooth::currentIntervalText (connection), juce::dontSendNotification);
    // The status text also depends on whether the kind is 1, so a kind change needs this to run
    // again.
    statusValue.setText (bluetooth::connectionStatusText (connection, connectionKind() == 1),
                         juce::dontSendNotification);
}

// --- Update controls ----------------------------------------------------------------------------

void BluetoothPanel::refreshUpdateControls()
{
    const int kind = connectionKind();
    // Kind 0 leaves the controls as they are; showForConnectionKind disables them for that kind
    // instead.
    if (kind == 0)
        return;
    if (kind == 2)
    {
        checkButton.setEnabled (false);
        checkButton.setAlpha (0.6f);
        checkButton.setVisible (false);
        changesLink.setEnabled (true);
        changesLink.setAlpha (1.0f);
        changesLink.setVisible (true);
        return;
    }
    // One update at a time: the button waits while either update runs.
    const bool ready = keyboardConnected() && ! (panelHost != nullptr && panelHost->updateInProgress());
    checkButton.setEnabled (ready);
    checkButton.setAlpha (ready ? 1.0f : 0.6f);
    checkButton.setVisible (true);
    // The changes link follows the same readiness as the button.
    changesLink.setEnabled (ready);
    changesLink.setAlpha (ready ? 1.0f : 0.6f);
    changesLink.setVisible (true);
}

void BluetoothPanel::disableUpdateControls()
{
    // Does nothing for kind 0, like refreshUpdateControls, and leaves visibility and the link's
    // alpha unchanged.
    if (connectionKind() == 0)
        return;
    checkButton.setEnabled (false);
    checkButton.setAlpha (0.6f);
    changesLink.setEnabled (false);
}

void BluetoothPanel::setBluetoothStatusText (const juce::String& text, juce::Colour colour)
{
    statusLabel.setText (text, juce::dontSendNotification);
    // Text and colour are set together, so each message carries its own colour.
    statusLabel.setColour (juce::Label::textColourId, colour);
}

void BluetoothPanel::showBluetoothUpdateView()
{
    // Restores the one-line bounds that hideProgressBar widened for an earlier result; the warning
    // stays hidden until showBluetoothWarning.
    statusLabel.setBounds (169, 293, 640, 32);
    statusLabel.setVisible (true);
    progressBar.setVisible (true);
    warningLabel.setVisible (false);
}

void BluetoothPanel::hideProgressBar()
{
    progressBar.setVisible (false);
    // Cancel goes with the bar: nothing is left to cancel once the progress ends.
    cancelButton.setVisible (false);
    // Over the warning's and the progress bar's places, both hidden now: a download error has
    // up to four lines.
    statusLabel.setBounds (169, 285, 640, 76);
}

void BluetoothPanel::showCancelButton (bool shown) { cancelButton.setVisible (shown); }

void BluetoothPanel::setBluetoothProgress (double fraction)
{
    // Clamped to 0..1: 1.2 shows a full bar and -0.1 an empty one.
    bluetoothProgress = juce::jlimit (0.0, 1.0, fraction);
    progressBar.repaint();
}

void BluetoothPanel::showBluetoothWarning (bool shown) { warningLabel.setVisible (shown); }

void BluetoothPanel::hideBluetoothUpdateView()
{
    // Hides every part of the update view, Cancel included.
    statusLabel.setVisible (false);
    warningLabel.setVisible (false);
    progressBar.setVisible (false);
    cancelButton.setVisible (false);
}

void BluetoothPanel::showForConnectionKind()
{
    // Kind 0 gets the notice and disabled update controls; other kinds hide the notice and
    // recompute the controls from the link's state.
    if (connectionKind() == 0)
    {
        noticeLabel.setVisible (true);
        disableUpdateControls();
    }
    else
    {
        noticeLabel.setVisible (false);
        refreshUpdateControls();
    }
    arrangeForConnectionKind();
}

// --- Polling ------------------------------------------------------------------------------------

void BluetoothPanel::tabShown()
{
    // Started only when stopped, so showing the tab again does not restart the countdown; ticks on
    // other tabs return early in timerCallback.
    if (! isTimerRunning())
        startTimer (pollPeriodMs);
}

void BluetoothPanel::keyboardGone()
{
    // Polling stays stopped until tabShown starts it again; the reset makes the first poll after
    // that ask for the module's status.
    stopTimer();
    resetModuleInfo();
}

void BluetoothPanel::timerCallback()
{
    // Ticks that arrive while another tab is shown, or without a host, end here, so the timer can
    // keep running idle.
    if (panelHost == nullptr || panelHost->currentTabIndex() != tabIndex)
        return;
    auto* link = panelHost->link();
    if (link == nullptr || ! link->isKeyboardConnected() || link->identity().connectionKind == 0)
        return;
    // Never inside a running list or while another request awaits its answer: the module's reply
    // would make the register reply be dropped.
    if (link->isTransferBusy() || link->isAnswerPending() || link->programmingState() != 0)
        return;

    // Until the module has answered, each tick asks for its status (sent with 0); after that each
    // tick asks for the connection state, sent with KeyboardLink::replyTicks. A request goes out
    // only when buildRequest returns 0.
    if (! moduleInfoReceived)
    {
        if (link->buildRequest (sysex::request::bluetoothStatus, sysex::product::bluetoothModule) == 0)
            link->sendRequest (0);
    }
    else if (link->buildRequest (sysex::request::bluetoothConnection, sysex::product::bluetoothModule) == 0)
    {
        link->sendRequest (KeyboardLink::replyTicks);
    }
}

void BluetoothPanel::buttonClicked (juce::Button* button)
{
    // Cancel needs no connection check: it only forwards to onCancelDownload, if one is set.
    if (button == &cancelButton)
    {
        if (onCancelDownload)
            onCancelDownload();
        return;
    }
    // The check button does nothing without a connected keyboard, with kind 0, or without a host.
    if (button != &checkButton || ! keyboardConnected() || connectionKind() == 0 || panelHost == nullptr)
        return;
    // If the host refuses, nothing is disabled and no check starts.
    if (panelHost->refuseDuringUpdate())
        return;
    // The update workflow decides whether this keyboard may be updated (and says why not).
    disableUpdateControls();
    // The controls were disabled just before, so a second click cannot start another check; they
    // stay disabled until refreshUpdateControls runs again.
    panelHost->startBluetoothFirmwareCheck();
}

// --- Layout -------------------------------------------------------------------------------------

void BluetoothPanel::resized()
{
    // The button and the link keep these places for every kind; everything else depends on the
    // kind and is placed by arrangeForConnectionKind.
    checkButton.setBounds (379, 208, 208, 24);
    changesLink.setBounds (371, 250, 227, 22);
    arrangeForConnectionKind();
}

void BluetoothPanel::arrangeForConnectionKind()
{
    const int kind = connectionKind();
    // Lays out only when the kind has changed since the last layout; arrangedKind starts at -1, so
    // the first call with kind 0, 1 or 2 lays out.
    if (kind == arrangedKind)
        return;
    arrangedKind = kind;
    // Without a host the base is empty and the link addresses are just the relative file names.
    const auto base = panelHost != nullptr ? panelHost->serverBaseUrl() : juce::String();

    if (kind == 1)
    {
        // Two groups side by side at x 83 and x 514; the third row shows the BLE stack version.
        infoGroup.setBounds (83, 62, 358, 112);
        connectionGroup.setVisible (true);
        connectionGroup.setBounds (514, 62, 358, 112);
        serialCaption.setBounds (107, 86, 150, 24);
        firmwareCaption.setBounds (107, 110, 150, 24);
        stackCaption.setBounds (107, 136, 150, 24);
        stackCaption.setText ("BLE Stack version:", juce::dontSendNotification);
        serialValue.setBounds (243, 86, 174, 24);
        firmwareValue.setBounds (243, 110, 150, 24);
        stackValue.setBounds (243, 136, 150, 24);
        stackValue.setTooltip (stackTip);
        // The interval rows appear only in this layout; the other branch hides them, while the
        // status row stays visible in both.
        for (auto* l : { &intervalCaption, &currentCaption, &intervalValue, &currentValue })
            l->setVisible (true);
        intervalCaption.setBounds (538, 86, 118, 24);
        currentCaption.setBounds (538, 110, 110, 24);
        statusCaption.setBounds (538, 136, 102, 24);
        intervalValue.setBounds (656, 86, 208, 24);
        currentValue.setBounds (656, 110, 208, 24);
        statusValue.setBounds (656, 136, 208, 24);
        // The link opens the changes log and shows that same address as its tooltip.
        const auto address = base + "fwUpgrader/FwBluetoothChangesLog.txt";
        changesLink.setAddress (address);
        changesLink.setTooltip (address);
        changesLink.setButtonText ("Bluetooth firmware changes list");
        changesLink.setColour (juce::HyperlinkButton::textColourId, bluetoothOutline);
    }
    else
    {
        // Any other kind, 0 included: one taller group centred at x 286, the third row relabelled
        // as the hardware version, the status moved to a fourth row, and the connection group and
        // interval rows hidden.
        infoGroup.setBounds (286, 62, 358, 138);
        connectionGroup.setVisible (false);
        serialCaption.setBounds (310, 86, 150, 24);
        firmwareCaption.setBounds (310, 110, 150, 24);
        stackCaption.setBounds (310, 136, 150, 24);
        stackCaption.setText ("Hardware version:", juce::dontSendNotification);
        serialValue.setBounds (446, 86, 174, 24);
        firmwareValue.setBounds (446, 110, 150, 24);
        stackValue.setBounds (446, 136, 150, 24);
        stackValue.setTooltip (hardwareTip);
        for (auto* l : { &intervalCaption, &currentCaption, &intervalValue, &currentValue })
            l->setVisible (false);
        statusCaption.setBounds (310, 162, 150, 24);
        statusValue.setBounds (446, 162, 150, 24);
        // The address keeps the trailing blank the server's file name has.
        changesLink.setAddress (base + "fwUpgrader/BTfwUpgrader.txt ");
        // Here the tooltip shows the support page, while the address points to the upgrade text on
        // the server.
        changesLink.setTooltip (supportPage);
        changesLink.setButtonText ("How to upgrade bluetooth firmware");
        changesLink.setColour (juce::HyperlinkButton::textColourId, bluetoothWhite);
    }
    // Refills the connection labels, because the status text depends on whether the kind is 1.
    showConnectionInfo();
}

void BluetoothPanel::paint (juce::Graphics& g)
{
    // The same background as ConfigPanel::paint, plus the emblem for the host's link, or for no
    // link when there is no host.
    drawPanelBackground (g, panelBackgroundArea (*this));
    drawPanelEmblem (g, getLocalBounds(), panelHost != nullptr ? panelHost->link() : nullptr);
}

} // namespace dorva

/*
 * Builds and drives the device panel of a keyboard editor. It shows the connected keyboard's
 * identity, firmware-update status and progress, preset buttons with a recent-presets list, and,
 * in manual-port mode, MIDI port pickers. The panel holds little state of its own. It reads the
 * keyboard link and the host each time it needs them, and it hands every action to the host, the
 * link or the preset actions through callbacks. The update gate is the host's refuseDuringUpdate.
 * Asynchronous steps such as confirmations, backups, keyboard switches and recent-preset loads
 * capture a SafePointer, so a panel deleted before the callback runs is skipped.
 */
#include "panels/DevicePanel.h"

#include "link/Notifier.h"

#include "DorvaImages.h"
#include "panels/PanelBackground.h"
#include "presets/PresetActions.h"
#include "update/UpdateRequests.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
// Shared by every control set up in this file, so the panel keeps one consistent colour scheme.
const juce::Colour buttonColour (palette::button), buttonOnColour (palette::buttonOn),
    groupOutline (palette::outline), orange (palette::orange), white (palette::white), blue (0xFF0000FF),
    notConnectedGrey (palette::paleGrey);

// Turns a raw MIDI port name into the text shown in the keyboard list; port names that do not
// match a known one are returned unchanged. Both the short and the long form of each name map to
// the same entry, so one model reads alike whichever port name the system reports.
juce::String keyboardEntryText (const juce::String& portName)
{
    if (portName == "Dorva  " || portName == "Dorva")
        return "Dorva First generation";
    if (portName == "Dorva25 USB" || portName == "Dorva25")
        return "Dorva25 USB Second generation";
    if (portName == "Dorva37 USB" || portName == "Dorva37")
        return "Dorva37 USB";
    return portName;
}

// Built fresh on each call; setupLabel gives it to every label, and some labels replace it
// afterwards.
juce::Font labelFont() { return juce::Font ("Arial", 15.0f, juce::Font::plain); }

// Appended to the report button text and to the "searching" title.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
} // namespace

// manualPortSelection decides the layout and whether the MIDI port pickers exist for the user; it
// is fixed for the panel's lifetime.
DevicePanel::DevicePanel (PanelHost* host, bool manualPortSelection)
    : panelHost (host), manualPorts (manualPortSelection)
{
    // Names are set after setupLabel and setupButton run, because setupLabel overwrites a label's
    // name with a generic one.
    setName ("dorvaClass");
    setOpaque (true); // the background covers it: nothing behind it is painted

    connectionGroup.setName ("connection");
    connectionGroup.setText ("Connected Dorva");
    connectionGroup.setColour (juce::GroupComponent::outlineColourId, groupOutline);
    connectionGroup.setColour (juce::GroupComponent::textColourId, juce::Colours::black);
    addAndMakeVisible (connectionGroup);

    const juce::String serialTip ("The serial number of the connected keyboard");
    const juce::String firmwareTip ("The firmware version of the connected keyboard\n\nClick on 'Check new firmware' "
                                    "button to check if a new firmware is available for your keyboard");
    const juce::String bootTip ("The bootloader corresponds to the hardware version of your keyboard.\n\n"
                                "Please mention this parameter value when communicating with Brenna support");
    const juce::String connectionTip ("The connection mode of the connected Dorva\n\n"
                                      "Bootloader: This mode is used to upgrade the firmware only");
    // Caption and value labels share a tooltip, so hovering either part of a row explains it.
    setupLabel (serialCaption, "Hardware serial no.", serialTip);
    setupLabel (firmwareCaption, "Firmware version:", firmwareTip);
    setupLabel (bootLoaderCaption, "Boot loader version:", bootTip);
    setupLabel (connectionCaption, "Connection mode:", connectionTip);
    setupLabel (serialValue, "-", serialTip);
    setupLabel (firmwareValue, "-", firmwareTip);
    setupLabel (bootLoaderValue, "-", bootTip);
    setupLabel (connectionValue, "-", connectionTip);

    setupButton (checkFirmwareButton, "checkFirmware", "Check new firmware", "Click to check if a new firmware is available");
    setupLabel (statusLabel, "-", {});
    setupLabel (warningLabel, "DO NOT DISCONNECT USB CABLE", {});
    warningLabel.setColour (juce::Label::textColourId, juce::Colour (palette::warningRed));
    progressBar.setName ("new component");
    progressBar.setColour (juce::ProgressBar::foregroundColourId, orange);
    addAndMakeVisible (progressBar);
    setupButton (cancelDownloadButton, "cancelDownloadButton", "Cancel",
                 "Click to stop the firmware check or download; the keyboard is not changed");
    setupButton (resetButton, "resetToFactory", "Reset to factory",
                 "Click to reset the keyboard to factory defaults\n\nAll parameters will be reseted to their default value");

    changesLink.setButtonText ("Firmware changes list");
    changesLink.setTooltip ("Click to see all firmware changes list");
    changesLink.setColour (juce::HyperlinkButton::textColourId, groupOutline);
    changesLink.setFont (juce::Font (13.0f), false, juce::Justification::centred);
    // Sets the link address once here; call refreshChangesLink again if the update server base
    // address can change.
    refreshChangesLink();
    addAndMakeVisible (changesLink);

    setupCombo (midiInCombo, "midiInComboBoxXp", "Select Dorva MIDI In",
                "Select the MIDI input device that corresponds to the Dorva");
    setupLabel (midiInLabel, "MIDI In", "Select the MIDI device that corresponds to the Dorva");
    midiInLabel.setName ("midiInLabelXp");
    setupCombo (midiOutCombo, "midiOutComboBoxXp", "Select Dorva MIDI Out",
                "Select the MIDI output device that corresponds to the Dorva");
    setupLabel (midiOutLabel, "MIDI Out", "Select the MIDI output device that corresponds to the Dorva");
    midiOutLabel.setName ("midiOutLabelXp");
    setupButton (rescanButton, "rescanMidiDevicesButtonXp", "Rescan MIDI Devices",
                 "Click to rescan the available MIDI devices");
    // The empty nothing-selected text fits the list's use: it is only shown when two or more
    // keyboards are listed, and an entry is then always selected.
    setupCombo (keyboardList, "multipleDorvaComboBox", {},
                "There are multiple Dorva's connected to Dorva Studio\n\n"
                "Select here which keyboard should be connected to Dorva Studio");

    setupLabel (versionLabel, {}, {});
    versionLabel.setName ("appVersionLabel");
    versionLabel.setFont (juce::Font ("Arial", 14.0f, juce::Font::plain));

    presetsGroup.setName ("presetsGroup");
    presetsGroup.setText ("Presets");
    presetsGroup.setColour (juce::GroupComponent::outlineColourId, groupOutline);
    // Light title: the panel background is dark.
    presetsGroup.setColour (juce::GroupComponent::textColourId, notConnectedGrey);
    addAndMakeVisible (presetsGroup);
    setupButton (loadButton, "loadPresetButton", "Load preset",
                 "Click this button to load a preset file and update your Dorva (Ctrl+O)");
    setupButton (saveButton, "savePresetButton", "Save preset",
                 "Click this button to save the current Dorva parameters into a preset file (Ctrl+S)");
    setupButton (restoreButton, "restoreBackupButton", "Restore backup",
                 "Click to load one of the backups saved automatically before a reset to factory settings, "
                 "a preset load or a firmware update");
    setupLabel (presetFileLabel, "No preset file", "This is the preset file name that is currenty used");
    presetFileLabel.setName ("presetFileNameLabel");
    presetFileLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    setupLabel (undoLabel, {}, "Ctrl+Z undoes the last change made to the keyboard; Ctrl+Shift+Z or Ctrl+Y redoes it");
    undoLabel.setName ("undoLabel");
    undoLabel.setFont (juce::Font (14.0f, juce::Font::plain));
    undoLabel.setJustificationType (juce::Justification::centred);
    undoLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFB8B8B8));

    setupButton (reportButton, "saveReportButton", "Save diagnostic report" + ellipsis,
                 "Click to save a text file for Brenna support: the program and keyboard versions, the last "
                 "1000 MIDI messages and the last messages shown (nothing else about you or this computer)");
    // While nothing answers yet: how a keyboard is found.
    setupLabel (searchHint,
                "Connect the keyboard with its USB cable, or pair a Sky model over Bluetooth in the system's "
                "settings; it is found within a few seconds.",
                {});
    searchHint.setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
    searchHint.setColour (juce::Label::textColourId, notConnectedGrey);
    searchHint.setJustificationType (juce::Justification::topLeft);
    setupLabel (recentCaption, "Recent presets", "Click a preset to load it into the keyboard");
    recentCaption.setColour (juce::Label::textColourId, notConnectedGrey);
    // An empty list sets the "none yet" caption and lays out the caption before any preset actions
    // are attached.
    showRecentPresets ({});

    // setSize triggers resized, so every control gets its bounds here.
    setSize (980, 680);

    // The panel starts disconnected: update widgets are hidden and every action button is disabled
    // until updateControlsEnabled finds a keyboard.
    statusLabel.setVisible (false);
    warningLabel.setVisible (false);
    progressBar.setVisible (false);
    cancelDownloadButton.setVisible (false);
    for (auto* b : { &checkFirmwareButton, &resetButton, &loadButton, &saveButton, &restoreButton })
        b->setEnabled (false);
    setRecentLinksEnabled (false);
    updateProgress = 0.0;
    showNotConnected();
    // In automatic mode the port pickers stay hidden; resized still places them, but they are
    // never shown.
    if (! manualPorts)
        for (juce::Component* c : { (juce::Component*) &midiInCombo, (juce::Component*) &midiInLabel,
                                    (juce::Component*) &midiOutCombo, (juce::Component*) &midiOutLabel,
                                    (juce::Component*) &rescanButton })
            c->setVisible (false);
    keyboardList.setVisible (false);
    versionLabel.setText (juce::String ("Version ") + updaterequests::programVersion,
                          juce::dontSendNotification);
}

DevicePanel::~DevicePanel() = default;

// Every label gets the same font, left justification, white text and a non-editable state; callers
// override single properties afterwards.
void DevicePanel::setupLabel (juce::Label& label, const juce::String& text, const juce::String& tooltip)
{
    label.setName ("new label");
    label.setText (text, juce::dontSendNotification);
    label.setTooltip (tooltip);
    label.setFont (labelFont());
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, white);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::transparent));
    addAndMakeVisible (label);
}

// The panel listens to every button, and buttonClicked routes each click by comparing the button's
// address.
void DevicePanel::setupButton (juce::TextButton& button, const juce::String& name, const juce::String& text,
                              const juce::String& tooltip)
{
    button.setName (name);
    button.setButtonText (text);
    button.setTooltip (tooltip);
    button.setColour (juce::TextButton::buttonColourId, buttonColour);
    button.setColour (juce::TextButton::buttonOnColourId, buttonOnColour);
    button.addListener (this);
    addAndMakeVisible (button);
}

// The panel also listens to every combo box; comboBoxChanged tells the boxes apart by address.
void DevicePanel::setupCombo (juce::ComboBox& box, const juce::String& name, const juce::String& nothingSelected,
                             const juce::String& tooltip)
{
    box.setName (name);
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected (nothingSelected);
    box.setTextWhenNoChoicesAvailable ("(no choices)");
    box.setTooltip (tooltip);
    box.addListener (this);
    addAndMakeVisible (box);
}

// Looks the link up through the host each time rather than caching it, so it is null when there is
// no host or the host has no link.
KeyboardLink* DevicePanel::link() const { return panelHost != nullptr ? panelHost->link() : nullptr; }

// ---------------------------------------------------------------------------------------------

void DevicePanel::paint (juce::Graphics& g)
{
    // The logo's position scales with the size. At 980 x 680 it is at x = round(0.9643*980 - 142)
    // = 803 and y = round(0.975*680 - 52) = 611.
    const auto w = (float) getWidth(), h = (float) getHeight();
    drawPanelBackground (g, panelBackgroundArea (*this));

    // A function-level static, so one cache serves every panel instance.
    static CachedPicture logo; // only the message thread paints
    logo.draw (g, juce::ImageCache::getFromMemory (DorvaImages::logo_png, DorvaImages::logo_pngSize),
               { juce::roundToInt (0.9643f * w - 142.0f), juce::roundToInt (0.975f * h - 52.0f), 142, 52 });
    // The connected model's picture, as every panel shows it.
    drawEmblem (g, getLocalBounds(), { emblemKeys, emblemSky });
}

// Most controls use fixed pixel positions; the presets area and the version label scale through
// prop.
void DevicePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Rounds a fraction of a size to whole pixels, e.g. prop(0.4118, 680) = round(280.02) = 280.
    auto prop = [] (double f, int size) { return juce::roundToInt (f * size); };

    connectionGroup.setBounds (58, 47, 510, 160);
    serialCaption.setBounds (82, 71, 150, 24);
    firmwareCaption.setBounds (82, 95, 150, 24);
    bootLoaderCaption.setBounds (82, 119, 150, 24);
    connectionCaption.setBounds (82, 143, 150, 24);
    serialValue.setBounds (218, 71, 198, 24);
    firmwareValue.setBounds (218, 95, 150, 24);
    bootLoaderValue.setBounds (218, 119, 150, 24);
    connectionValue.setBounds (218, 143, 326, 24);
    keyboardList.setBounds (62, 10, 250, 24);
    // The status label's place depends on statusShowsOutcome and on the presets group, which has
    // not been placed yet at this point; showUpdateOutcome and showUpdateProgress place it again
    // when they run.
    placeStatusLabel();
    warningLabel.setBounds (184, 311, 640, 24);
    progressBar.setBounds (224, 351, 560, 16);
    cancelDownloadButton.setBounds (progressBar.getRight() + 12, progressBar.getY() - 4, 100, 24);
    versionLabel.setBounds (prop (0.4459, w), prop (0.9426, h) - 24, 120, 24);

    // At width 980 this is round(592.02) = 592, so the group's x is 490 - 296 + 14 = 208.
    const int groupWidth = prop (0.6041, w);
    presetsGroup.setBounds (w / 2 - groupWidth / 2 + 14, prop (0.4118, h), groupWidth, prop (0.1765, h));
    loadButton.setBounds (prop (0.2888, w), prop (0.5015, h), 136, 24);
    saveButton.setBounds (prop (0.5929, w), prop (0.5015, h), 136, 24);
    // Between the two preset buttons.
    restoreButton.setBounds ((loadButton.getRight() + saveButton.getX()) / 2 - 68, loadButton.getY(), 136, 24);
    presetFileLabel.setBounds (prop (0.2857, w), prop (0.4456, h), 440, 24);
    undoLabel.setBounds (presetsGroup.getX(), presetsGroup.getBottom() + 4, presetsGroup.getWidth(), 22);
    searchHint.setBounds (82, 170, 470, 34);
    // The recent-preset links are rebuilt elsewhere, so their layout lives in one helper shared
    // with showRecentPresets.
    layOutRecentPresets();

    // The manual-port layout moves these buttons down and to the right, clear of the MIDI pickers
    // at 616..936.
    if (manualPorts)
    {
        checkFirmwareButton.setBounds (784, 176, 136, 24);
        changesLink.setBounds (776, 207, 151, 20);
        resetButton.setBounds (616, 176, 136, 24);
        reportButton.setBounds (616, 216, 180, 24);
    }
    else
    {
        checkFirmwareButton.setBounds (617, 71, 136, 24);
        changesLink.setBounds (769, 73, 184, 20);
        resetButton.setBounds (617, 161, 136, 24);
        reportButton.setBounds (617, 116, 180, 24);
    }
    midiInCombo.setBounds (616, 55, 232, 24);
    midiInLabel.setBounds (856, 55, 80, 24);
    midiOutCombo.setBounds (616, 95, 232, 24);
    midiOutLabel.setBounds (856, 95, 80, 24);
    rescanButton.setBounds (616, 135, 136, 24);
}

// ---------------------------------------------------------------------------------------------

void DevicePanel::setMidiSystemProblem (const juce::String& reason)
{
    // Unchanged reasons are ignored, so repeated reports do not retitle the group.
    if (reason == midiProblem)
        return;
    // This must be worked out before midiProblem changes, because notConnectedTitle depends on it;
    // only a group that is showing the "not connected" title is retitled, so a connected
    // keyboard's title stays.
    const bool shown = connectionGroup.getText() == notConnectedTitle();
    midiProblem = reason;
    if (shown)
    {
        connectionGroup.setText (notConnectedTitle());
        searchHint.setVisible (midiProblem.isEmpty());
    }
}

// An empty reason means MIDI works and the program is searching; any other reason names the MIDI
// failure.
juce::String DevicePanel::notConnectedTitle() const
{
    return midiProblem.isEmpty() ? "Searching for a Dorva keyboard" + ellipsis
                                 : "MIDI system not available (" + midiProblem + ")";
}

// Puts every identity field back to "-", hides the progress bar and shows the default 25-key,
// non-wireless emblem.
void DevicePanel::showNotConnected()
{
    connectionGroup.setText (notConnectedTitle());
    connectionGroup.setColour (juce::GroupComponent::textColourId, notConnectedGrey);
    for (auto* l : { &firmwareValue, &bootLoaderValue, &serialValue, &connectionValue })
        l->setText ("-", juce::dontSendNotification);
    connectionValue.setColour (juce::Label::textColourId, white);
    progressBar.setVisible (false);
    // The hint only helps while the program can look for a keyboard at all.
    searchHint.setVisible (midiProblem.isEmpty());
    setEmblem (25, false);
}

// paint reads emblemKeys and emblemSky. Only the lower half is repainted, and nothing happens if
// both values are unchanged.
void DevicePanel::setEmblem (int keys, bool sky)
{
    if (keys == emblemKeys && sky == emblemSky)
        return;
    emblemKeys = keys;
    emblemSky = sky;
    repaint (getLocalBounds().withTrimmedTop (getHeight() / 2));
}

void DevicePanel::showConnectedKeyboard()
{
    auto* c = link();
    if (c == nullptr)
        return;
    const auto& id = c->identity();
    juce::String title;
    if (c->isBootLoaderConnected())
        title = "Dorva bootloader connected";
    else if (id.bootLoaderVersion < 1.55f)
        title = "Dorva connected";
    else if (id.connectionKind != 0)
        title = juce::String (id.keyCount == 37 ? "Dorva Sky 37" : "Dorva Sky 25") + " connected";
    else
        title = juce::String (id.keyCount == 37 ? "Dorva37 USB" : "Dorva25 USB") + " connected";
    connectionGroup.setText (title);
    connectionGroup.setColour (juce::GroupComponent::textColourId, orange);
    searchHint.setVisible (false);
    const auto model = emblemModelOf (c);
    setEmblem (model.keys, model.sky);

    // Versions show one decimal, e.g. a firmware version of 3.14 reads "3.1".
    firmwareValue.setText (juce::String::formatted ("%.1f", (double) id.firmwareVersion), juce::dontSendNotification);
    bootLoaderValue.setText (juce::String::formatted ("%.1f", (double) id.bootLoaderVersion),
                             juce::dontSendNotification);
    serialValue.setText (id.serialNumber, juce::dontSendNotification);

    // Bootloader mode is checked before Bluetooth, so a keyboard in the bootloader shows as USB
    // Boot Loader whatever its other flags say.
    if (id.fromBootLoader)
    {
        connectionValue.setText ("USB Boot Loader", juce::dontSendNotification);
        connectionValue.setColour (juce::Label::textColourId, orange);
    }
    else if (id.bluetoothLe)
    {
        connectionValue.setText (id.viaAdapter ? "Wireless Bluetooth (Pellow)" : "Wireless Bluetooth",
                                 juce::dontSendNotification);
        connectionValue.setColour (juce::Label::textColourId, blue);
    }
    else
    {
        connectionValue.setText ("USB Normal", juce::dontSendNotification);
        connectionValue.setColour (juce::Label::textColourId, white);
    }
}

// All controls are disabled when no keyboard or bootloader answers, or while a firmware update
// runs in the link or in the host. In bootloader mode only the firmware check and the keyboard
// list are enabled; the reset, preset and recent-preset controls need a normally connected
// keyboard.
void DevicePanel::updateControlsEnabled()
{
    auto* c = link();
    const bool normal = c != nullptr && c->isKeyboardConnected();
    const bool boot = c != nullptr && c->isBootLoaderConnected();
    if ((! normal && ! boot) || (c != nullptr && c->isFirmwareUpdateRunning())
        || (panelHost != nullptr && panelHost->updateInProgress()))
    {
        disableControls();
        return;
    }
    checkFirmwareButton.setEnabled (true);
    keyboardList.setEnabled (true);
    if (manualPorts)
        rescanButton.setEnabled (true);
    for (auto* b : { &resetButton, &loadButton, &saveButton, &restoreButton })
        b->setEnabled (normal);
    setRecentLinksEnabled (normal);
}

// The report and cancel buttons are left alone, because buttonClicked lets them act outside the
// update gate.
void DevicePanel::disableControls()
{
    for (auto* b : { &checkFirmwareButton, &resetButton, &loadButton, &saveButton, &restoreButton })
        b->setEnabled (false);
    keyboardList.setEnabled (false);
    if (manualPorts)
        rescanButton.setEnabled (false);
    setRecentLinksEnabled (false);
}

// Progress mode uses a fixed box. Outcome mode fills the space from just below the connection
// group to just above the presets group, at least 24 px high. In the manual layout it ends 8 px
// left of the reset button, e.g. 616 - 8 = 608, so it is 424 px wide.
void DevicePanel::placeStatusLabel()
{
    if (! statusShowsOutcome)
    {
        statusLabel.setBounds (184, 256, 640, 48);
        return;
    }
    // Between the connection group and the presets, clear of the buttons at the right in the
    // manual-port layout.
    const int top = connectionGroup.getBottom() + 4;
    const int right = manualPorts ? resetButton.getX() - 8 : 824;
    statusLabel.setBounds (184, top, right - 184, juce::jmax (24, presetsGroup.getY() - top - 2));
}

// The cancel button is shown and enabled together, so a hidden cancel button cannot take a click.
void DevicePanel::showDownloadCancel (bool shown)
{
    cancelDownloadButton.setVisible (shown);
    cancelDownloadButton.setEnabled (shown);
}

// Long text is folded into at most two lines: "Done\n\nA\nB\nC" becomes "Done\nA, B, C". Progress
// widgets are hidden first, and the preset controls come back.
void DevicePanel::showUpdateOutcome (const juce::String& text, juce::Colour colour)
{
    hideUpdateProgress();
    // Two lines fit between the connection group and the presets: the headline, then the rest
    // of the text on one line (blank lines dropped).
    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings();
    if (lines.size() > 2)
    {
        const auto rest = juce::StringArray (lines.begin() + 1, lines.size() - 1).joinIntoString (", ");
        lines.removeRange (1, lines.size() - 1);
        lines.add (rest);
    }
    setStatusText (lines.joinIntoString ("\n"), colour);
    statusShowsOutcome = true;
    placeStatusLabel();
    statusLabel.setVisible (true);
}

// Switches the status label to progress mode and hides the preset controls, which
// hideUpdateProgress brings back.
void DevicePanel::showUpdateProgress()
{
    statusShowsOutcome = false;
    placeStatusLabel();
    for (juce::Component* c : { (juce::Component*) &loadButton, (juce::Component*) &saveButton,
                                (juce::Component*) &restoreButton, (juce::Component*) &presetsGroup,
                                (juce::Component*) &presetFileLabel, (juce::Component*) &warningLabel })
        c->setVisible (false);
    statusLabel.setVisible (true);
    progressBar.setVisible (true);
}

// Reverses showUpdateProgress and also hides the warning, the status label and the cancel button;
// the undo label is left as it is.
void DevicePanel::hideUpdateProgress()
{
    statusLabel.setVisible (false);
    warningLabel.setVisible (false);
    progressBar.setVisible (false);
    cancelDownloadButton.setVisible (false);
    for (juce::Component* c : { (juce::Component*) &loadButton, (juce::Component*) &saveButton,
                                (juce::Component*) &restoreButton, (juce::Component*) &presetFileLabel,
                                (juce::Component*) &presetsGroup })
        c->setVisible (true);
}

// Builds the changes-log address from the update server's base address.
void DevicePanel::refreshChangesLink()
{
    changesLink.setAddress (UpdateServerAddress::baseUrl() + "fwUpgrader/FwAppChangesLog.txt");
}

// Sets the text and colour together, so a message never keeps the colour of the previous one.
void DevicePanel::setStatusText (const juce::String& text, juce::Colour colour)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colour);
}

// ---------------------------------------------------------------------------------------------

juce::StringArray DevicePanel::keyboardEntryTexts (const juce::StringArray& portNames)
{
    // Keyboards with the same name get " #1", " #2", " #3" ... in the order of their ports.
    juce::StringArray bases, entries;
    // Example: ports "Dorva25", "Dorva25 USB" and "Dorva37" give two equal bases. The first is
    // added plain, then renamed to "... #1" when the second arrives as "... #2". The third stays
    // "Dorva37 USB".
    for (const auto& port : portNames)
    {
        const auto base = keyboardEntryText (port);
        const int earlier = [&]
        {
            int n = 0;
            for (const auto& b : bases)
                n += b == base ? 1 : 0;
            return n;
        }();
        // Renaming by bases.indexOf works because entries and bases grow together, one item per
        // port.
        if (earlier == 1)
            entries.set (bases.indexOf (base), base + " #1");
        entries.add (earlier > 0 ? base + " #" + juce::String (earlier + 1) : base);
        bases.add (base);
    }
    return entries;
}

// Fewer than two keyboards hide the list. If a later keyboard was selected, the selection goes
// back to the first one and the link reselects.
void DevicePanel::fillKeyboardList (int count, const juce::StringArray& portNames)
{
    if (count < 2)
    {
        if (keyboardList.getSelectedItemIndex() > 0)
        {
            keyboardList.setSelectedItemIndex (0, juce::dontSendNotification);
            if (auto* c = link())
                c->reselectKeyboard();
        }
        keyboardList.setVisible (false);
        keyboardList.clear (juce::dontSendNotification);
        return;
    }

    keyboardList.clear (juce::dontSendNotification);
    const auto entries = keyboardEntryTexts (portNames);
    // Item IDs start at 1 because a combo box treats ID 0 as no item; empty entry texts are
    // skipped.
    for (int i = 0; i < juce::jmin (count, entries.size()); ++i)
        if (entries[i].isNotEmpty())
            keyboardList.addItem (entries[i], i + 1);
    keyboardList.setSelectedItemIndex (0, juce::dontSendNotification);
    keyboardList.setVisible (true);
}

// Returns the link's result, or a fixed code when there is no link.
int DevicePanel::resetToFactory()
{
    auto* c = link();
    return c != nullptr ? c->resetToFactory() : 17;
}

void DevicePanel::setPresetFileName (const juce::String& name)
{
    presetFileLabel.setText (name, juce::dontSendNotification);
}

// Either part is left out when it is empty, so two empty strings clear the label.
void DevicePanel::setUndoText (const juce::String& undo, const juce::String& redo)
{
    juce::StringArray parts;
    if (undo.isNotEmpty())
        parts.add ("Undo: " + undo);
    if (redo.isNotEmpty())
        parts.add ("Redo: " + redo);
    undoLabel.setText (parts.joinIntoString ("      "), juce::dontSendNotification);
}

// The stored pointer and the callback both refer to actions, so actions must outlive this panel or
// be detached before it is destroyed.
void DevicePanel::attachPresetActions (PresetActions& actions)
{
    presetActions = &actions;
    juce::Component::SafePointer<DevicePanel> self (this);
    actions.onRecentChanged = [self, &actions]
    {
        if (self != nullptr)
            self->showRecentPresets (actions.recentPresets());
    };
    showRecentPresets (actions.recentPresets());
}

// Clears the old links and builds one link per file, in the order given, named recentPreset0,
// recentPreset1 and so on. The links are then enabled only while a normal keyboard is connected
// and no update is running.
void DevicePanel::showRecentPresets (const juce::Array<juce::File>& files)
{
    recentFiles = files;
    recentLinks.clear();
    for (int i = 0; i < files.size(); ++i)
    {
        auto* link = recentLinks.add (new juce::HyperlinkButton());
        link->setName ("recentPreset" + juce::String (i));
        link->setButtonText (preset::displayName (files[i]));
        link->setTooltip ("Load " + files[i].getFullPathName());
        link->setFont (juce::Font ("Arial", 14.0f, juce::Font::plain), false,
                       juce::Justification::centredLeft);
        link->setColour (juce::HyperlinkButton::textColourId, white);
        // Later, not inside the click: loading rebuilds this list, and with it this button.
        link->onClick = [self = juce::Component::SafePointer<DevicePanel> (this), i]
        {
            // The load is deferred: the click only queues it, and the index is checked again in
            // clickRecentPreset.
            juce::MessageManager::callAsync ([self, i]
                                             {
                                                 if (self != nullptr)
                                                     self->clickRecentPreset (i);
                                             });
        };
        addAndMakeVisible (link);
    }
    if (files.isEmpty())
    {
        // Says where the list comes from before there is anything in it.
        recentCaption.setText ("Recent presets: none yet", juce::dontSendNotification);
    }
    else
        recentCaption.setText ("Recent presets", juce::dontSendNotification);
    auto* c = link();
    setRecentLinksEnabled (c != nullptr && c->isKeyboardConnected()
                           && (panelHost == nullptr || ! panelHost->updateInProgress()));
    layOutRecentPresets();
}

// Disabled links are also dimmed to 55% opacity, so their state shows even without hovering.
void DevicePanel::setRecentLinksEnabled (bool enabled)
{
    for (auto* l : recentLinks)
    {
        l->setEnabled (enabled);
        l->setAlpha (enabled ? 1.0f : 0.55f);
    }
}

// Each link sits one 22 px row below the previous one, e.g. the third link starts at y = 438 + 44
// = 482.
void DevicePanel::layOutRecentPresets()
{
    recentCaption.setBounds (62, 414, 330, 22);
    for (int i = 0; i < recentLinks.size(); ++i)
        recentLinks[i]->setBounds (74, 438 + 22 * i, 318, 20);
}

// Returns the links' shown names in list order.
juce::StringArray DevicePanel::recentPresetTexts() const
{
    juce::StringArray texts;
    for (auto* l : recentLinks)
        texts.add (l->getButtonText());
    return texts;
}

void DevicePanel::clickRecentPreset (int index)
{
    // A preset load like the "Load preset" button's, minus the chooser.
    if (! juce::isPositiveAndBelow (index, recentFiles.size()) || presetActions == nullptr || panelHost == nullptr
        || panelHost->refuseDuringUpdate())
        return;
    const auto file = recentFiles[index]; // a copy: loading may rebuild the list
    presetActions->loadRecent (file);
}

void DevicePanel::clearPortLists()
{
    midiInCombo.clear (juce::dontSendNotification);
    midiOutCombo.clear (juce::dontSendNotification);
}

// Items get IDs from 1 and the first port is selected without sending a change notification, so
// refilling does not trigger a reselection.
void DevicePanel::setMidiInputList (const juce::StringArray& names)
{
    midiInCombo.clear (juce::dontSendNotification);
    midiInCombo.addItemList (names, 1);
    midiInCombo.setSelectedItemIndex (0, juce::dontSendNotification);
}

void DevicePanel::setMidiOutputList (const juce::StringArray& names)
{
    midiOutCombo.clear (juce::dontSendNotification);
    midiOutCombo.addItemList (names, 1);
    midiOutCombo.setSelectedItemIndex (0, juce::dontSendNotification);
}

// Returns the item texts in list order, including the empty ones.
juce::StringArray DevicePanel::itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

// ---------------------------------------------------------------------------------------------

void DevicePanel::buttonClicked (juce::Button* button)
{
    // Rescan, cancel and report are handled before the update gate; every other button needs a
    // host that does not refuse the action.
    if (button == &rescanButton)
    {
        rescanPorts();
        return;
    }
    // Cancel belongs to the running check or download, which the update gate would refuse.
    if (button == &cancelDownloadButton)
    {
        if (onCancelDownload)
            onCancelDownload();
        return;
    }
    // A report can be saved at any time, also during an update (that is when it helps most).
    if (button == &reportButton)
    {
        if (onSaveDiagnosticReport)
            onSaveDiagnosticReport();
        return;
    }
    // Nothing here may run beside an update (check, download, programming, return).
    if (panelHost == nullptr || panelHost->refuseDuringUpdate())
        return;
    if (button == &checkFirmwareButton)
        checkFirmwareClicked();
    else if (button == &resetButton)
        askToResetToFactory();
    else if (button == &loadButton || button == &saveButton)
        panelHost->presetButtonClicked (button == &saveButton);
    else if (button == &restoreButton)
        panelHost->restoreBackupClicked();
}

// The backup sentence is added only when the host keeps backups.
juce::String DevicePanel::resetQuestion (bool backupKept)
{
    return juce::String ("Reset the keyboard to its factory settings?\n\nEvery setting returns to its factory value.")
           + (backupKept ? "\nA backup of the current settings is kept: \"Restore backup\" brings them back." : "");
}

// Chains three steps, each skipped if the panel is gone: the user confirms, the host backs up the
// settings under "reset", and then, only if the backup step says proceed, the keyboard is reset.
void DevicePanel::askToResetToFactory()
{
    if (panelHost == nullptr)
        return;
    juce::Component::SafePointer<DevicePanel> self (this);
    panelHost->notifier().ask ("Reset to factory", resetQuestion (panelHost->backupsKept()),
                               [self] (bool ok)
                               {
                                   if (! ok || self == nullptr)
                                       return;
                                   self->panelHost->backUpSettings ("reset",
                                                                    [self] (bool proceed)
                                                                    {
                                                                        if (proceed && self != nullptr)
                                                                            self->resetToFactory();
                                                                    });
                               });
}

// Controls stay disabled until updateControlsEnabled runs again.
void DevicePanel::checkFirmwareClicked()
{
    // The update workflow decides whether this keyboard may be updated (and says why not).
    if (link() == nullptr || panelHost == nullptr || panelHost->refuseDuringUpdate())
        return;
    disableControls();
    panelHost->startFirmwareCheck();
}

// Only available in manual mode. The link reselects first, then both pickers are refilled from the
// host's current system ports.
void DevicePanel::rescanPorts()
{
    if (! manualPorts || panelHost == nullptr)
        return;
    if (auto* c = link())
        c->reselectKeyboard();
    setMidiInputList (panelHost->systemPorts().inputNames());
    setMidiOutputList (panelHost->systemPorts().outputNames());
}

// A port change makes the link reselect, and only in manual mode. A keyboard-list change is
// ignored when it picks the keyboard already in use.
void DevicePanel::comboBoxChanged (juce::ComboBox* box)
{
    auto* c = link();
    if (c == nullptr)
        return;
    if (box == &midiInCombo || box == &midiOutCombo)
    {
        if (manualPorts)
            c->reselectKeyboard();
    }
    else if (box == &keyboardList)
    {
        const int picked = keyboardList.getSelectedItemIndex();
        if (picked == c->selectedKeyboard())
            return;
        if (panelHost == nullptr)
            return c->reselectKeyboard();
        // The list shows the keyboard in use until the window agrees to the switch.
        keyboardList.setSelectedItemIndex (c->selectedKeyboard(), juce::dontSendNotification);
        juce::Component::SafePointer<DevicePanel> safe (this);
        panelHost->beforeKeyboardChange (
            [safe, picked] (bool proceed)
            {
                auto* self = safe.getComponent();
                auto* l = self != nullptr ? self->link() : nullptr;
                // The list may have been refilled while the host was deciding, so a picked index
                // past its end is dropped.
                if (! proceed || l == nullptr || picked >= self->keyboardList.getNumItems())
                    return;
                self->keyboardList.setSelectedItemIndex (picked, juce::dontSendNotification);
                l->reselectKeyboard();
            });
    }
}

} // namespace dorva

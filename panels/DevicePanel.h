#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "panels/OutsideLinkButton.h"

namespace dorva
{

class PanelHost;
class KeyboardLink;
class PresetActions;

// The device tab: which keyboard is connected and how, the keyboard selector when several are
// plugged in, the reset to factory settings, the preset buttons, the firmware-update status and
// (on systems whose port names cannot be trusted) manual MIDI port selection. It owns no keyboard
// data: it shows what the link holds and forwards every action to it.
class DevicePanel : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    DevicePanel (PanelHost* host, bool manualPortSelection);
    ~DevicePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void showNotConnected();
    // Why the MIDI system cannot be used (empty when it can): shown instead of "Dorva not
    // connected", since no keyboard can be found then.
    void setMidiSystemProblem (const juce::String& reason);
    void showConnectedKeyboard();
    void updateControlsEnabled();
    void disableControls();
    void showUpdateProgress();
    void hideUpdateProgress();
    void setStatusText (const juce::String& text, juce::Colour colour);
    // The Cancel button beside the progress bar, shown while the update check or the image
    // download runs; a click calls onCancelDownload.
    void showDownloadCancel (bool shown);
    std::function<void()> onCancelDownload;
    // How a check or download ended: the panel is back to normal (presets shown) and the text
    // stays above the presets, with room for four lines.
    void showUpdateOutcome (const juce::String& text, juce::Colour colour);
    // The changes link follows the update server's address.
    void refreshChangesLink();
    OutsideLinkButton& changesLinkComponent() { return changesLink; }
    void showWarningLabel (bool shown) { warningLabel.setVisible (shown); }
    // What the check-firmware button does, also run by the device-selection dialog.
    void runCheckFirmwareAction() { checkFirmwareClicked(); }

    void fillKeyboardList (int count, const juce::StringArray& portNames);
    int getSelectedKeyboardIndex() const { return keyboardList.getSelectedItemIndex(); }
    int getKeyboardListSize() const { return keyboardList.getNumItems(); }

    int resetToFactory();
    // "Reset to factory": asks first, keeps a backup, then resets.
    void askToResetToFactory();
    static juce::String resetQuestion (bool backupKept);
    // The name of the preset last saved or loaded.
    void setPresetFileName (const juce::String& name);
    // What Undo and Redo would do (empty: nothing), shown below the presets.
    void setUndoText (const juce::String& undo, const juce::String& redo = {});
    // The "Recent presets" list follows these actions' list; a click loads the file through them.
    void attachPresetActions (PresetActions& actions);
    void showRecentPresets (const juce::Array<juce::File>& files);

    // "Save diagnostic report…"; the program sets what it does (nothing when unset).
    std::function<void()> onSaveDiagnosticReport;

    void enableRescanButton() { rescanButton.setEnabled (true); }
    void clearPortLists();
    void setMidiInputList (const juce::StringArray& names);
    void setMidiOutputList (const juce::StringArray& names);
    juce::StringArray getMidiInputNames() const { return itemsOf (midiInCombo); }
    juce::StringArray getMidiOutputNames() const { return itemsOf (midiOutCombo); }
    int getSelectedMidiInputIndex() const { return midiInCombo.getSelectedItemIndex(); }
    int getSelectedMidiOutputIndex() const { return midiOutCombo.getSelectedItemIndex(); }

    bool isManualPortSelection() const { return manualPorts; }
    double updateProgress = 0.0;

    // Entry texts of the keyboard selector for these port names, equal names told apart.
    static juce::StringArray keyboardEntryTexts (const juce::StringArray& portNames);

    // For tests and the snapshot tool.
    juce::String connectionTitle() const { return connectionGroup.getText(); }
    juce::Label& serialValueLabel() { return serialValue; }
    juce::Label& firmwareValueLabel() { return firmwareValue; }
    juce::Label& bootLoaderValueLabel() { return bootLoaderValue; }
    juce::Label& connectionValueLabel() { return connectionValue; }
    juce::Label& statusLabelComponent() { return statusLabel; }
    juce::Label& warningLabelComponent() { return warningLabel; }
    juce::TextButton& checkFirmwareButtonComponent() { return checkFirmwareButton; }
    juce::TextButton& resetButtonComponent() { return resetButton; }
    juce::TextButton& loadButtonComponent() { return loadButton; }
    juce::TextButton& saveButtonComponent() { return saveButton; }
    juce::TextButton& restoreButtonComponent() { return restoreButton; }
    juce::TextButton& reportButtonComponent() { return reportButton; }
    juce::TextButton& cancelDownloadButtonComponent() { return cancelDownloadButton; }
    juce::GroupComponent& presetsGroupComponent() { return presetsGroup; }
    juce::Label& searchHintComponent() { return searchHint; }
    juce::StringArray recentPresetTexts() const;
    int emblemKeyCount() const { return emblemKeys; }
    bool emblemIsSky() const { return emblemSky; }
    void clickRecentPreset (int index);
    juce::Label& presetFileLabelComponent() { return presetFileLabel; }
    juce::Label& undoLabelComponent() { return undoLabel; }
    juce::ComboBox& keyboardListComponent() { return keyboardList; }
    juce::ComboBox& midiInComboComponent() { return midiInCombo; }
    juce::ProgressBar& progressBarComponent() { return progressBar; }

private:
    KeyboardLink* link() const;
    void checkFirmwareClicked();
    void rescanPorts();
    static juce::StringArray itemsOf (const juce::ComboBox& box);
    void setupLabel (juce::Label& label, const juce::String& text, const juce::String& tooltip);
    void setupButton (juce::TextButton& button, const juce::String& name, const juce::String& text,
                      const juce::String& tooltip);
    void setupCombo (juce::ComboBox& box, const juce::String& name, const juce::String& nothingSelected,
                     const juce::String& tooltip);

    juce::String notConnectedTitle() const;
    void layOutRecentPresets();
    void placeStatusLabel();
    void setRecentLinksEnabled (bool enabled);
    void setEmblem (int keys, bool sky);

    PanelHost* const panelHost;
    const bool manualPorts;
    juce::String midiProblem;

    juce::GroupComponent connectionGroup;
    juce::Label serialCaption, firmwareCaption, bootLoaderCaption, connectionCaption;
    juce::Label serialValue, firmwareValue, bootLoaderValue, connectionValue;
    juce::TextButton checkFirmwareButton;
    juce::Label statusLabel, warningLabel;
    juce::ProgressBar progressBar { updateProgress };
    juce::TextButton cancelDownloadButton;
    bool statusShowsOutcome = false; // the status line sits above the presets, not the progress bar
    juce::TextButton resetButton;
    OutsideLinkButton changesLink { panelHost };
    juce::ComboBox midiInCombo;
    juce::Label midiInLabel;
    juce::ComboBox midiOutCombo;
    juce::Label midiOutLabel;
    juce::TextButton rescanButton;
    juce::ComboBox keyboardList;
    juce::Label versionLabel;
    juce::GroupComponent presetsGroup;
    juce::TextButton loadButton, saveButton, restoreButton;
    juce::Label presetFileLabel;
    juce::Label undoLabel;
    juce::TextButton reportButton;
    juce::Label searchHint;
    juce::Label recentCaption;
    juce::OwnedArray<juce::HyperlinkButton> recentLinks;
    juce::Array<juce::File> recentFiles;
    PresetActions* presetActions = nullptr;
    int emblemKeys = 25;
    bool emblemSky = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};

} // namespace dorva

#pragma once

#include "model/AssignmentModel.h"
#include "model/RegisterOwner.h"
#include "panels/AssignmentsKeyboardView.h"
#include "panels/ConfigPanel.h"

#include <vector>

namespace dorva
{

class KeyboardLink;

// The Assignments tab: the assignment of every key, button and pedal and the global assignment
// options. The user picks a control on the keyboard picture, edits its fields, and saves the
// modified controls; global options are written as soon as they change. The records and options
// live in the link's AssignmentModel; this panel shows them, applies the editing rules and owns
// the assignment registers and GlobalAssignOptions while it exists.
class AssignmentsPanel : public ConfigPanel,
                         public RegisterOwner,
                         public juce::ComboBox::Listener,
                         public juce::Button::Listener,
                         public juce::Slider::Listener
{
public:
    static constexpr int noSelection = -1;
    static constexpr int allControls = -2;

    explicit AssignmentsPanel (PanelHost* host);
    ~AssignmentsPanel() override;

    // A keyboard was identified in normal mode and the register map rebuilt: the selection, copy
    // source and selection pictures of the previous model are dropped, records and options go to
    // their defaults, and the layout follows the new model.
    void keyboardIdentified();
    void adaptToKeyboard();
    void resetAssignments();
    void resetPanel();
    void fullReadFinished();
    void factoryResetDone();
    void assignmentsResetFinished (int status);

    // From the keyboard picture: select the control, or deselect it when it is the selected one.
    void controlClicked (int controlIndex);
    int selectedControl() const { return selected; }
    void showSelectedControl (int controlIndex);
    // Markers of one control (or allControls), the field markers and the save buttons; for all
    // controls and for the buttons, also the transpose rule and the octave marker.
    void refreshMarkers (int controlIndex = allControls);
    // "Save modified to Dorva": checks every unsaved control, then writes them. `done` hears true
    // once the keyboard confirmed every write (at once when nothing is unsaved), false when a
    // record failed its check (the alert is shown), a write failed (the link shows the error) or
    // there is no keyboard.
    void saveModified (std::function<void (bool saved)> done = {});
    // Every unsaved control goes back to its saved record; nothing is written.
    void discardUnsaved();
    int unsavedCount() const;

    // The option controls from the model's options (for example after the curves panel changed
    // the curve or the aftertouch option).
    void showGlobalOptions();

    AssignmentsKeyboardView& keyboardView() { return graphics; }
    juce::Viewport& keyboardViewport() { return viewport; }
    juce::Slider& minMaxSlider() { return rangeSlider; }
    // The Min and Max labels follow the slider's thumbs (called by the look and feel after it
    // painted them; positions in pixels from the slider's left edge).
    void placeRangeLabels (int minPosition, int maxPosition);

    // RegisterOwner
    void fillRegister (int index, uint32_t* words, int count) override;
    void takeRegister (int index, const uint32_t* words, int count) override;
    void registerWritten (int index, int status) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

private:
    KeyboardLink* link() const;
    AssignmentModel* model() const;
    bool linkOpen() const;
    float firmware() const;
    int optionsRegister() const;

    void setupLabel (juce::Label& label, const juce::String& name, const juce::String& text);
    void setupCombo (juce::ComboBox& box, const juce::String& name, const juce::StringArray& items,
                     const juce::String& tooltip);
    void setupToggle (juce::ToggleButton& toggle, const juce::String& name, const juce::String& text,
                      const juce::String& tooltip);
    void setupButton (juce::TextButton& button, const juce::String& name, const juce::String& text,
                      const juce::String& tooltip);
    void setupMarker (juce::Label& label, const juce::String& name, juce::Rectangle<int> bounds);

    void clearSelection();
    void setSelectionButtonsEnabled();
    void updatePerControlEnabled();
    void updateAftertouchEnabled();
    void updatePreviews();
    void updateRangeTexts();
    void rebuildNumberList (int type, int number);
    void setChannelSelector (int channel);
    void setCurveSelector (int curve);
    // The message rules for the selected control: which fields may be edited and, with
    // changeRecord, the fields the message forces in the record.
    void applyMessageRules (bool changeRecord);
    void editSelected (const std::function<void (AssignmentRecord&)>& change);
    void applyTransposeRule();
    void writeRegisters (const std::vector<uint8_t>& indices, const juce::String& action = {});
    void writeOptions();
    void showAlert (const juce::String& title, const juce::String& text, bool warning);
    void syncCurveSelection();
    void refreshMarkersWithoutTranspose (int controlIndex);

    AssignmentsKeyboardView graphics { *this };
    juce::Viewport viewport;

    juce::GroupComponent individualGroup, aftertouchGroup, globalGroup;
    juce::Label minLabel, maxLabel, oldChannelLabel, firmwareHint;
    juce::ComboBox oldChannelCombo;
    juce::ComboBox aftertouchTypeCombo, firstAftertouchCombo;
    juce::Label aftertouchTypeLabel, firstAftertouchLabel;
    juce::ToggleButton atFollowsToggle, globalChannelToggle, globalCurvesToggle, transposeToggle, pitchToggle;
    juce::ComboBox modeCombo, channelCombo, messageCombo, numberCombo, initialCombo, curveCombo;
    juce::Label modeLabel, channelLabel, messageLabel, numberLabel, initialLabel, curveLabel, rangeTitle;
    juce::TextButton resetAllButton, readAllButton;
    juce::TextButton resetSelectedButton, readSelectedButton, saveButton, cancelButton, copyButton, pasteButton;
    juce::Label modeMarker, channelMarker, messageMarker, numberMarker, initialMarker, curveMarker, rangeMarker;
    juce::Label aftertouchPreview, messagePreview;
    juce::Slider rangeSlider { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };

    int selected = noSelection;
    int selectedId = noSelection;
    bool ownsRegisters = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssignmentsPanel)
};

} // namespace dorva

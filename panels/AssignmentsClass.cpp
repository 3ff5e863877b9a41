/*
 * Builds the key assignment panel and connects its selectors to the AssignmentModel owned by the
 * link (MidiController). A click on a control graphic selects one control index.
 * showSelectedControl copies that record into the selectors, and applyMessageRules enables or
 * forces the selectors that fit its message type. Listener callbacks edit the record through
 * editSelected, and refreshMarkers redraws the changed-field markers and the Save and Cancel
 * buttons. Global options go to the keyboard at once through writeOptions; per-control edits stay
 * pending until saveModified writes them through the panel host. After keyboardIdentified the
 * panel is the link's register owner, and its register hooks forward to the link's
 * assignmentRegisters, then refresh the view from lastUpdate.
 */
#include "panels/AssignmentsClass.h"

#include "link/MidiController.h"
#include "link/SysEx.h"
#include "panels/PanelHost.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace dorva
{

namespace
{
const juce::Colour assignmentsWhite (0xFFFFFFFF), assignmentsOutline (0xFFFF6E00),
    assignmentsMarkerColour (0xFFFF7300), assignmentsButtonColour (0xFFFF7C07),
    assignmentsButtonOnColour (0xFFFF9D44);

constexpr const char* modeHelp =
    "Select the key or button behavior:\n\nBUTTONS \n- Switch will operate in toggle mode: On->Off->On \n\n"
    "- Push will operate in push button mode: On<->Off \n\nKEYS\n- Single: Keys will send single MIDI events "
    "(followed by Aftertouch events if enabled) \n\n- Continuous: Keys will generate continuous MIDI events "
    "sensitive to the velocity";

constexpr const char* atFollowsUserText = "AT follows User curve";
constexpr const char* atFollowsUserTip =
    "If this option is checked, Aftertouch message will follow the aftertouch user curve as defined in curves "
    "panel. This parameter is global, it will affect all the keys.";
constexpr const char* atFollowsVelocityText = "AT follows Vel. curve";
constexpr const char* atFollowsVelocityTip =
    "If this option is checked, Aftertouch message will follow the key velocity curve as defined in curves "
    "panel. This parameter is global, it will affect all the keys.";

// Indices into curveCombo's list, where User 1 ... 4 are 0 ... 3. As with every selector here, the
// item id is index + 1, so linearCurve is id 5.
constexpr int linearCurve = 4, onOffCurve = 5;

// Ids 1 ... 16 show channels 1 ... 16 and stand for channel values 0 ... 15.
juce::StringArray channelItems()
{
    juce::StringArray items;
    for (int i = 1; i <= 16; ++i)
        items.add (juce::String (i));
    return items;
}

// A rounded share of a size: prop (0.9841, 600) = 590.
int prop (double fraction, int size) { return juce::roundToInt (fraction * size); }

bool isNoteOrControlChange (int type) { return type == messageType::note || type == messageType::controlChange; }
} // namespace

AssignmentsClass::AssignmentsClass (PanelHost* host) : ConfigPanel ("assignmentsClass", host)
{
    // The three group frames are added first, before the controls drawn inside them.
    for (auto* group : { &individualGroup, &aftertouchGroup, &globalGroup })
    {
        group->setColour (juce::GroupComponent::outlineColourId, assignmentsOutline);
        group->setColour (juce::GroupComponent::textColourId, assignmentsWhite);
        addAndMakeVisible (*group);
    }
    individualGroup.setName ("fullAssign210");
    individualGroup.setText ("Individual parameters");
    aftertouchGroup.setName ("fullAssign200");
    aftertouchGroup.setText ("Aftertouch");
    globalGroup.setName ("fullAssign203");
    globalGroup.setText ("Global parameters");

    viewport.setName ("new viewport");
    // The viewport does not own graphics (false) and scrolls vertically only.
    viewport.setViewedComponent (&graphics, false);
    viewport.setScrollBarsShown (false, true);
    viewport.setScrollBarThickness (16);
    addAndMakeVisible (viewport);

    // The old-firmware channel selector, its label and the hint are made here but stay hidden
    // until adaptToKeyboard finds firmware not above version::fw115.
    setupCombo (oldChannelCombo, "midiChannelSegmentComboBox", channelItems(),
                "Select the MIDI channel that Dorva will use to send notes");
    setupLabel (oldChannelLabel, "midiChannelLabel", "MIDI Channel");
    setupLabel (firmwareHint, "moreAssignLaterLabel", "Please update your Dorva firmware to get all assignments features");

    setupCombo (aftertouchTypeCombo, "fullAssign209", { "None", "Poly. key pressure", "Channel pressure" },
                "Aftertouch type:\n\nSelect the type of Aftertouch messages sent by the Dorva.\n\nSelect 'None' to "
                "disable Aftertouch. \n\nThis parameter is global, it will affect all the keys.");
    setupLabel (aftertouchTypeLabel, "fullAssign201", "Aftertouch Message");
    setupCombo (firstAftertouchCombo, "fullAssign208", { "Zero", "Note velocity" },
                "First Aftertouch value: \n\nSelect the first value of Aftertouch message. \n\nIf 'Zero' is selected "
                "Aftertouch will ramp smoothly from 0 to the key pressure.\n\nIf 'Note velocity' is selected, the "
                "first value will equal to the note velocity. \n\nThis parameter is global, it will affect all the "
                "keys.");
    setupLabel (firstAftertouchLabel, "fullAssign202", "First Aftertouch value");
    setupToggle (atFollowsToggle, "fullAssign207", atFollowsVelocityText, atFollowsVelocityTip);
    setupToggle (globalChannelToggle, "fullAssign204", "Global MIDI channel",
                 "If this option is checked, each update of the below MIDI channel will affect all keys");
    setupToggle (globalCurvesToggle, "fullAssign205", "Global velocity curves",
                 "If this option is checked, each update of the below velocity curve will affect all keys");
    setupToggle (transposeToggle, "fullAssign206", "Enable transpose",
                 "If this option is checked, keep [SUSTAIN] button pressed and [OCT+/-] buttons will transpose the "
                 "note up/down");
    setupToggle (pitchToggle, "fullAssign2060", "Enable Pitch functions",
                 "If this option is checked, hold [PITCH +/-] buttons pressed and hit any key to change MIDI channel, "
                 "velocity curve or After touch modes on the fly.\n\nNew settings are not saved, they will be "
                 "temporarily used until the keyboard is powered OFF\n\nThis feature is available from firmware V2.0");

    setupCombo (modeCombo, "fullAssign221", { "Single", "Continuous" }, modeHelp);
    setupLabel (modeLabel, "fullAssign211", "Mode");
    setupCombo (channelCombo, "fullAssign222", channelItems(),
                "Select the MIDI channel for the selected key/button.\n\nIf 'Global MIDI channel' is selected above, "
                "any update will affect all keys");
    setupLabel (channelLabel, "fullAssign213", "MIDI Channel");
    setupCombo (messageCombo, "fullAssign223",
                { "None", "Note", "Control Change", "Program Change", "Pitch +", "Pitch -" },
                "Select the MIDI message sent by the selected key.");
    setupLabel (messageLabel, "fullAssign215", "Message");
    setupCombo (numberCombo, "fullAssign224", { "None" },
                "Select the message number (depend on selected message, Note/CC/PC/.. number");
    setupLabel (numberLabel, "fullAssign217", "Number");
    setupCombo (initialCombo, "fullAssign225", { "Min", "Max" },
                "Select the first value sent by the keys or button \n\nMin->Max is the default value. \n\nSelect Min "
                "to revert the values sent by the keys/buttons");
    setupLabel (initialLabel, "fullAssign219", "Initial value");
    setupCombo (curveCombo, "fullAssign230", { "User 1", "User 2", "User 3", "User 4", "Linear", "On/Off" },
                "Select the velocity curve to apply to the selected key. \n\nIf 'Global velocity curves' option is "
                "checked above, updating this control will affect all keys");
    setupLabel (curveLabel, "fullAssign226", "Velocity curve");
    setupLabel (rangeTitle, "fullAssign228", "Min & Max values");

    setupButton (resetAllButton, "resetDefaultButton", "Reset all to default",
                 "Click to reset this panel to default values");
    setupButton (readAllButton, "readParamsFromDorva", "Read all from Dorva",
                 "Click to read all these parameters from the connected Dorva");
    setupButton (resetSelectedButton, "fullAssign51", "Reset selected to default",
                 "Click to reset the selected key/button to its default value");
    setupButton (readSelectedButton, "fullAssign52", "Read selected from Dorva",
                 "Click to read the selected key/button from the Dorva");
    setupButton (saveButton, "fullAssign53", "Save modified to Dorva",
                 "Click to save all modified keys/buttons assignments to Dorva");
    setupButton (cancelButton, "fullAssign54", "Cancel",
                 "Click to cancel the modifications done on the selected key/button");
    setupButton (copyButton, "fullAssign55", "Copy", "Click to copy the selected key assignment");
    setupButton (pasteButton, "fullAssign56", "Paste", "Click to paste the copied key to the selected key");

    // Markers get fixed bounds here; resized later moves each one just past its title's text.
    setupMarker (modeMarker, "fullAssign212", { 98, 133, 24, 16 });
    setupMarker (channelMarker, "fullAssign214", { 267, 133, 24, 16 });
    setupMarker (messageMarker, "fullAssign216", { 363, 133, 24, 16 });
    setupMarker (numberMarker, "fullAssign218", { 532, 133, 24, 16 });
    setupMarker (initialMarker, "fullAssign220", { 733, 133, 24, 16 });
    setupMarker (curveMarker, "fullAssign227", { 880, 134, 24, 16 });
    setupMarker (rangeMarker, "fullAssign229", { 177, 200, 24, 16 });

    setupLabel (aftertouchPreview, "fullAssign107", "-");
    setupLabel (messagePreview, "fullAssign108", "-");
    for (auto* preview : { &aftertouchPreview, &messagePreview })
    {
        preview->setFont (juce::Font ("Arial", 13.0f, juce::Font::italic));
        preview->setColour (juce::Label::textColourId, juce::Colour (0xFFFFB066));
    }

    rangeSlider.setName ("fullAssign231");
    // Whole values 0 ... 127; applyMessageRules raises the start to 1 for key velocities.
    rangeSlider.setRange (0.0, 127.0, 1.0);
    rangeSlider.setMinAndMaxValues (0.0, 127.0, juce::dontSendNotification);
    rangeSlider.setTooltip ("Select the minimum and maximum values sent by the selected key/button");
    rangeSlider.addListener (this);
    addAndMakeVisible (rangeSlider);
    // After the slider, so that they are painted where the slider's thumbs have just put them.
    setupLabel (minLabel, "fullAssign250", {});
    setupLabel (maxLabel, "fullAssignMaxValLabel", {});
    maxLabel.setJustificationType (juce::Justification::centredRight);
    for (auto* label : { &minLabel, &maxLabel })
    {
        label->setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
        label->setInterceptsMouseClicks (false, false);
    }

    // setSize lays out every child through resized before the old-firmware widgets are hidden.
    setSize (panelWidth, panelHeight);
    for (juce::Component* c : { (juce::Component*) &oldChannelCombo, (juce::Component*) &oldChannelLabel,
                                (juce::Component*) &firmwareHint })
        c->setVisible (false);
    // resetPanel works without a link, because every model access it makes is null-checked.
    resetPanel();
    setPanelEnabled (false);
}

AssignmentsClass::~AssignmentsClass()
{
    // Only a panel that claimed ownership in keyboardIdentified hands it back, so the link does
    // not keep this panel as owner after it is destroyed.
    if (auto* l = link(); l != nullptr && ownsRegisters)
        l->setRegisterOwner (OwnerPanel::Assignments, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Set-up helpers

void AssignmentsClass::setupLabel (juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, assignmentsWhite);
    addAndMakeVisible (label);
}

void AssignmentsClass::setupCombo (juce::ComboBox& box, const juce::String& name, const juce::StringArray& items,
                                   const juce::String& tooltip)
{
    box.setName (name);
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable ("(no choices)");
    // Item ids start at 1, so getSelectedId () - 1 gives the list index and -1 means nothing is
    // selected; comboBoxChanged ignores that case.
    box.addItemList (items, 1);
    box.setTooltip (tooltip);
    box.addListener (this);
    addAndMakeVisible (box);
}

void AssignmentsClass::setupToggle (juce::ToggleButton& toggle, const juce::String& name, const juce::String& text,
                                    const juce::String& tooltip)
{
    toggle.setName (name);
    toggle.setButtonText (text);
    toggle.setTooltip (tooltip);
    toggle.setColour (juce::ToggleButton::textColourId, assignmentsWhite);
    toggle.addListener (this);
    addAndMakeVisible (toggle);
}

void AssignmentsClass::setupButton (juce::TextButton& button, const juce::String& name, const juce::String& text,
                                    const juce::String& tooltip)
{
    button.setName (name);
    button.setButtonText (text);
    button.setTooltip (tooltip);
    button.setColour (juce::TextButton::buttonColourId, assignmentsButtonColour);
    button.setColour (juce::TextButton::buttonOnColourId, assignmentsButtonOnColour);
    button.addListener (this);
    addAndMakeVisible (button);
}

void AssignmentsClass::setupMarker (juce::Label& label, const juce::String& name, juce::Rectangle<int> bounds)
{
    label.setName (name);
    label.setFont (juce::Font ("Arial", 15.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({});
    label.setColour (juce::Label::textColourId, assignmentsMarkerColour);
    label.setBounds (bounds);
    addAndMakeVisible (label);
}

void AssignmentsClass::paint (juce::Graphics& g)
{
    ConfigPanel::paint (g);
    // Toggle texts are drawn dark; a light chip behind each keeps them readable on the dark panel.
    const juce::Font font ("Arial", 14.5f, juce::Font::plain);
    for (auto* toggle : { &atFollowsToggle, &globalChannelToggle, &globalCurvesToggle, &transposeToggle, &pitchToggle })
    {
        if (! toggle->isVisible())
            continue;
        const int textWidth = font.getStringWidth (toggle->getButtonText());
        // The chip covers the 24-pixel tick box plus the text and 4 pixels, no wider than the
        // toggle, then grows 3 pixels sideways and 1 up and down. Text 100 pixels wide in a
        // 160-wide toggle gives a 128-wide chip before it grows.
        const auto chip = toggle->getBounds().withWidth (juce::jmin (toggle->getWidth(), 24 + textWidth + 4)).expanded (3, 1);
        // A greyer chip marks a disabled toggle, which is why updateAftertouchEnabled repaints
        // when that state flips.
        g.setColour (juce::Colour (toggle->isEnabled() ? 0xFFDADADA : 0xFF9A9A9A));
        g.fillRoundedRectangle (chip.toFloat(), 4.0f);
    }
}

void AssignmentsClass::resized()
{
    const int h = getHeight();
    individualGroup.setBounds (37, 111, 890, 125);
    viewport.setBounds (16, 218, 912, 336);
    aftertouchGroup.setBounds (36, 5, 532, 99);
    // A minLabel already moved by placeRangeLabels keeps its x; only the first layout, at x 0,
    // uses 324. maxLabel is handled the same way.
    minLabel.setBounds (minLabel.getX() == 0 ? 324 : minLabel.getX(), 182, 348, 24);
    oldChannelCombo.setBounds (471, 89, 80, 24);
    oldChannelLabel.setBounds (463, 55, 96, 24);
    firmwareHint.setBounds (141, 159, 736, 24);
    globalGroup.setBounds (576, 6, 351, 99);
    aftertouchTypeCombo.setBounds (52, 48, 150, 24);
    aftertouchTypeLabel.setBounds (52, 22, 150, 24);
    firstAftertouchCombo.setBounds (235, 48, 150, 24);
    firstAftertouchLabel.setBounds (235, 22, 150, 24);
    atFollowsToggle.setBounds (400, 49, 160, 24);
    globalChannelToggle.setBounds (585, 34, 160, 24);
    globalCurvesToggle.setBounds (585, 66, 160, 24);
    transposeToggle.setBounds (751, 34, 160, 24);
    pitchToggle.setBounds (751, 66, 160, 24);
    // The Number list is the widest: its longest controller names ("CC2: Breath controller coarse")
    // are shown whole.
    modeCombo.setBounds (58, 154, 100, 24);
    modeLabel.setBounds (58, 130, 48, 24);
    channelCombo.setBounds (184, 154, 64, 24);
    channelLabel.setBounds (179, 130, 96, 24);
    messageCombo.setBounds (280, 154, 140, 24);
    messageLabel.setBounds (280, 130, 96, 24);
    numberCombo.setBounds (446, 154, 236, 24);
    numberLabel.setBounds (444, 130, 96, 24);
    initialCombo.setBounds (706, 154, 74, 24);
    initialLabel.setBounds (705, 130, 96, 24);
    curveCombo.setBounds (808, 154, 100, 24);
    curveLabel.setBounds (804, 130, 96, 24);
    // Each change marker just after its title's text.
    const juce::Font titleFont ("Arial", 15.0f, juce::Font::plain);
    // Each marker moves to 3 pixels past its title text, measured in the title font; only x
    // changes, and y stays from setupMarker.
    for (auto [marker, title] : { std::pair { &modeMarker, &modeLabel }, std::pair { &channelMarker, &channelLabel },
                                  std::pair { &messageMarker, &messageLabel }, std::pair { &numberMarker, &numberLabel },
                                  std::pair { &initialMarker, &initialLabel }, std::pair { &curveMarker, &curveLabel } })
        marker->setTopLeftPosition (title->getX() + 3 + titleFont.getStringWidth (title->getText()), marker->getY());
    rangeTitle.setBounds (56, 196, 128, 24);
    // The bottom rows follow the panel height: with height 600 the Reset/Read all row sits at 590
    // - 24 = 566 and the per-control row at 562 - 24 = 538.
    resetAllButton.setBounds (317, prop (0.9841, h) - 24, 136, 24);
    readAllButton.setBounds (501, prop (0.9841, h) - 24, 136, 24);
    const int row = prop (0.9374, h) - 24;
    resetSelectedButton.setBounds (117, row, 168, 24);
    readSelectedButton.setBounds (301, row, 168, 24);
    saveButton.setBounds (485, row, 168, 24);
    cancelButton.setBounds (669, row, 64, 24);
    copyButton.setBounds (741, row, 64, 24);
    pasteButton.setBounds (813, row, 64, 24);
    aftertouchPreview.setBounds (52, 76, 196, 24);
    messagePreview.setBounds (710, 197, 200, 24);
    rangeSlider.setBounds (200, 188, 480, 41);
    maxLabel.setBounds (maxLabel.getX() == 0 ? 544 : maxLabel.getX(), 212, 129, 24);
}

void AssignmentsClass::placeRangeLabels (int minPosition, int maxPosition)
{
    // The min label starts 10 pixels right of the min thumb and the max label ends 10 pixels left
    // of the max thumb, both measured from the slider's left edge.
    minLabel.setTopLeftPosition (rangeSlider.getX() + minPosition + 10, minLabel.getY());
    maxLabel.setTopLeftPosition (rangeSlider.getX() + maxPosition - maxLabel.getWidth() - 10, maxLabel.getY());
}

// ---------------------------------------------------------------------------------------------
// Link and model

MidiController* AssignmentsClass::link() const { return panelHost != nullptr ? panelHost->link() : nullptr; }

// The model is reached through the link; without a panel host or link every caller gets nullptr
// and does nothing.
AssignmentModel* AssignmentsClass::model() const
{
    auto* l = link();
    return l != nullptr ? &l->assignmentModel() : nullptr;
}

bool AssignmentsClass::linkOpen() const
{
    auto* l = link();
    return l != nullptr && l->isKeyboardConnected();
}

float AssignmentsClass::firmware() const
{
    auto* l = link();
    // 0 stands for no link; adaptToKeyboard treats 0 as unknown firmware when it shows the
    // first-aftertouch controls.
    return l != nullptr ? l->registerMap().identity().firmwareVersion : 0.0f;
}

int AssignmentsClass::optionsRegister() const
{
    auto* l = link();
    // RegisterMap::absent when there is no link or the map has no global options register.
    return l != nullptr ? l->registerMap().indexOf (Role::GlobalAssignOptions) : RegisterMap::absent;
}

void AssignmentsClass::writeRegisters (const std::vector<uint8_t>& indices, const juce::String& action)
{
    // Nothing is sent for an empty list, so callers can pass a change list straight through.
    if (link() != nullptr && ! indices.empty())
        panelHost->writeRegisters (indices, action);
}

void AssignmentsClass::saveModified (std::function<void (bool)> done)
{
    auto* l = link();
    auto* m = model();
    // Without a connected keyboard, done gets false and nothing is checked.
    if (l == nullptr || m == nullptr || ! l->isKeyboardConnected())
    {
        if (done)
            done (false);
        return;
    }
    // The model checks the edits and collects the registers; a failed check is shown as a warning
    // and nothing is written.
    const auto result = m->saveModified();
    if (result.code != saveCheck::ok)
    {
        showAlert (result.title, result.text, true);
        if (done)
            done (false);
        return;
    }
    // Nothing modified counts as success.
    if (result.registers.empty())
    {
        if (done)
            done (true);
        return;
    }
    // Without a callback the write starts with no completion handler; with one, done reports
    // whether the write status was ok.
    if (! done)
        return panelHost->writeRegisters (result.registers, "Save assignments");
    panelHost->writeRegisters (result.registers, "Save assignments",
                               [done] (int status, int) { done (status == sysex::status::ok); });
}

void AssignmentsClass::discardUnsaved()
{
    auto* m = model();
    if (m == nullptr)
        return;
    // Every unsaved control drops back through cancel, then the selectors and markers are redrawn
    // from the model.
    for (int i = 0; i < m->controlCount(); ++i)
        if (m->isUnsaved (i))
            m->cancel (i);
    if (selected != noSelection)
        showSelectedControl (selected);
    refreshMarkers (allControls);
}

int AssignmentsClass::unsavedCount() const
{
    auto* m = model();
    int count = 0;
    for (int i = 0; m != nullptr && i < m->controlCount(); ++i)
        count += m->isUnsaved (i) ? 1 : 0;
    return count;
}

void AssignmentsClass::writeOptions()
{
    const int index = optionsRegister();
    // Only the global options register is written, and nothing when the map lacks it.
    if (index != RegisterMap::absent)
        writeRegisters ({ (uint8_t) index });
}

void AssignmentsClass::showAlert (const juce::String& title, const juce::String& text, bool warning)
{
    if (panelHost != nullptr)
        panelHost->notifier().show (title, text, warning ? Notifier::Icon::Warning : Notifier::Icon::Info);
}

void AssignmentsClass::syncCurveSelection()
{
    if (panelHost != nullptr)
        panelHost->syncCurveSelection();
}

// ---------------------------------------------------------------------------------------------
// Keyboard and defaults

void AssignmentsClass::keyboardIdentified()
{
    auto* l = link();
    if (l == nullptr)
        return;
    // From here the link sends assignment register traffic to this panel; ownsRegisters lets the
    // destructor undo this.
    l->setRegisterOwner (OwnerPanel::Assignments, this);
    ownsRegisters = true;

    // A control index of the previous model can name another control, or none, on this one.
    clearSelection();
    if (auto* m = model())
        m->clearCopySource();
    // Records first, then options and widgets, then the layout for the firmware, which
    // adaptToKeyboard reads from the new map.
    resetAssignments();
    resetPanel();
    adaptToKeyboard();
}

void AssignmentsClass::adaptToKeyboard()
{
    const float fw = firmware();
    // Firmware newer than version::fw115 shows every child whose name starts with fullAssign;
    // older firmware sees only the single channel selector and the update hint.
    const bool full = fw > version::fw115;
    if (auto* l = link())
        graphics.updateForModel (l->registerMap(), full);
    clearSelection();

    for (auto* child : getChildren())
        if (child->getName().startsWith ("fullAssign"))
            child->setVisible (full);
    for (juce::Component* c : { (juce::Component*) &oldChannelCombo, (juce::Component*) &oldChannelLabel,
                                (juce::Component*) &firmwareHint })
        c->setVisible (! full);

    // A firmware of 0 is read as unknown and still shows the first-aftertouch selector and the
    // follow toggle.
    const bool firstAftertouchShown = full && (fw > version::fw125 || fw == 0.0f);
    for (juce::Component* c : { (juce::Component*) &firstAftertouchCombo, (juce::Component*) &firstAftertouchLabel,
                                (juce::Component*) &atFollowsToggle })
        c->setVisible (firstAftertouchShown);

    // Above version::fw205 the follow toggle speaks of the user curve, otherwise of the velocity
    // curve.
    const bool userCurve = fw > version::fw205;
    atFollowsToggle.setButtonText (userCurve ? atFollowsUserText : atFollowsVelocityText);
    atFollowsToggle.setTooltip (userCurve ? atFollowsUserTip : atFollowsVelocityTip);

    repaint();
    // Below version::fw195, pitch functions are switched off in the model as well as on the
    // toggle.
    if (fw < version::fw195)
    {
        pitchToggle.setEnabled (false);
        pitchToggle.setToggleState (false, juce::dontSendNotification);
        if (auto* m = model())
            m->options().enablePitchFunctions = false;
    }
    else
    {
        pitchToggle.setEnabled (true);
    }
    // The pitch pictures appear only above version::fw195 with the toggle on.
    graphics.setPitchFunctionsShown (fw > version::fw195 && pitchToggle.getToggleState());
    refreshMarkers (allControls);
    graphics.repaint();
}

void AssignmentsClass::resetAssignments()
{
    if (auto* m = model())
        m->resetRecords();
    // Markers only, with no transpose rule, because that rule can write to the keyboard.
    refreshMarkersWithoutTranspose (allControls);
}

void AssignmentsClass::resetPanel()
{
    clearSelection();
    if (auto* m = model())
    {
        m->resetOptions();
        m->clearCopySource();
    }
    // Changes the link's register image itself, not just the model's options; skipped when the map
    // has no options register.
    if (auto* l = link(); l != nullptr && optionsRegister() != RegisterMap::absent)
        l->registerImage()[(size_t) optionsRegister()][0] = 16;

    // Nothing is modified right after a reset, so Save and Cancel start disabled.
    saveButton.setEnabled (false);
    cancelButton.setEnabled (false);
    showGlobalOptions();
}

void AssignmentsClass::clearSelection()
{
    graphics.clearSelectionPictures();
    // Every selector below is set without notification, so no listener edits a record while the
    // selection is cleared.
    selected = noSelection;
    selectedId = noSelection;
    messageCombo.setSelectedId (messageType::none + 1, juce::dontSendNotification);
    // The number list is rebuilt as for a None message.
    rebuildNumberList (messageType::none, 0);
    modeCombo.setSelectedId (0, juce::dontSendNotification);
    initialCombo.setSelectedId (0, juce::dontSendNotification);
    for (auto* marker : { &modeMarker, &channelMarker, &messageMarker, &numberMarker, &initialMarker, &curveMarker,
                          &rangeMarker })
        marker->setText ({}, juce::dontSendNotification);
    rangeTitle.setText ("Min & Max values", juce::dontSendNotification);
    setSelectionButtonsEnabled();
    updatePerControlEnabled();
    updatePreviews();
    updateRangeTexts();
}

void AssignmentsClass::setSelectionButtonsEnabled()
{
    auto* m = model();
    const bool any = selected != noSelection && m != nullptr;
    // Copy needs a selected key or touch button; Paste also needs the copy source to be one.
    const bool copyable = any && m->isKeyOrTouchButton (selected);
    readSelectedButton.setEnabled (any);
    resetSelectedButton.setEnabled (any);
    copyButton.setEnabled (copyable);
    pasteButton.setEnabled (copyable && m->isKeyOrTouchButton (m->copySource()));
}

void AssignmentsClass::showGlobalOptions()
{
    auto* m = model();
    const AssignOptions options = m != nullptr ? m->options() : AssignOptions {};
    oldChannelCombo.setSelectedId (options.globalChannel + 1, juce::dontSendNotification);
    aftertouchTypeCombo.setSelectedId (options.aftertouchType + 1, juce::dontSendNotification);
    firstAftertouchCombo.setSelectedId (options.firstAftertouchValue + 1, juce::dontSendNotification);
    atFollowsToggle.setToggleState (options.atFollowsUserCurve, juce::dontSendNotification);
    globalChannelToggle.setToggleState (options.globalMidiChannel, juce::dontSendNotification);
    globalCurvesToggle.setToggleState (options.globalVelocityCurves, juce::dontSendNotification);
    transposeToggle.setToggleState (options.enableTranspose, juce::dontSendNotification);
    pitchToggle.setToggleState (options.enablePitchFunctions, juce::dontSendNotification);
    // With a control selected, the channel and curve selectors show that control's record, so the
    // options' values appear there only without a selection.
    if (selected == noSelection)
    {
        channelCombo.setSelectedId (options.controlChannel + 1, juce::dontSendNotification);
        curveCombo.setSelectedId (options.curve + 1, juce::dontSendNotification);
    }
    graphics.showTranspose (options.enableTranspose);
    graphics.setPitchFunctionsShown (firmware() > version::fw195 && options.enablePitchFunctions);
    updateAftertouchEnabled();
    updatePerControlEnabled();
    updatePreviews();
    updateRangeTexts();
}

void AssignmentsClass::updateAftertouchEnabled()
{
    // Id 1 is None; the other aftertouch settings are editable only for another type and a
    // connected keyboard.
    const bool on = aftertouchTypeCombo.getSelectedId() != 1 && linkOpen();
    firstAftertouchCombo.setEnabled (on);
    // Repaints only on a change, because paint draws the toggle's chip in a colour that depends on
    // its enabled state.
    if (atFollowsToggle.isEnabled() != on)
    {
        atFollowsToggle.setEnabled (on);
        repaint (atFollowsToggle.getBounds().expanded (4));
    }
}

void AssignmentsClass::updatePerControlEnabled()
{
    // With a selection everything is enabled first, then applyMessageRules (false) disables what
    // the message type does not use, without changing the record.
    if (selected != noSelection)
    {
        for (juce::Component* c : { (juce::Component*) &modeCombo, (juce::Component*) &messageCombo,
                                    (juce::Component*) &channelCombo, (juce::Component*) &numberCombo,
                                    (juce::Component*) &rangeSlider, (juce::Component*) &initialCombo,
                                    (juce::Component*) &curveCombo })
            c->setEnabled (true);
        applyMessageRules (false);
        return;
    }
    for (juce::Component* c : { (juce::Component*) &modeCombo, (juce::Component*) &messageCombo,
                                (juce::Component*) &numberCombo, (juce::Component*) &rangeSlider,
                                (juce::Component*) &initialCombo })
        c->setEnabled (false);
    // Without a selection the channel and curve selectors edit the global value, so each is usable
    // only when its global toggle is on and a keyboard is connected.
    channelCombo.setEnabled (globalChannelToggle.getToggleState() && linkOpen());
    curveCombo.setEnabled (globalCurvesToggle.getToggleState() && linkOpen());
    // The On/Off item, which the CC rules may disable, comes back for choosing a global curve.
    curveCombo.setItemEnabled (onOffCurve + 1, true);
}

void AssignmentsClass::updatePreviews()
{
    auto* m = model();
    // Both previews show "-" when there is no model or no selection.
    if (m == nullptr || selected == noSelection)
    {
        aftertouchPreview.setText ("-", juce::dontSendNotification);
        messagePreview.setText ("-", juce::dontSendNotification);
        return;
    }
    const auto& record = m->current (selected);
    aftertouchPreview.setText (dorva::aftertouchPreview (record, m->options().aftertouchType),
                               juce::dontSendNotification);
    messagePreview.setText (dorva::messagePreview (record), juce::dontSendNotification);
}

// ---------------------------------------------------------------------------------------------
// The selected control

void AssignmentsClass::controlClicked (int controlIndex)
{
    auto* m = model();
    // Indices outside the model's control range are ignored.
    if (m == nullptr || ! juce::isPositiveAndBelow (controlIndex, m->controlCount()))
        return;

    // Clicking the selected control again deselects it.
    if (controlIndex == selected)
    {
        clearSelection();
        refreshMarkers (allControls);
        return;
    }

    // The old highlight is removed before the new one is drawn; selectedId keeps the model's id
    // for the index.
    if (selected != noSelection)
        graphics.showSelected (selected, false);
    graphics.showSelected (controlIndex, true);
    selected = controlIndex;
    selectedId = m->controlIdOf (controlIndex);
    showSelectedControl (controlIndex);
    setSelectionButtonsEnabled();
}

void AssignmentsClass::rebuildNumberList (int type, int number)
{
    numberCombo.clear (juce::dontSendNotification);
    numberCombo.addItemList (numberList (type), 1);
    // Only Note, CC and Program Change offer numbers, and for them number n is item id n + 1
    // (number 60 is id 61); other types show item 1.
    const bool offersNumbers =
        type == messageType::note || type == messageType::controlChange || type == messageType::programChange;
    numberCombo.setSelectedId (offersNumbers ? number + 1 : 1, juce::dontSendNotification);
}

// Also keeps options.controlChannel in step; a channel outside 0 ... 15 only moves the selector.
void AssignmentsClass::setChannelSelector (int channel)
{
    channelCombo.setSelectedId (channel + 1, juce::dontSendNotification);
    // Firmware after 1.15 takes the options' channel from this selector.
    if (auto* m = model(); m != nullptr && juce::isPositiveAndBelow (channel, 16))
        m->options().controlChannel = channel;
}

void AssignmentsClass::setCurveSelector (int curve)
{
    curveCombo.setSelectedId (curve + 1, juce::dontSendNotification);
    // Curves outside 0 ... 5 are shown but never stored in the options.
    if (auto* m = model(); m != nullptr && juce::isPositiveAndBelow (curve, 6))
        m->options().curve = curve;
}

void AssignmentsClass::showSelectedControl (int controlIndex)
{
    auto* m = model();
    // Redraws only the control that is still selected; any other index is ignored.
    if (m == nullptr || controlIndex != selected)
        return;
    const auto& record = m->current (controlIndex);
    // Buttons offer Switch/Push and cannot send Pitch + or Pitch -, while keys offer
    // Single/Continuous. Both lists use ids 1 and 2, so record.mode () + 1 picks the right item in
    // either.
    const bool button = m->controlKind (controlIndex) == ControlKind::Button;

    modeCombo.clear (juce::dontSendNotification);
    modeCombo.addItemList (button ? juce::StringArray { "Switch", "Push" } : juce::StringArray { "Single", "Continuous" },
                           1);
    modeCombo.setSelectedId (record.mode() + 1, juce::dontSendNotification);
    messageCombo.setItemEnabled (messageType::pitchPlus + 1, ! button);
    messageCombo.setItemEnabled (messageType::pitchMinus + 1, ! button);
    messageCombo.setSelectedId (record.messageType() + 1, juce::dontSendNotification);
    // Rebuilt after the message type is shown, with the record's number selected in the new list.
    rebuildNumberList (record.messageType(), record.number());
    setCurveSelector (record.curve());
    setChannelSelector (record.channel());
    rangeSlider.setMinAndMaxValues (record.minimum(), record.maximum(), juce::dontSendNotification);
    initialCombo.setSelectedId (record.initialValue() + 1, juce::dontSendNotification);

    updatePerControlEnabled();
    updateRangeTexts();
    updatePreviews();
    refreshMarkers (controlIndex);
}

void AssignmentsClass::applyMessageRules (bool changeRecord)
{
    auto* m = model();
    if (m == nullptr || selected == noSelection)
        return;
    auto record = m->current (selected);
    const bool keyOrTouch = m->isKeyOrTouchButton (selected);
    const int type = record.messageType();

    // Every flag starts enabled, and each case turns off the selectors its message type does not
    // use. forcedMode, initialShowsMin and the curve rule below decide what a disabled selector
    // shows.
    bool mode = true, channel = true, number = true, curve = true, initial = true;
    bool slider = true, onOffItem = true, initialShowsMin = false;
    int forcedMode = -1; // the mode shown when the selector is disabled
    juce::String title ("Min & Max Values");
    double rangeStart = 0.0;

    switch (type)
    {
        case messageType::note:
            // Notes from a key or touch button: always Single, with a velocity range starting at
            // 1. The slider works only with the Linear curve, and the initial value not with
            // On/Off. Changing the record raises a minimum of 0 to 1.
            if (keyOrTouch)
            {
                mode = false;
                forcedMode = 0;
                title = "Velocity range";
                rangeStart = 1.0;
                slider = record.curve() == linearCurve;
                initial = record.curve() != onOffCurve;
                if (changeRecord)
                {
                    record.setMode (0);
                    record.setMinimum (juce::jmax (1, record.minimum()));
                }
            }
            else
            {
                // A note from any other control sends one velocity, so the curve and initial value
                // are fixed: Linear, minimum 0, initial Min.
                curve = false;
                initial = false;
                initialShowsMin = true;
                title = "Note velocity";
                if (changeRecord)
                {
                    record.setCurve (linearCurve);
                    record.setMinimum (0);
                    record.setInitialValue (0);
                }
            }
            break;

        case messageType::controlChange:
            if (keyOrTouch)
            {
                // On/Off is offered only in mode 0. If a CC is switched to mode 1 while On/Off is
                // chosen, the curve turns to Linear when the record may change.
                onOffItem = record.mode() == 0;
                if (changeRecord && record.mode() == 1 && record.curve() == onOffCurve)
                    record.setCurve (linearCurve);
                slider = record.curve() == linearCurve;
                initial = record.curve() != onOffCurve;
            }
            else
            {
                // A CC from any other control always uses Linear.
                curve = false;
                if (changeRecord)
                    record.setCurve (linearCurve);
            }
            break;

        case messageType::programChange:
            // Program change is always mode 0, Linear and initial Min.
            mode = false;
            forcedMode = 0;
            curve = false;
            initial = false;
            initialShowsMin = true;
            if (changeRecord)
            {
                record.setMode (0);
                record.setCurve (linearCurve);
                record.setInitialValue (0);
            }
            break;

        case messageType::pitchPlus:
        case messageType::pitchMinus:
            // Pitch messages are always mode 1 with number 0 and the full 0 ... 127 range; only
            // controls other than keys and touch buttons may choose the initial value.
            mode = false;
            forcedMode = 1;
            number = false;
            curve = false;
            slider = false;
            initial = ! keyOrTouch;
            initialShowsMin = keyOrTouch;
            if (changeRecord)
            {
                record.setMode (1);
                record.setNumber (0);
                record.setCurve (linearCurve);
                record.setMinimum (0);
                record.setMaximum (127);
                // The selector shows "Min" and cannot be changed, so the record says the same.
                if (keyOrTouch)
                    record.setInitialValue (0);
            }
            break;

        default: // None, and message numbers the program does not know
            // Every per-control selector is off. Only a real None clears the number and range; a
            // message type the program does not know keeps its record.
            mode = channel = number = curve = initial = slider = false;
            if (changeRecord && type == messageType::none)
            {
                record.setNumber (0);
                record.setMinimum (0);
                record.setMaximum (127);
            }
            break;
    }

    // With changeRecord false (from updatePerControlEnabled) only the widgets change and the model
    // is left alone.
    if (changeRecord)
        m->setCurrent (selected, record);

    modeCombo.setEnabled (mode);
    channelCombo.setEnabled (channel);
    numberCombo.setEnabled (number);
    curveCombo.setEnabled (curve);
    initialCombo.setEnabled (initial);
    rangeSlider.setEnabled (slider);
    curveCombo.setItemEnabled (onOffCurve + 1, onOffItem);
    rangeTitle.setText (title, juce::dontSendNotification);

    // What the disabled selectors show.
    modeCombo.setSelectedId ((forcedMode >= 0 ? forcedMode : record.mode()) + 1, juce::dontSendNotification);
    // A disabled curve selector shows Linear for Note through Pitch -, in messageType's numeric
    // order; for None it shows the record's curve.
    const bool curveShowsLinear = ! curve && type >= messageType::note && type <= messageType::pitchMinus;
    curveCombo.setSelectedId ((curveShowsLinear ? linearCurve : record.curve()) + 1, juce::dontSendNotification);
    initialCombo.setSelectedId ((initialShowsMin ? 0 : record.initialValue()) + 1, juce::dontSendNotification);
    if (! number)
        numberCombo.setSelectedId (1, juce::dontSendNotification);

    // The range start becomes the slider's lower bound, and a stored minimum below it is shown at
    // the bound: a key note with minimum 0 shows 1. None and pitch messages always show 0 ... 127.
    rangeSlider.setRange (rangeStart, 127.0, 1.0);
    if (type == messageType::none || type == messageType::pitchPlus || type == messageType::pitchMinus)
        rangeSlider.setMinAndMaxValues (0.0, 127.0, juce::dontSendNotification);
    else
        rangeSlider.setMinAndMaxValues (juce::jmax ((double) record.minimum(), rangeStart), record.maximum(),
                                        juce::dontSendNotification);
}

void AssignmentsClass::updateRangeTexts()
{
    auto* m = model();
    juce::String minText, maxText;
    // The curve comes from the selector, not the record, so without a selection it is the global
    // curve; -1 when nothing is chosen.
    const int curve = curveCombo.getSelectedId() - 1;

    if (m != nullptr && selected != noSelection)
    {
        const auto& record = m->current (selected);
        const int type = record.messageType();
        if (isNoteOrControlChange (type))
        {
            // User curves set the range themselves, so only a hint is shown.
            if (curve >= 0 && curve < linearCurve)
            {
                minText = "Use Velocity curves to setup range";
            }
            else if (curve == linearCurve)
            {
                // A note from a button or pedal sends only the maximum, so maximum 100 shows
                // "Single velocity: 100". Other cases show both ends with three digits, such as
                // "Min: 005".
                if (type == messageType::note && ! m->isKeyOrTouchButton (selected))
                {
                    minText = juce::String::formatted ("Single velocity: %03d", record.maximum());
                }
                else
                {
                    minText = juce::String::formatted ("Min: %03d", record.minimum());
                    maxText = juce::String::formatted ("Max: %03d", record.maximum());
                }
            }
            else if (curve == onOffCurve)
            {
                minText = "Use On/Off Velocity curve to setup range";
            }
        }
        else
        {
            // Messages other than Note and CC have no range to edit.
            rangeSlider.setEnabled (false);
        }
    }
    minLabel.setText (minText, juce::dontSendNotification);
    maxLabel.setText (maxText, juce::dontSendNotification);

    // The thumbs show what the chosen curve sends.
    auto* l = link();
    // The thumbs move only with a link, firmware at or above version::fw115 and a chosen curve.
    if (l == nullptr || firmware() < version::fw115 || curve < 0)
        return;
    const bool recordRange = selected != noSelection && m != nullptr
                             && isNoteOrControlChange (m->current (selected).messageType());
    if (curve < linearCurve)
    {
        // A user curve puts the thumbs at its table's smallest and largest values.
        const auto& values = l->curveTable().curve (curve);
        const auto [low, high] = std::minmax_element (values.begin(), values.end());
        rangeSlider.setMinAndMaxValues (*low, *high, juce::dontSendNotification);
    }
    else if (curve == onOffCurve)
    {
        // On/Off puts both thumbs on the single on/off value.
        const int value = l->curveTable().onOffValue();
        rangeSlider.setMinAndMaxValues (value, value, juce::dontSendNotification);
    }
    else if (recordRange)
    {
        const auto& record = m->current (selected);
        // Linear shows the record's range, with its minimum raised to the slider's current lower
        // bound.
        rangeSlider.setMinAndMaxValues (juce::jmax ((double) record.minimum(), rangeSlider.getMinimum()),
                                        record.maximum(), juce::dontSendNotification);
    }
    // The thumbs still show the global curve, but without a selection the slider cannot be
    // dragged.
    if (selected == noSelection)
        rangeSlider.setEnabled (false);
}

// Edits a copy of the selected record and stores it back with setCurrent. Nothing happens without
// a selection, and nothing is written to the keyboard here.
void AssignmentsClass::editSelected (const std::function<void (AssignmentRecord&)>& change)
{
    auto* m = model();
    if (m == nullptr || selected == noSelection)
        return;
    auto record = m->current (selected);
    change (record);
    m->setCurrent (selected, record);
}

// ---------------------------------------------------------------------------------------------
// Markers and the transpose rule

void AssignmentsClass::refreshMarkersWithoutTranspose (int controlIndex)
{
    auto* m = model();
    if (m == nullptr)
        return;

    // A control's marker text comes from the model; controls without a marker label in graphics
    // are skipped.
    auto showMarker = [this, m] (int c)
    {
        if (auto* label = graphics.markerLabel (c))
            label->setText (m->marker (c), juce::dontSendNotification);
    };
    if (controlIndex == allControls)
        for (int c = 0; c < m->controlCount(); ++c)
            showMarker (c);
    else
        showMarker (controlIndex);

    // The field markers follow the selected control; with no selection the mask is 0.
    const int mask = selected != noSelection ? m->fieldMarkerMask (selected) : 0;
    modeMarker.setText (AssignmentModel::fieldMarker (mask, recordField::mode), juce::dontSendNotification);
    channelMarker.setText (AssignmentModel::fieldMarker (mask, recordField::channel), juce::dontSendNotification);
    messageMarker.setText (AssignmentModel::fieldMarker (mask, recordField::message), juce::dontSendNotification);
    numberMarker.setText (AssignmentModel::fieldMarker (mask, recordField::number), juce::dontSendNotification);
    initialMarker.setText (AssignmentModel::fieldMarker (mask, recordField::initialValue), juce::dontSendNotification);
    curveMarker.setText (AssignmentModel::fieldMarker (mask, recordField::curve), juce::dontSendNotification);
    rangeMarker.setText (AssignmentModel::fieldMarker (mask, recordField::minMax), juce::dontSendNotification);

    // Save covers every modified control; Cancel only the selected one.
    saveButton.setEnabled (m->anyUnsaved());
    cancelButton.setEnabled (selected != noSelection && m->isUnsaved (selected));

    const auto& map = m->registerMap();
    // The octave marker lights when either OCT+ or OCT- differs from its default.
    graphics.setOctaveMarker (m->differsFromDefault (map.controlIndex (NamedControl::OctUp))
                              || m->differsFromDefault (map.controlIndex (NamedControl::OctDown)));
}

void AssignmentsClass::refreshMarkers (int controlIndex)
{
    refreshMarkersWithoutTranspose (controlIndex);
    auto* m = model();
    // The transpose rule runs after a full refresh or after a change to a control that is not a
    // key or touch button; edits to keys and touch buttons skip it.
    if (m != nullptr && (controlIndex == allControls || ! m->isKeyOrTouchButton (controlIndex)))
        applyTransposeRule();
}

void AssignmentsClass::applyTransposeRule()
{
    auto* m = model();
    // When the model's enforceTranspose returns true, transpose is switched off on the toggle and
    // in the picture, and the options register is written at once.
    if (m == nullptr || ! m->enforceTranspose())
        return;
    transposeToggle.setToggleState (false, juce::dontSendNotification);
    graphics.showTranspose (false);
    writeOptions();
}

// ---------------------------------------------------------------------------------------------
// Register hooks

void AssignmentsClass::fillRegister (int index, uint32_t* words, int count)
{
    // Filling is left to the link's assignment register owner.
    if (auto* l = link())
        l->assignmentRegisters().fillRegister (index, words, count);
}

void AssignmentsClass::takeRegister (int index, const uint32_t* words, int count)
{
    auto* l = link();
    if (l == nullptr)
        return;
    auto& owner = l->assignmentRegisters();
    owner.takeRegister (index, words, count);
    // lastUpdate describes what that call changed; a register it does not handle leaves the panel
    // alone.
    const auto update = owner.lastUpdate;
    if (! update.handled)
        return;

    if (update.optionsChanged)
        showGlobalOptions();
    // Only a record of the selected control redraws the selectors.
    if (update.controlIndex >= 0 && update.controlIndex == selected)
        showSelectedControl (selected);
    // The transpose rule may write; it waits for the end of the read (fullReadFinished) so that a
    // running read is never cut short.
    refreshMarkersWithoutTranspose (allControls);
    syncCurveSelection();
}

void AssignmentsClass::registerWritten (int index, int status)
{
    auto* l = link();
    if (l == nullptr)
        return;
    auto& owner = l->assignmentRegisters();
    owner.registerWritten (index, status);
    const auto update = owner.lastUpdate;
    if (! update.handled)
        return;

    if (update.optionsChanged)
        showGlobalOptions();
    // After a write, the selectors are redrawn only when the selected control's write failed; a
    // success leaves them as they are.
    if (update.writeFailed && update.controlIndex >= 0 && update.controlIndex == selected)
        showSelectedControl (selected);
    refreshMarkersWithoutTranspose (allControls);
    syncCurveSelection();
}

void AssignmentsClass::fullReadFinished()
{
    // The link has inferred "Global MIDI channel" and "Global velocity curves" from the records.
    showGlobalOptions();
    if (selected != noSelection)
        showSelectedControl (selected);
    // Unlike the per-register hooks, this refresh includes the transpose rule, now that the read
    // is over.
    refreshMarkers (allControls);
    syncCurveSelection();
}

void AssignmentsClass::factoryResetDone()
{
    if (auto* m = model())
        m->resetOptions();
    showGlobalOptions();
    // The selection highlight is drawn again; records are not touched here.
    if (selected != noSelection)
        graphics.showSelected (selected, true);
}

void AssignmentsClass::assignmentsResetFinished (int status)
{
    auto* l = link();
    auto* m = model();
    if (l == nullptr || m == nullptr)
        return;
    // A failed reset shows the keyboard's error text and reads nothing.
    if (status != sysex::status::ok)
    {
        showAlert (l->modelName() + " Error", "[Reset all assignments]\n\n" + sysex::errorText (status), true);
        return;
    }
    m->resetOptions();
    showGlobalOptions();
    syncCurveSelection();
    // On success the options return to their defaults and every assignment register is read back
    // from the keyboard.
    l->startRead (m->readAllList());
}

// ---------------------------------------------------------------------------------------------
// Listeners

void AssignmentsClass::comboBoxChanged (juce::ComboBox* box)
{
    auto* m = model();
    if (m == nullptr)
        return;
    auto& options = m->options();
    // Id 0 (nothing selected) gives -1 and is ignored.
    const int index = box->getSelectedId() - 1;
    if (index < 0)
        return;

    // The global aftertouch settings and the old channel selector change the options and are
    // written at once.
    if (box == &oldChannelCombo || box == &aftertouchTypeCombo || box == &firstAftertouchCombo)
    {
        if (box == &oldChannelCombo)
            options.globalChannel = index;
        else if (box == &aftertouchTypeCombo)
            options.aftertouchType = index;
        else
            options.firstAftertouchValue = index;
        updateAftertouchEnabled();
        updatePreviews();
        writeOptions();
        return;
    }

    if (box == &channelCombo)
    {
        // The options' channel always follows. With Global MIDI channel on, every control takes
        // the channel and the changed registers are written now; otherwise only the selected
        // record changes and waits for Save.
        options.controlChannel = index;
        if (globalChannelToggle.getToggleState())
        {
            const auto change = m->applyGlobalChannel (index, selected != noSelection);
            writeRegisters (change.registers, "Global MIDI channel");
            refreshMarkers (allControls);
        }
        else
        {
            editSelected ([index] (AssignmentRecord& r) { r.setChannel (index); });
            refreshMarkers (selected);
        }
        updatePreviews();
        return;
    }

    if (box == &curveCombo)
    {
        options.curve = index;
        // With Global velocity curves on, applyGlobalCurve changes the controls and its registers
        // are written now; a selected control sending Note or CC also takes the curve in its
        // pending record.
        if (globalCurvesToggle.getToggleState())
        {
            const auto change = m->applyGlobalCurve (index, selected != noSelection);
            // A selected touch button follows the selector too.
            if (selected != noSelection && isNoteOrControlChange (m->current (selected).messageType()))
                editSelected ([index] (AssignmentRecord& r) { r.setCurve (index); });
            writeRegisters (change.registers, "Global velocity curve");
            syncCurveSelection();
        }
        else
        {
            editSelected ([index] (AssignmentRecord& r) { r.setCurve (index); });
        }
        // The curve decides which range widgets are usable, so the message rules run again and may
        // change the record.
        applyMessageRules (true);
        updateRangeTexts();
        // Markers of all controls after a global change, of the selected control otherwise.
        refreshMarkers (selected != noSelection && ! globalCurvesToggle.getToggleState() ? selected : allControls);
        return;
    }

    // The remaining selectors edit the selected record and do nothing without one.
    if (selected == noSelection)
        return;

    if (box == &modeCombo)
    {
        editSelected ([index] (AssignmentRecord& r) { r.setMode (index); });
        applyMessageRules (true);
    }
    else if (box == &messageCombo)
    {
        // A new message type needs its own number list and rules, which may reset the mode,
        // number, curve, range and initial value.
        editSelected ([index] (AssignmentRecord& r) { r.setMessageType (index); });
        const auto& record = m->current (selected);
        rebuildNumberList (record.messageType(), record.number());
        applyMessageRules (true);
    }
    else if (box == &numberCombo)
    {
        editSelected ([index] (AssignmentRecord& r) { r.setNumber (index); });
    }
    else if (box == &initialCombo)
    {
        editSelected ([index] (AssignmentRecord& r) { r.setInitialValue (index); });
    }
    updateRangeTexts();
    updatePreviews();
    refreshMarkers (selected);
}

void AssignmentsClass::buttonClicked (juce::Button* button)
{
    auto* m = model();
    auto* l = link();
    if (m == nullptr || l == nullptr)
        return;
    auto& options = m->options();
    const bool on = button->getToggleState();

    if (button == &globalChannelToggle)
    {
        options.globalMidiChannel = on;
        // Turning Global MIDI channel on pushes the shown channel to every control at once;
        // turning it off only changes the option.
        if (on && channelCombo.getSelectedId() > 0)
        {
            const auto change = m->applyGlobalChannel (channelCombo.getSelectedId() - 1, selected != noSelection);
            writeRegisters (change.registers, "Global MIDI channel");
            refreshMarkers (allControls);
            updatePreviews();
        }
        if (selected == noSelection)
            channelCombo.setEnabled (on && linkOpen());
    }
    else if (button == &globalCurvesToggle)
    {
        options.globalVelocityCurves = on;
        if (on && curveCombo.getSelectedId() > 0)
        {
            const auto change = m->applyGlobalCurve (curveCombo.getSelectedId() - 1, selected != noSelection);
            writeRegisters (change.registers, "Global velocity curves");
            refreshMarkers (allControls);
        }
        if (selected == noSelection)
            curveCombo.setEnabled (on && linkOpen());
        syncCurveSelection();
    }
    else if (button == &atFollowsToggle)
    {
        options.atFollowsUserCurve = on;
        writeOptions();
        syncCurveSelection();
    }
    else if (button == &transposeToggle)
    {
        // The model decides the final transpose state, a possible notice and whether the options
        // register needs writing; the toggle shows that answer, not the click.
        const auto result = m->setTranspose (on);
        transposeToggle.setToggleState (result.enabled, juce::dontSendNotification);
        graphics.showTranspose (result.enabled);
        if (result.alertText.isNotEmpty())
            showAlert (assignText::infoTitle, result.alertText, false);
        if (result.writeOptions)
            writeOptions();
    }
    else if (button == &pitchToggle)
    {
        options.enablePitchFunctions = on;
        graphics.setPitchFunctionsShown (firmware() > version::fw195 && on);
        writeOptions();
    }
    else if (button == &resetAllButton)
        askToResetAll ("Assignments", [this, m]
                       {
                           // This runs only after confirmation: the model's reset returns the
                           // registers to write, the panel is reset, then those registers are
                           // written.
                           const auto registers = m->resetAll();
                           resetAssignments();
                           resetPanel();
                           writeRegisters (registers, "Reset assignments to default");
                       });
    else if (button == &readAllButton)
    {
        l->startRead (m->readAllList());
    }
    else if (button == &saveButton)
    {
        saveModified();
    }
    else if (selected == noSelection)
    {
        return; // the per-control buttons need a selection
    }
    else if (button == &copyButton)
    {
        m->copy (selected);
    }
    else if (button == &readSelectedButton)
    {
        // Reads just the selected control's register, and nothing when it has none.
        const int index = m->registerOf (selected);
        if (index != RegisterMap::absent)
            l->startRead ({ (uint8_t) index });
    }
    else if (button == &resetSelectedButton || button == &cancelButton || button == &pasteButton)
    {
        // Reset, Cancel and Paste each report whether the record changed; an unchanged record
        // leaves the view as it is.
        const bool changed = button == &resetSelectedButton ? m->resetToDefault (selected)
                             : button == &cancelButton      ? m->cancel (selected)
                                                            : m->paste (selected);
        if (! changed)
            return;
        showSelectedControl (selected);
        refreshMarkers (selected);
    }
}

void AssignmentsClass::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &rangeSlider || selected == noSelection)
        return;
    // Thumb positions are rounded to whole values before they reach the record.
    const int low = juce::roundToInt (rangeSlider.getMinValue());
    const int high = juce::roundToInt (rangeSlider.getMaxValue());
    editSelected (
        [low, high] (AssignmentRecord& r)
        {
            r.setMinimum (low);
            r.setMaximum (high);
        });
    updateRangeTexts();
    refreshMarkers (selected);
}

void AssignmentsClass::sliderDragEnded (juce::Slider* slider)
{
    auto* m = model();
    if (slider != &rangeSlider || m == nullptr || selected == noSelection)
        return;
    // A Note on a button or pedal sends a single velocity: only the maximum counts.
    if (! m->isKeyOrTouchButton (selected) && m->current (selected).messageType() == messageType::note)
    {
        // The slider goes back to 0 ... 127, with the minimum at 0 in both the slider and the
        // record.
        rangeSlider.setRange (0.0, 127.0, 1.0);
        rangeSlider.setMinValue (0.0, juce::dontSendNotification);
        editSelected ([] (AssignmentRecord& r) { r.setMinimum (0); });
        updateRangeTexts();
    }
    refreshMarkers (selected);
}

} // namespace dorva

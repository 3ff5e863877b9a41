/*
 * The Assignments tab. It builds the group boxes, combos, toggles, buttons, change markers and
 * range slider, and puts the keyboard picture into a viewport that scrolls only sideways. Edits go
 * to the link's AssignmentModel, either as global options or, through editSelected, to the
 * selected control's record. The model hands back register lists, which are written through the
 * panel host. Register reads and write replies pass through the link's assignment register owner,
 * and its lastUpdate tells the panel which parts to redraw. With no host or no link, link() and
 * model() return null and every handler returns early.
 */
#include "panels/AssignmentsPanel.h"

#include "link/KeyboardLink.h"
#include "link/SysEx.h"
#include "panels/AssignmentsPanelParts.h"
#include "panels/PanelHost.h"

#include <functional>
#include <utility>

namespace dorva
{

using namespace assignPanel;

namespace
{
// Tooltip for the Mode combo; one text covers both the button modes and the key modes.
constexpr const char* modeHelp =
    "Select the key or button behavior:\n\nBUTTONS \n- Switch will operate in toggle mode: On->Off->On \n\n"
    "- Push will operate in push button mode: On<->Off \n\nKEYS\n- Single: Keys will send single MIDI events "
    "(followed by Aftertouch events if enabled) \n\n- Continuous: Keys will generate continuous MIDI events "
    "sensitive to the velocity";

// The sixteen MIDI channels as the texts "1" to "16", used by both the old global channel combo
// and the per-control channel combo.
juce::StringArray channelItems()
{
    juce::StringArray items;
    for (int i = 1; i <= 16; ++i)
        items.add (juce::String (i));
    return items;
}

// Rounds a fraction of a size to whole pixels; for example, prop (0.9841, 600) = roundToInt
// (590.46) = 590.
int prop (double fraction, int size) { return juce::roundToInt (fraction * size); }
} // namespace

// The component names set here ("fullAssign…") identify each control by name. The constructor ends
// with resetPanel and then setPanelEnabled (false), so the controls start at their reset values
// and disabled.
AssignmentsPanel::AssignmentsPanel (PanelHost* host) : ConfigPanel ("assignmentsClass", host)
{
    for (auto* group : { &individualGroup, &aftertouchGroup, &globalGroup })
    {
        group->setColour (juce::GroupComponent::outlineColourId, assignGroupOutline);
        group->setColour (juce::GroupComponent::textColourId, assignWhite);
        addAndMakeVisible (*group);
    }
    individualGroup.setName ("fullAssign210");
    individualGroup.setText ("Individual parameters");
    aftertouchGroup.setName ("fullAssign200");
    aftertouchGroup.setText ("Aftertouch");
    globalGroup.setName ("fullAssign203");
    globalGroup.setText ("Global parameters");

    viewport.setName ("new viewport");
    // The picture is a member of this panel, so the viewport is told not to delete it (the false
    // argument).
    viewport.setViewedComponent (&graphics, false);
    // Vertical bar hidden, horizontal shown: the viewport is 336 px high, as tall as the picture's
    // Layout::height, so only sideways scrolling is needed.
    viewport.setScrollBarsShown (false, true);
    viewport.setScrollBarThickness (16);
    addAndMakeVisible (viewport);

    setupCombo (oldChannelCombo, "midiChannelSegmentComboBox", channelItems(),
                "Select the MIDI channel that Dorva will use to send notes");
    setupLabel (oldChannelLabel, "midiChannelLabel", "MIDI Channel");
    setupLabel (firmwareHint, "moreAssignLaterLabel", "Please update your Dorva firmware to get all assignments features");

    // The entry order gives the aftertouchType index (0 None, 1 poly, 2 channel) that
    // comboBoxChanged stores in the options.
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
                 readAllTooltip);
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

    // Fixed bounds for the change markers; resized later moves each one's x to just after its
    // title text and keeps its y.
    setupMarker (modeMarker, "fullAssign212", { 98, 133, 24, 16 });
    setupMarker (channelMarker, "fullAssign214", { 267, 133, 24, 16 });
    setupMarker (messageMarker, "fullAssign216", { 363, 133, 24, 16 });
    setupMarker (numberMarker, "fullAssign218", { 532, 133, 24, 16 });
    setupMarker (initialMarker, "fullAssign220", { 733, 133, 24, 16 });
    setupMarker (curveMarker, "fullAssign227", { 880, 134, 24, 16 });
    setupMarker (rangeMarker, "fullAssign229", { 177, 200, 24, 16 });

    setupLabel (aftertouchPreview, "fullAssign107", "-");
    setupLabel (messagePreview, "fullAssign108", "-");
    // The two previews get their own italic orange font so they stand apart from the editable
    // controls.
    for (auto* preview : { &aftertouchPreview, &messagePreview })
    {
        preview->setFont (juce::Font ("Arial", 13.0f, juce::Font::italic));
        preview->setColour (juce::Label::textColourId, juce::Colour (0xFFFFB066));
    }

    rangeSlider.setName ("fullAssign231");
    // Values 0 to 127 in whole steps. Both thumbs are set to the ends without a notification, so
    // sliderValueChanged does not edit any record here.
    rangeSlider.setRange (0.0, 127.0, 1.0);
    rangeSlider.setMinAndMaxValues (0.0, 127.0, juce::dontSendNotification);
    rangeSlider.setTooltip ("Select the minimum and maximum values sent by the selected key/button");
    rangeSlider.addListener (this);
    addAndMakeVisible (rangeSlider);
    // After the slider, so that they are painted where the slider's thumbs have just put them.
    setupLabel (minLabel, "fullAssign250", {});
    setupLabel (maxLabel, "fullAssignMaxValLabel", {});
    // Right-justified so the max text ends at the label's right edge, which placeRangeLabels keeps
    // 10 px left of the max thumb.
    maxLabel.setJustificationType (juce::Justification::centredRight);
    for (auto* label : { &minLabel, &maxLabel })
    {
        label->setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
        // The value labels lie over the slider, so they ignore clicks; otherwise they would block
        // the thumbs beneath them.
        label->setInterceptsMouseClicks (false, false);
    }

    setSize (panelWidth, panelHeight);
    // The old single-channel combo, its label and the firmware hint start hidden; they exist but
    // are not shown by default.
    for (juce::Component* c : { (juce::Component*) &oldChannelCombo, (juce::Component*) &oldChannelLabel,
                                (juce::Component*) &firmwareHint })
        c->setVisible (false);
    resetPanel();
    setPanelEnabled (false);
}

// Releases register ownership only when this panel holds it, so the link is left with a null owner
// rather than a pointer to a destroyed panel.
AssignmentsPanel::~AssignmentsPanel()
{
    if (auto* l = link(); l != nullptr && ownsRegisters)
        l->setRegisterOwner (SettingsGroup::Assignments, nullptr);
}

// Everything has fixed coordinates except the two bottom button rows, which follow the panel
// height through prop.
void AssignmentsPanel::resized()
{
    const int h = getHeight();
    individualGroup.setBounds (37, 111, 890, 125);
    viewport.setBounds (16, 218, 912, 336);
    aftertouchGroup.setBounds (36, 5, 532, 99);
    // An x of 0 means placeRangeLabels has not placed the label yet, so a default of 324 is used;
    // once placed, its x is kept and only the size and y are set.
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
    // Each marker's x is the title's x, plus 3, plus the width of the title text in 15 pt Arial,
    // which puts it just past the text; for example, a title at x 58 whose text measures 34 px
    // puts its marker at 95.
    for (auto [marker, title] : { std::pair { &modeMarker, &modeLabel }, std::pair { &channelMarker, &channelLabel },
                                  std::pair { &messageMarker, &messageLabel }, std::pair { &numberMarker, &numberLabel },
                                  std::pair { &initialMarker, &initialLabel }, std::pair { &curveMarker, &curveLabel } })
        marker->setTopLeftPosition (title->getX() + 3 + titleFont.getStringWidth (title->getText()), marker->getY());
    rangeTitle.setBounds (56, 196, 128, 24);
    // For a height of 600 this row is at 590 - 24 = 566. The per-control row at 397 is at
    // roundToInt (562.44) - 24 = 538.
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

// Positions are in slider coordinates. The min label starts 10 px right of minPosition and the max
// label ends 10 px left of maxPosition; for example, a slider at x 200 with maxPosition 400 and a
// 129 px label puts maxLabel at 200 + 400 - 129 - 10 = 461.
void AssignmentsPanel::placeRangeLabels (int minPosition, int maxPosition)
{
    minLabel.setTopLeftPosition (rangeSlider.getX() + minPosition + 10, minLabel.getY());
    maxLabel.setTopLeftPosition (rangeSlider.getX() + maxPosition - maxLabel.getWidth() - 10, maxLabel.getY());
}

// ---------------------------------------------------------------------------------------------
// Link and model

KeyboardLink* AssignmentsPanel::link() const { return panelHost != nullptr ? panelHost->link() : nullptr; }

// Null with no link; every handler checks this before touching records or options.
AssignmentModel* AssignmentsPanel::model() const
{
    auto* l = link();
    return l != nullptr ? &l->assignmentModel() : nullptr;
}

bool AssignmentsPanel::linkOpen() const
{
    auto* l = link();
    return l != nullptr && l->isKeyboardConnected();
}

// Gives 0 with no link, so a test such as firmware() > version::fw195 fails then.
float AssignmentsPanel::firmware() const
{
    auto* l = link();
    return l != nullptr ? l->registerMap().identity().firmwareVersion : 0.0f;
}

// The index of the global assignment options register in the current map, or RegisterMap::absent
// when the map has none.
int AssignmentsPanel::optionsRegister() const
{
    auto* l = link();
    return l != nullptr ? l->registerMap().indexOf (Role::GlobalAssignOptions) : RegisterMap::absent;
}

// A non-null link() means panelHost is non-null too, since link() returns null without a host.
// Empty lists are dropped here, so callers may pass the model's change lists as they are.
void AssignmentsPanel::writeRegisters (const std::vector<uint8_t>& indices, const juce::String& action)
{
    if (link() != nullptr && ! indices.empty())
        panelHost->writeRegisters (indices, action);
}

// done receives false when there is no link or model, when the keyboard is disconnected, or when
// the model's check fails (after an alert). It receives true when nothing needs writing, and
// otherwise whether the host's write ended with status ok.
void AssignmentsPanel::saveModified (std::function<void (bool)> done)
{
    auto* l = link();
    auto* m = model();
    if (l == nullptr || m == nullptr || ! l->isKeyboardConnected())
    {
        if (done)
            done (false);
        return;
    }
    const auto result = m->saveModified();
    if (result.code != saveCheck::ok)
    {
        showAlert (result.title, result.text, true);
        if (done)
            done (false);
        return;
    }
    if (result.registers.empty())
    {
        if (done)
            done (true);
        return;
    }
    if (! done)
        return panelHost->writeRegisters (result.registers, "Save assignments");
    panelHost->writeRegisters (result.registers, "Save assignments",
                               [done] (int status, int) { done (status == sysex::status::ok); });
}

// Cancels each control that has unsaved edits, redraws the selected control's fields from its
// restored record, then refreshes every marker.
void AssignmentsPanel::discardUnsaved()
{
    auto* m = model();
    if (m == nullptr)
        return;
    for (int i = 0; i < m->controlCount(); ++i)
        if (m->isUnsaved (i))
            m->cancel (i);
    if (selected != noSelection)
        showSelectedControl (selected);
    refreshMarkers (allControls);
}

// Counts controls with unsaved edits; it is 0 when there is no model.
int AssignmentsPanel::unsavedCount() const
{
    auto* m = model();
    int count = 0;
    for (int i = 0; m != nullptr && i < m->controlCount(); ++i)
        count += m->isUnsaved (i) ? 1 : 0;
    return count;
}

// Writes only the options register, and nothing when the map has no such register.
void AssignmentsPanel::writeOptions()
{
    const int index = optionsRegister();
    if (index != RegisterMap::absent)
        writeRegisters ({ (uint8_t) index });
}

void AssignmentsPanel::showAlert (const juce::String& title, const juce::String& text, bool warning)
{
    if (panelHost != nullptr)
        panelHost->notifier().show (title, text, warning ? Notifier::Icon::Warning : Notifier::Icon::Info);
}

void AssignmentsPanel::syncCurveSelection()
{
    if (panelHost != nullptr)
        panelHost->syncCurveSelection();
}

// When the model reports that it enforced its transpose rule, the toggle and the picture's strip
// are switched off without a notification and the options register is written.
void AssignmentsPanel::applyTransposeRule()
{
    auto* m = model();
    if (m == nullptr || ! m->enforceTranspose())
        return;
    transposeToggle.setToggleState (false, juce::dontSendNotification);
    graphics.showTranspose (false);
    writeOptions();
}

// ---------------------------------------------------------------------------------------------
// Register hooks

void AssignmentsPanel::fillRegister (int index, uint32_t* words, int count)
{
    // Delegates to the link's assignment register owner, which encodes the register's words.
    if (auto* l = link())
        l->assignmentRegisters().fillRegister (index, words, count);
}

// The owner decodes the register and records in lastUpdate what changed. handled false means the
// register was none of its own, so nothing is redrawn.
void AssignmentsPanel::takeRegister (int index, const uint32_t* words, int count)
{
    auto* l = link();
    if (l == nullptr)
        return;
    auto& owner = l->assignmentRegisters();
    owner.takeRegister (index, words, count);
    const auto update = owner.lastUpdate;
    if (! update.handled)
        return;

    if (update.optionsChanged)
        showGlobalOptions();
    // The selected control's fields are redrawn only when the register that arrived belongs to
    // that control.
    if (update.controlIndex >= 0 && update.controlIndex == selected)
        showSelectedControl (selected);
    // The transpose rule may write; it waits for the end of the read (fullReadFinished) so that a
    // running read is never cut short.
    refreshMarkersWithoutTranspose (allControls);
    syncCurveSelection();
}

// Mirrors takeRegister for write replies. The selected control is redrawn only when lastUpdate
// reports a failed write for it.
void AssignmentsPanel::registerWritten (int index, int status)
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
    if (update.writeFailed && update.controlIndex >= 0 && update.controlIndex == selected)
        showSelectedControl (selected);
    refreshMarkersWithoutTranspose (allControls);
    syncCurveSelection();
}

// Runs once a read ends; refreshMarkers here, unlike the per-register hooks, is the variant the
// comment in takeRegister says may apply the transpose rule and write.
void AssignmentsPanel::fullReadFinished()
{
    // The link has inferred "Global MIDI channel" and "Global velocity curves" from the records.
    showGlobalOptions();
    if (selected != noSelection)
        showSelectedControl (selected);
    refreshMarkers (allControls);
    syncCurveSelection();
}

// After a factory reset the options return to their defaults and the selected control keeps its
// selected picture on the keyboard.
void AssignmentsPanel::factoryResetDone()
{
    if (auto* m = model())
        m->resetOptions();
    showGlobalOptions();
    if (selected != noSelection)
        graphics.showSelected (selected, true);
}

// On a failed reset an alert names the model and the error. On success the options are reset and
// every assignment register is read back, so the panel shows what the keyboard now holds.
void AssignmentsPanel::assignmentsResetFinished (int status)
{
    auto* l = link();
    auto* m = model();
    if (l == nullptr || m == nullptr)
        return;
    if (status != sysex::status::ok)
    {
        showAlert (l->modelName() + " Error", "[Reset all assignments]\n\n" + sysex::errorText (status), true);
        return;
    }
    m->resetOptions();
    showGlobalOptions();
    syncCurveSelection();
    l->startRead (m->readAllList());
}

// ---------------------------------------------------------------------------------------------
// Listeners

void AssignmentsPanel::comboBoxChanged (juce::ComboBox* box)
{
    auto* m = model();
    if (m == nullptr)
        return;
    auto& options = m->options();
    // The selected ID minus one is the zero-based value. An ID of 0 (nothing selected) gives -1
    // and is ignored.
    const int index = box->getSelectedId() - 1;
    if (index < 0)
        return;

    // The aftertouch and old channel settings are global: they change options only and are written
    // as the options register, with no record edit.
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
        options.controlChannel = index;
        if (globalChannelToggle.getToggleState())
        {
            // With Global MIDI channel on, the model applies the channel to all controls, told
            // whether a control is selected, and returns the registers to write. Every marker is
            // refreshed because any control may have changed.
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
        applyMessageRules (true);
        updateRangeTexts();
        // Only the selected control's marker is refreshed for a local edit; a global curve change,
        // or no selection, refreshes them all.
        refreshMarkers (selected != noSelection && ! globalCurvesToggle.getToggleState() ? selected : allControls);
        return;
    }

    // The remaining combos edit one record and do nothing without a selection.
    if (selected == noSelection)
        return;

    if (box == &modeCombo)
    {
        editSelected ([index] (AssignmentRecord& r) { r.setMode (index); });
        applyMessageRules (true);
    }
    else if (box == &messageCombo)
    {
        editSelected ([index] (AssignmentRecord& r) { r.setMessageType (index); });
        const auto& record = m->current (selected);
        // The Number list depends on the message type, so it is rebuilt from the new type, keeping
        // the record's number, before the message rules run.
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

void AssignmentsPanel::buttonClicked (juce::Button* button)
{
    auto* m = model();
    auto* l = link();
    if (m == nullptr || l == nullptr)
        return;
    auto& options = m->options();
    // Read once for all toggles; the plain buttons ignore it.
    const bool on = button->getToggleState();

    if (button == &globalChannelToggle)
    {
        options.globalMidiChannel = on;
        // Turning Global MIDI channel on at once applies the channel combo's current value to all
        // controls; turning it off changes only the option.
        if (on && channelCombo.getSelectedId() > 0)
        {
            const auto change = m->applyGlobalChannel (channelCombo.getSelectedId() - 1, selected != noSelection);
            writeRegisters (change.registers, "Global MIDI channel");
            refreshMarkers (allControls);
            updatePreviews();
        }
        // With no selection, the channel combo is usable only as a global selector, so it is
        // enabled only while the toggle is on and the keyboard is connected.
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
        // The model may refuse or alter the change. The toggle and strip show result.enabled
        // without a notification, so this handler is not re-entered.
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
        // The Pitch-functions overlay is shown only on firmware above version::fw195 with the
        // option on, but the option is written either way.
        graphics.setPitchFunctionsShown (firmware() > version::fw195 && on);
        writeOptions();
    }
    else if (button == &resetAllButton)
        askToResetAll ("Assignments", [this, m]
                       {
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
        // Reads back only the selected control's register, if the map has one.
        const int index = m->registerOf (selected);
        if (index != RegisterMap::absent)
            l->startRead ({ (uint8_t) index });
    }
    else if (button == &resetSelectedButton || button == &cancelButton || button == &pasteButton)
    {
        // Each model call returns whether the record changed; when it did not, nothing is redrawn.
        const bool changed = button == &resetSelectedButton ? m->resetToDefault (selected)
                             : button == &cancelButton      ? m->cancel (selected)
                                                            : m->paste (selected);
        if (! changed)
            return;
        showSelectedControl (selected);
        refreshMarkers (selected);
    }
}

// Every step of either thumb writes both ends into the selected record and refreshes only that
// control's marker.
void AssignmentsPanel::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &rangeSlider || selected == noSelection)
        return;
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

void AssignmentsPanel::sliderDragEnded (juce::Slider* slider)
{
    auto* m = model();
    if (slider != &rangeSlider || m == nullptr || selected == noSelection)
        return;
    // A Note on a button or pedal sends a single velocity: only the maximum counts.
    if (! m->isKeyOrTouchButton (selected) && m->current (selected).messageType() == messageType::note)
    {
        rangeSlider.setRange (0.0, 127.0, 1.0);
        rangeSlider.setMinValue (0.0, juce::dontSendNotification);
        editSelected ([] (AssignmentRecord& r) { r.setMinimum (0); });
        updateRangeTexts();
    }
    refreshMarkers (selected);
}

} // namespace dorva

/*
 * Handles the selected control of the Assignments panel. A click on the keyboard picture selects
 * or deselects a control. The selector values are then filled from its current record in the
 * model. applyMessageRules decides from the message type and the control kind which selectors may
 * be edited, and can force fields into the record. The range texts and slider thumbs come from the
 * curve. Every record edit goes through a copy that is written back with setCurrent. The
 * per-control, per-field and octave markers, the Save and Cancel buttons and the transpose rule
 * are then refreshed from the model's unsaved and default state.
 */
#include "panels/AssignmentsPanel.h"

#include "link/KeyboardLink.h"
#include "panels/AssignmentsPanelParts.h"

#include <algorithm>

namespace dorva
{

using namespace assignPanel;

// ---------------------------------------------------------------------------------------------
// The selected control

void AssignmentsPanel::controlClicked (int controlIndex)
{
    auto* m = model();
    // Indices outside the model's control count, or a missing model, are ignored.
    if (m == nullptr || ! juce::isPositiveAndBelow (controlIndex, m->controlCount()))
        return;

    // Clicking the selected control again deselects it and redraws every marker, not just this
    // one.
    if (controlIndex == selected)
    {
        clearSelection();
        refreshMarkers (allControls);
        return;
    }

    // The previous control loses its highlight before the new one gets it, so at most one control
    // is highlighted.
    if (selected != noSelection)
        graphics.showSelected (selected, false);
    graphics.showSelected (controlIndex, true);
    selected = controlIndex;
    // The control id is kept next to the index.
    selectedId = m->controlIdOf (controlIndex);
    showSelectedControl (controlIndex);
    setSelectionButtonsEnabled();
}

// Every message type gets its own item list. Item ids are number plus one, so note 60 selects id
// 61. Types other than Note, CC and Program Change show the first item.
void AssignmentsPanel::rebuildNumberList (int type, int number)
{
    numberCombo.clear (juce::dontSendNotification);
    numberCombo.addItemList (numberList (type), 1);
    const bool offersNumbers =
        type == messageType::note || type == messageType::controlChange || type == messageType::programChange;
    numberCombo.setSelectedId (offersNumbers ? number + 1 : 1, juce::dontSendNotification);
}

void AssignmentsPanel::setChannelSelector (int channel)
{
    // Channel 0 to 15 maps to item ids 1 to 16. Only values in that range reach the global
    // options.
    channelCombo.setSelectedId (channel + 1, juce::dontSendNotification);
    // Firmware after 1.15 takes the options' channel from this selector.
    if (auto* m = model(); m != nullptr && juce::isPositiveAndBelow (channel, 16))
        m->options().controlChannel = channel;
}

void AssignmentsPanel::setCurveSelector (int curve)
{
    curveCombo.setSelectedId (curve + 1, juce::dontSendNotification);
    // Only curves 0 to 5 are stored in the options; other values just change what the selector
    // shows.
    if (auto* m = model(); m != nullptr && juce::isPositiveAndBelow (curve, 6))
        m->options().curve = curve;
}

void AssignmentsPanel::showSelectedControl (int controlIndex)
{
    auto* m = model();
    // Only the selected control is shown; a call for any other index does nothing.
    if (m == nullptr || controlIndex != selected)
        return;
    const auto& record = m->current (controlIndex);
    const bool button = m->controlKind (controlIndex) == ControlKind::Button;

    modeCombo.clear (juce::dontSendNotification);
    // Buttons offer Switch and Push, other controls Single and Continuous. The record's mode 0 or
    // 1 becomes item id 1 or 2.
    modeCombo.addItemList (button ? juce::StringArray { "Switch", "Push" } : juce::StringArray { "Single", "Continuous" },
                           1);
    modeCombo.setSelectedId (record.mode() + 1, juce::dontSendNotification);
    // The pitch items can't be chosen for buttons.
    messageCombo.setItemEnabled (messageType::pitchPlus + 1, ! button);
    messageCombo.setItemEnabled (messageType::pitchMinus + 1, ! button);
    messageCombo.setSelectedId (record.messageType() + 1, juce::dontSendNotification);
    rebuildNumberList (record.messageType(), record.number());
    // The curve selector is set before updateRangeTexts runs, because that method reads the curve
    // back from curveCombo.
    setCurveSelector (record.curve());
    setChannelSelector (record.channel());
    rangeSlider.setMinAndMaxValues (record.minimum(), record.maximum(), juce::dontSendNotification);
    initialCombo.setSelectedId (record.initialValue() + 1, juce::dontSendNotification);

    updatePerControlEnabled();
    updateRangeTexts();
    updatePreviews();
    refreshMarkers (controlIndex);
}

// Works on a copy of the current record. The forced fields reach the model only when changeRecord
// is true. Otherwise only the enabled states and the displayed values change.
void AssignmentsPanel::applyMessageRules (bool changeRecord)
{
    auto* m = model();
    if (m == nullptr || selected == noSelection)
        return;
    auto record = m->current (selected);
    const bool keyOrTouch = m->isKeyOrTouchButton (selected);
    const int type = record.messageType();

    // Each flag enables one selector. Each case below clears the ones its message type doesn't
    // allow.
    bool mode = true, channel = true, number = true, curve = true, initial = true;
    bool slider = true, onOffItem = true, initialShowsMin = false;
    int forcedMode = -1; // the mode shown when the selector is disabled
    juce::String title ("Min & Max Values");
    double rangeStart = 0.0;

    switch (type)
    {
        case messageType::note:
            if (keyOrTouch)
            {
                mode = false;
                forcedMode = 0;
                title = "Velocity range";
                rangeStart = 1.0;
                // For a key or touch button sending notes, the range slider is editable only with
                // the Linear curve, and the initial value can't be set with the On/Off curve.
                slider = record.curve() == linearCurve;
                initial = record.curve() != onOffCurve;
                if (changeRecord)
                {
                    record.setMode (0);
                    // The velocity range starts at 1, so a stored minimum of 0 becomes 1.
                    record.setMinimum (juce::jmax (1, record.minimum()));
                }
            }
            else
            {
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
                // The On/Off curve is offered only in mode 0. A record in mode 1 that still holds
                // it is moved to Linear.
                onOffItem = record.mode() == 0;
                if (changeRecord && record.mode() == 1 && record.curve() == onOffCurve)
                    record.setCurve (linearCurve);
                slider = record.curve() == linearCurve;
                initial = record.curve() != onOffCurve;
            }
            else
            {
                curve = false;
                if (changeRecord)
                    record.setCurve (linearCurve);
            }
            break;

        case messageType::programChange:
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
            mode = false;
            forcedMode = 1;
            number = false;
            curve = false;
            slider = false;
            // A key or touch button sending pitch has a fixed initial value that shows as Min.
            // Other controls may set it.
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

        // All selectors are disabled. Only a None record is reset; an unknown type keeps its
        // fields.
        default: // None, and message numbers the program does not know
            mode = channel = number = curve = initial = slider = false;
            if (changeRecord && type == messageType::none)
            {
                record.setNumber (0);
                record.setMinimum (0);
                record.setMaximum (127);
            }
            break;
    }

    // The record is written back before the selectors are updated, so what they show matches what
    // the model holds.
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
    // This relies on the messageType order from note to pitchMinus. For those types a disabled
    // curve selector shows Linear, the value the rules force. For None or unknown types it shows
    // the record's curve.
    const bool curveShowsLinear = ! curve && type >= messageType::note && type <= messageType::pitchMinus;
    curveCombo.setSelectedId ((curveShowsLinear ? linearCurve : record.curve()) + 1, juce::dontSendNotification);
    initialCombo.setSelectedId ((initialShowsMin ? 0 : record.initialValue()) + 1, juce::dontSendNotification);
    if (! number)
        numberCombo.setSelectedId (1, juce::dontSendNotification);

    // The range is set before the thumbs so they are clamped to it. With rangeStart 1, a minimum
    // of 0 is shown as 1.
    rangeSlider.setRange (rangeStart, 127.0, 1.0);
    if (type == messageType::none || type == messageType::pitchPlus || type == messageType::pitchMinus)
        rangeSlider.setMinAndMaxValues (0.0, 127.0, juce::dontSendNotification);
    else
        rangeSlider.setMinAndMaxValues (juce::jmax ((double) record.minimum(), rangeStart), record.maximum(),
                                        juce::dontSendNotification);
}

// Builds the Min and Max label texts from the record and the curve, then places the thumbs to show
// what that curve sends.
void AssignmentsPanel::updateRangeTexts()
{
    auto* m = model();
    juce::String minText, maxText;
    // With no item selected the id is 0, so curve becomes -1 and no curve branch is taken.
    const int curve = curveCombo.getSelectedId() - 1;

    if (m != nullptr && selected != noSelection)
    {
        const auto& record = m->current (selected);
        const int type = record.messageType();
        if (isNoteOrControlChange (type))
        {
            if (curve >= 0 && curve < linearCurve)
            {
                minText = "Use Velocity curves to setup range";
            }
            else if (curve == linearCurve)
            {
                if (type == messageType::note && ! m->isKeyOrTouchButton (selected))
                {
                    // A note from a control other than a key or touch button has one velocity,
                    // taken from the record's maximum.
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
            // Types other than Note and CC have no curve-driven range here, so the slider is
            // disabled whatever applyMessageRules chose.
            rangeSlider.setEnabled (false);
        }
    }
    minLabel.setText (minText, juce::dontSendNotification);
    maxLabel.setText (maxText, juce::dontSendNotification);

    // The thumbs show what the chosen curve sends.
    auto* l = link();
    // Before firmware 1.15, with no link, or with no curve chosen, the thumbs are left as they
    // are.
    if (l == nullptr || firmware() < version::fw115 || curve < 0)
        return;
    const bool recordRange = selected != noSelection && m != nullptr
                             && isNoteOrControlChange (m->current (selected).messageType());
    if (curve < linearCurve)
    {
        const auto& values = l->curveTable().curve (curve);
        // The thumbs span the smallest and largest entries of the curve. For example, a curve
        // whose values run from 12 to 110 puts the thumbs at 12 and 110.
        const auto [low, high] = std::minmax_element (values.begin(), values.end());
        rangeSlider.setMinAndMaxValues (*low, *high, juce::dontSendNotification);
    }
    else if (curve == onOffCurve)
    {
        // The On/Off curve sends one value, so both thumbs sit on it.
        const int value = l->curveTable().onOffValue();
        rangeSlider.setMinAndMaxValues (value, value, juce::dontSendNotification);
    }
    else if (recordRange)
    {
        const auto& record = m->current (selected);
        rangeSlider.setMinAndMaxValues (juce::jmax ((double) record.minimum(), rangeSlider.getMinimum()),
                                        record.maximum(), juce::dontSendNotification);
    }
    // Without a selection the thumbs may show a curve but can't be dragged.
    if (selected == noSelection)
        rangeSlider.setEnabled (false);
}

// The change runs on a copy, and the model receives one setCurrent with the finished record.
// Without a model or a selection nothing happens.
void AssignmentsPanel::editSelected (const std::function<void (AssignmentRecord&)>& change)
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

void AssignmentsPanel::refreshMarkersWithoutTranspose (int controlIndex)
{
    auto* m = model();
    if (m == nullptr)
        return;

    // Controls without a marker label in the keyboard picture are skipped.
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

    // With nothing selected the mask is 0 for every field marker.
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
    // Cancel needs a selection whose record differs from its saved one.
    cancelButton.setEnabled (selected != noSelection && m->isUnsaved (selected));

    const auto& map = m->registerMap();
    // The octave marker lights when either octave button differs from its default.
    graphics.setOctaveMarker (m->differsFromDefault (map.controlIndex (NamedControl::OctUp))
                              || m->differsFromDefault (map.controlIndex (NamedControl::OctDown)));
}

void AssignmentsPanel::refreshMarkers (int controlIndex)
{
    refreshMarkersWithoutTranspose (controlIndex);
    auto* m = model();
    // Refreshing a single key or touch button skips the transpose rule. A refresh of all controls,
    // or of any other control, applies it again.
    if (m != nullptr && (controlIndex == allControls || ! m->isKeyOrTouchButton (controlIndex)))
        applyTransposeRule();
}

} // namespace dorva

/*
 * Builds and refreshes the controls of the assignments panel: small helpers give each label, combo
 * box, toggle, button and marker a shared style and register the panel as its listener, and the
 * remaining methods keep the widgets in step with the model and the connected keyboard. When a
 * keyboard is identified, the panel claims the Assignments register group, drops any selection and
 * copy source, resets records and options, and then adapts visibility to the firmware. The
 * selection lives in selected and selectedId. clearSelection and showGlobalOptions both end by
 * re-running the enable, preview and range-text updates, so every widget follows the current
 * selection and options. Combo ids are the stored value plus one, because item lists are added
 * starting at id 1.
 */
#include "panels/AssignmentsPanel.h"

#include "link/KeyboardLink.h"
#include "link/SysEx.h"
#include "panels/AssignmentsPanelParts.h"

namespace dorva
{

using namespace assignPanel;

// ---------------------------------------------------------------------------------------------
// Set-up helpers

void AssignmentsPanel::setupLabel (juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    // Neither a single nor a double click starts editing, so these labels only display text.
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, assignWhite);
    addAndMakeVisible (label);
}

void AssignmentsPanel::setupCombo (juce::ComboBox& box, const juce::String& name, const juce::StringArray& items,
                                   const juce::String& tooltip)
{
    box.setName (name);
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    // With id 0 selected the box shows blank; clearSelection relies on this for the mode and
    // initial combos.
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable ("(no choices)");
    // Items get ids 1..n, so item index k has id k + 1; callers elsewhere add 1 to stored values
    // to match.
    box.addItemList (items, 1);
    box.setTooltip (tooltip);
    // Selection changes reach the panel through its combo box listener callback.
    box.addListener (this);
    addAndMakeVisible (box);
}

void AssignmentsPanel::setupToggle (juce::ToggleButton& toggle, const juce::String& name, const juce::String& text,
                                    const juce::String& tooltip)
{
    toggle.setName (name);
    toggle.setButtonText (text);
    toggle.setTooltip (tooltip);
    toggle.setColour (juce::ToggleButton::textColourId, assignWhite);
    toggle.addListener (this);
    addAndMakeVisible (toggle);
}

void AssignmentsPanel::setupButton (juce::TextButton& button, const juce::String& name, const juce::String& text,
                                    const juce::String& tooltip)
{
    button.setName (name);
    button.setButtonText (text);
    button.setTooltip (tooltip);
    button.setColour (juce::TextButton::buttonColourId, assignButtonColour);
    button.setColour (juce::TextButton::buttonOnColourId, assignButtonOnColour);
    button.addListener (this);
    addAndMakeVisible (button);
}

// Unlike the other helpers, markers get their bounds here and start with no text.
void AssignmentsPanel::setupMarker (juce::Label& label, const juce::String& name, juce::Rectangle<int> bounds)
{
    label.setName (name);
    label.setFont (juce::Font ("Arial", 15.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({});
    label.setColour (juce::Label::textColourId, assignMarkerColour);
    label.setBounds (bounds);
    addAndMakeVisible (label);
}

void AssignmentsPanel::paint (juce::Graphics& g)
{
    {
        // The keyboard picture is opaque: the background is drawn around it only.
        const juce::Graphics::ScopedSaveState state (g);
        // The physical pixel scale is passed on so the opaque area is measured at the same scale
        // the keyboard view uses for its cached picture.
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The clip loses the region the keyboard view reports as opaque, so the background is not
        // painted under it; the saved state restores the full clip before the chips are drawn.
        excludeOpaqueChildArea (g, *this, graphics, graphics.opaqueArea (scale));
        ConfigPanel::paint (g);
    }
    // Toggle texts are drawn dark; a light chip behind each keeps them readable on the dark panel.
    const juce::Font font ("Arial", 14.5f, juce::Font::plain);
    for (auto* toggle : { &atFollowsToggle, &globalChannelToggle, &globalCurvesToggle, &transposeToggle, &pitchToggle })
    {
        // Hidden toggles get no chip, for example the aftertouch-follows toggle when
        // adaptToKeyboard hides it.
        if (! toggle->isVisible())
            continue;
        const int textWidth = font.getStringWidth (toggle->getButtonText());
        // The chip covers 24 px plus the text width plus 4 px, capped at the toggle width, then
        // grows 3 px left and right and 1 px up and down; a 100 px text on a 200 px toggle gives a
        // 128 px chip, 134 px once expanded.
        const auto chip = toggle->getBounds().withWidth (juce::jmin (toggle->getWidth(), 24 + textWidth + 4)).expanded (3, 1);
        // Disabled toggles get a darker grey chip.
        g.setColour (juce::Colour (toggle->isEnabled() ? 0xFFDADADA : 0xFF9A9A9A));
        g.fillRoundedRectangle (chip.toFloat(), 4.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard and defaults

void AssignmentsPanel::keyboardIdentified()
{
    auto* l = link();
    // Without a link nothing is reset and register ownership is not claimed.
    if (l == nullptr)
        return;
    l->setRegisterOwner (SettingsGroup::Assignments, this);
    ownsRegisters = true;

    // A control index of the previous model can name another control, or none, on this one.
    clearSelection();
    if (auto* m = model())
        m->clearCopySource();
    // Records and options are reset before adaptToKeyboard, so the markers it refreshes at the end
    // reflect the defaults.
    resetAssignments();
    resetPanel();
    adaptToKeyboard();
}

void AssignmentsPanel::adaptToKeyboard()
{
    const float fw = firmware();
    // Only firmware strictly above fw115 gets the full per-control view; older firmware shows the
    // single old channel combo and the firmware hint instead.
    const bool full = fw > version::fw115;
    if (auto* l = link())
        graphics.updateForModel (l->registerMap(), full);
    clearSelection();

    // Only the panel's direct children are checked, by name prefix.
    for (auto* child : getChildren())
        if (child->getName().startsWith ("fullAssign"))
            child->setVisible (full);
    for (juce::Component* c : { (juce::Component*) &oldChannelCombo, (juce::Component*) &oldChannelLabel,
                                (juce::Component*) &firmwareHint })
        c->setVisible (! full);

    // A firmware value of exactly 0 also shows the first-aftertouch controls, as long as the full
    // view applies.
    const bool firstAftertouchShown = full && (fw > version::fw125 || fw == 0.0f);
    for (juce::Component* c : { (juce::Component*) &firstAftertouchCombo, (juce::Component*) &firstAftertouchLabel,
                                (juce::Component*) &atFollowsToggle })
        c->setVisible (firstAftertouchShown);

    // Above fw205 the same toggle describes following the user curve instead of velocity.
    const bool userCurve = fw > version::fw205;
    atFollowsToggle.setButtonText (userCurve ? atFollowsUserText : atFollowsVelocityText);
    atFollowsToggle.setTooltip (userCurve ? atFollowsUserTip : atFollowsVelocityTip);

    // The panel repaints because the toggle chips in paint depend on the visibility just changed.
    repaint();
    // Below fw195 the pitch option is forced off in both the toggle and the model, without a
    // notification. At exactly fw195 the toggle is enabled, but the overlay below still stays
    // hidden because its comparison is strict.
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
    graphics.setPitchFunctionsShown (fw > version::fw195 && pitchToggle.getToggleState());
    // updateForModel cleared every marker text, so all markers are filled again here.
    refreshMarkers (allControls);
    graphics.repaint();
}

void AssignmentsPanel::resetAssignments()
{
    if (auto* m = model())
        m->resetRecords();
    // Markers are redrawn at once so they no longer show the discarded records.
    refreshMarkersWithoutTranspose (allControls);
}

void AssignmentsPanel::resetPanel()
{
    clearSelection();
    if (auto* m = model())
    {
        m->resetOptions();
        m->clearCopySource();
    }
    // Both a link and an options register in its map are needed before the register image is
    // written.
    if (auto* l = link(); l != nullptr && optionsRegister() != RegisterMap::absent)
        l->registerImage()[(size_t) optionsRegister()][0] = 16;

    // Nothing is pending after a reset, so save and cancel start disabled.
    saveButton.setEnabled (false);
    cancelButton.setEnabled (false);
    // The freshly reset options are pushed into the widgets.
    showGlobalOptions();
}

void AssignmentsPanel::clearSelection()
{
    graphics.clearSelectionPictures();
    selected = noSelection;
    selectedId = noSelection;
    // Selects the item for the none message type (value + 1) and rebuilds the number list to match
    // it.
    messageCombo.setSelectedId (messageType::none + 1, juce::dontSendNotification);
    rebuildNumberList (messageType::none, 0);
    modeCombo.setSelectedId (0, juce::dontSendNotification);
    initialCombo.setSelectedId (0, juce::dontSendNotification);
    for (auto* marker : { &modeMarker, &channelMarker, &messageMarker, &numberMarker, &initialMarker, &curveMarker,
                          &rangeMarker })
        marker->setText ({}, juce::dontSendNotification);
    rangeTitle.setText ("Min & Max values", juce::dontSendNotification);
    // The calls that follow all read selected, which is now noSelection, so they disable and blank
    // the per-control widgets.
    setSelectionButtonsEnabled();
    updatePerControlEnabled();
    updatePreviews();
    updateRangeTexts();
}

void AssignmentsPanel::setSelectionButtonsEnabled()
{
    auto* m = model();
    const bool any = selected != noSelection && m != nullptr;
    // Copying applies only to keys and touch buttons; pasting also requires the stored copy source
    // to be one of them.
    const bool copyable = any && m->isKeyOrTouchButton (selected);
    readSelectedButton.setEnabled (any);
    resetSelectedButton.setEnabled (any);
    copyButton.setEnabled (copyable);
    pasteButton.setEnabled (copyable && m->isKeyOrTouchButton (m->copySource()));
}

void AssignmentsPanel::showGlobalOptions()
{
    auto* m = model();
    // Without a model, default-constructed options are shown.
    const AssignOptions options = m != nullptr ? m->options() : AssignOptions {};
    oldChannelCombo.setSelectedId (options.globalChannel + 1, juce::dontSendNotification);
    aftertouchTypeCombo.setSelectedId (options.aftertouchType + 1, juce::dontSendNotification);
    firstAftertouchCombo.setSelectedId (options.firstAftertouchValue + 1, juce::dontSendNotification);
    atFollowsToggle.setToggleState (options.atFollowsUserCurve, juce::dontSendNotification);
    globalChannelToggle.setToggleState (options.globalMidiChannel, juce::dontSendNotification);
    globalCurvesToggle.setToggleState (options.globalVelocityCurves, juce::dontSendNotification);
    transposeToggle.setToggleState (options.enableTranspose, juce::dontSendNotification);
    pitchToggle.setToggleState (options.enablePitchFunctions, juce::dontSendNotification);
    // While a control is selected, the channel and curve combos are left alone here, because they
    // show that control's own values.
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

void AssignmentsPanel::updateAftertouchEnabled()
{
    // Id 1 is the first aftertouch type (stored value 0). The dependent controls are enabled only
    // for any other type and only while the link is open.
    const bool on = aftertouchTypeCombo.getSelectedId() != 1 && linkOpen();
    firstAftertouchCombo.setEnabled (on);
    // The toggle repaints only when its state changes; the 4 px margin covers the chip paint draws
    // 3 px beyond the toggle.
    if (atFollowsToggle.isEnabled() != on)
    {
        atFollowsToggle.setEnabled (on);
        repaint (atFollowsToggle.getBounds().expanded (4));
    }
}

void AssignmentsPanel::updatePerControlEnabled()
{
    if (selected != noSelection)
    {
        for (juce::Component* c : { (juce::Component*) &modeCombo, (juce::Component*) &messageCombo,
                                    (juce::Component*) &channelCombo, (juce::Component*) &numberCombo,
                                    (juce::Component*) &rangeSlider, (juce::Component*) &initialCombo,
                                    (juce::Component*) &curveCombo })
            c->setEnabled (true);
        // All per-control widgets are enabled first, then the message rules may disable some of
        // them again.
        applyMessageRules (false);
        return;
    }
    for (juce::Component* c : { (juce::Component*) &modeCombo, (juce::Component*) &messageCombo,
                                (juce::Component*) &numberCombo, (juce::Component*) &rangeSlider,
                                (juce::Component*) &initialCombo })
        c->setEnabled (false);
    // With nothing selected, channel and curve act as global settings and are editable only when
    // their global toggle is on and the link is open.
    channelCombo.setEnabled (globalChannelToggle.getToggleState() && linkOpen());
    curveCombo.setEnabled (globalCurvesToggle.getToggleState() && linkOpen());
    // Re-enables the on/off curve item (id = value + 1) for this global state.
    curveCombo.setItemEnabled (onOffCurve + 1, true);
}

void AssignmentsPanel::updatePreviews()
{
    auto* m = model();
    if (m == nullptr || selected == noSelection)
    {
        aftertouchPreview.setText ("-", juce::dontSendNotification);
        messagePreview.setText ("-", juce::dontSendNotification);
        return;
    }
    const auto& record = m->current (selected);
    // The aftertouch preview depends on both the control's record and the global aftertouch type.
    aftertouchPreview.setText (dorva::aftertouchPreview (record, m->options().aftertouchType),
                               juce::dontSendNotification);
    messagePreview.setText (dorva::messagePreview (record), juce::dontSendNotification);
}

} // namespace dorva

/*
 * Runs the velocity curves tab: it builds and lays out the controls, keeps the hint, the On/Off
 * slider, the drawn curve and the reset button in step with the selected curve, and turns clicks
 * and edits into register reads and writes through the keyboard link. Curve data lives in table(),
 * which is the link's curve table, or ownTable while there is no link. Outgoing words come from
 * the link's register image via fillRegister, and answers come back through takeRegister and
 * registerWritten into applyUpdate. Most paths end in refreshCurveView. The firmware version
 * decides which registers exist: VelocityCurveIndex below fw115, OnOffCurveValue above fw115, and
 * the aftertouch registers above fw205.
 */
#include "panels/VelocityCurvesPanel.h"

#include "link/KeyboardLink.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
const juce::Colour curvesOrange (palette::orange), curvesWhite (palette::white),
    curvesButtonColour (palette::button), curvesButtonOnColour (palette::buttonOn);
// The same 255 that both editors use for "nothing to send"; registerOfShownCurve returns it and
// setImageWord skips it.
constexpr int nothing = 255; // no register

// In keys mode a selector item's index is used directly as the curve table slot, so this order
// must match the table's slots; indices 0 to 3 are the editable user curves.
const char* const keyCurveNames[] = { "User curve 1", "User curve 2", "User curve 3",
                                      "User curve 4", "Linear curve", "On/Off curve" };
// Item 0 is the linear curve and item 1 the user curve; shownSlot offsets these by
// CurveTable::aftertouchLinearSlot.
const char* const aftertouchCurveNames[] = { "After touch linear curve", "After touch user curve" };

namespace hintText
{
const char* const drawAftertouch = "Drag to draw the aftertouch curve";
const char* const drawVelocity = "Drag to draw the velocity curve";
const char* const dragOnOff = "Drag the cursor to set ON/OFF value";
const char* const notEditable = "This curve is not editable";
} // namespace hintText

juce::Font labelFont (float height) { return juce::Font ("Arial", height, juce::Font::plain); }

// The factory curves, to tell whether the shown curve differs from its default.
const CurveTable& factoryCurves()
{
    static const CurveTable defaults;
    return defaults;
}

} // namespace

//==============================================================================
// Panel

VelocityCurvesPanel::VelocityCurvesPanel (PanelHost* host) : ConfigPanel ("velocityCurvesClass", host)
{
    // Every button and combo box reports to this panel, which tells them apart by address in
    // buttonClicked and comboBoxChanged.
    auto setupButton = [this] (juce::TextButton& b, const juce::String& name, const juce::String& text,
                               const juce::String& tooltip)
    {
        b.setName (name);
        b.setButtonText (text);
        b.setTooltip (tooltip);
        b.setColour (juce::TextButton::buttonColourId, curvesButtonColour);
        b.setColour (juce::TextButton::buttonOnColourId, curvesButtonOnColour);
        b.addListener (this);
    };
    auto setupCombo = [this] (juce::ComboBox& box, const juce::String& name, const juce::String& nothingSelected,
                              const juce::String& tooltip)
    {
        box.setName (name);
        box.setEditableText (false);
        box.setJustificationType (juce::Justification::centredLeft);
        box.setTextWhenNothingSelected (nothingSelected);
        box.setTextWhenNoChoicesAvailable ("Select a curve");
        box.setTooltip (tooltip);
        box.addListener (this);
    };
    // Labels let clicks through to the surface and slider they overlap.
    auto setupLabel = [] (juce::Label& label, const juce::String& text, juce::Justification justification)
    {
        label.setName ("new label");
        label.setText (text, juce::dontSendNotification);
        label.setFont (labelFont (15.0f));
        label.setJustificationType (justification);
        label.setEditable (false, false, false);
        label.setColour (juce::Label::textColourId, curvesWhite);
        label.setInterceptsMouseClicks (false, false);
    };

    setupButton (resetAll, "resetAll", "Reset all to default", "Click to reset this panel to default values");
    setupButton (readAll, "readAll", "Read all from Dorva",
                 readAllTooltip);
    setupCombo (curveSelector, "curveIndexSegment", "Select curve to edit",
                "Keys curves:\n\nSelect here which curve to edit (only User curves can be edited).\nIf 'Use global "
                "curves' option is checked in the Assignments panel, updating this control will change the global "
                "curve to use\n\nAftertouch curve:\n\nSelect here if Aftertouch messages should follow a user curve "
                "or should be linear.\nThis parameter was introduced in firmware V2.1");
    // The shared setup sets a 15 pt font, so the smaller hint font must be set afterwards.
    setupLabel (hint, {}, juce::Justification::centred);
    hint.setFont (labelFont (14.0f));
    setupButton (resetCurveButton, "resetCurveButton", "Reset this to default",
                 "Click to reset the selected curve to default");
    setupLabel (axisZero, "0", juce::Justification::centredLeft);
    setupLabel (axisMax, "127", juce::Justification::centredRight);
    setupCombo (modeSelector, "atKeyCurveSegment", "Select keys or AT curve",
                "Select here if you want to edit keys velocity curves or After touch curve\n\nAT curve edition "
                "requires firmware V2.1 or higher\n");
    // mode() reads item index 1, the second item, as aftertouch; any other index, including none
    // selected, counts as keys.
    modeSelector.addItem ("Edit keys curve", 1);
    modeSelector.addItem ("Edit After touch curve", 2);

    // The casts give the initializer list a single element type.
    for (juce::Component* c : { (juce::Component*) &resetAll, (juce::Component*) &readAll,
                                (juce::Component*) &curveSelector, (juce::Component*) &hint,
                                (juce::Component*) &surface, (juce::Component*) &resetCurveButton,
                                (juce::Component*) &axisZero, (juce::Component*) &axisMax, (juce::Component*) &onOff,
                                (juce::Component*) &modeSelector })
        addAndMakeVisible (c);

    // Lays the children out once, so the slider has a surface offset before setPanelDefaults
    // places it.
    resized();
    onOff.setValue (CurveTable::defaultOnOffValue);
    setPanelDefaults();
}

// Hands the registers back only when this panel still holds them and the host still has the same
// link.
VelocityCurvesPanel::~VelocityCurvesPanel()
{
    // A link that outlives this panel goes back to its built-in owner of the curve registers.
    if (registeredWith != nullptr && link() == registeredWith)
        registeredWith->setRegisterOwner (SettingsGroup::VelocityCurves, nullptr);
}

// Calling it again with the same link does nothing; a new link is taken over and gets the
// defaults, including its register image words.
void VelocityCurvesPanel::connectToLink()
{
    auto* l = link();
    if (l == nullptr || l == registeredWith)
        return;
    l->setRegisterOwner (SettingsGroup::VelocityCurves, this);
    registeredWith = l;
    setPanelDefaults();
}

// Without a host or link, every helper below falls back to offline behaviour.
KeyboardLink* VelocityCurvesPanel::link() const { return panelHost != nullptr ? panelHost->link() : nullptr; }

CurveTable& VelocityCurvesPanel::table()
{
    auto* l = link();
    return l != nullptr ? l->curveTable() : ownTable;
}

// Gives 0.0f without a link.
float VelocityCurvesPanel::firmware() const
{
    auto* l = link();
    return l != nullptr ? l->registerMap().identity().firmwareVersion : 0.0f;
}

bool VelocityCurvesPanel::keyboardLinked() const
{
    auto* l = link();
    return l != nullptr && l->isKeyboardConnected();
}

// ScopedSaveState undoes the clip exclusion once this call returns. The physical pixel scale makes
// the excluded area match the grid picture's pixels.
void VelocityCurvesPanel::paint (juce::Graphics& g)
{
    // The grid is opaque: the background is drawn around it only.
    const juce::Graphics::ScopedSaveState state (g);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    excludeOpaqueChildArea (g, *this, surface, surface.opaqueArea (scale));
    ConfigPanel::paint (g);
}

void VelocityCurvesPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    auto centredAt = [] (juce::Component& c, int centreX, int top, int cw, int ch)
    { c.setBounds (centreX - cw / 2, top, cw, ch); };

    // Example in a 980 x 680 panel: buttonTop = round(670.0) - 24 = 646. Centres 333, 647 and 490
    // with width 136 give [265, 401], [579, 715] and [422, 558], so the three buttons do not
    // overlap.
    const int buttonTop = juce::roundToInt (0.9853 * h) - 24;
    centredAt (resetAll, juce::roundToInt (0.3398 * w), buttonTop, 136, 24);
    centredAt (readAll, juce::roundToInt (0.6602 * w), buttonTop, 136, 24);
    centredAt (resetCurveButton, juce::roundToInt (0.5 * w), buttonTop, 136, 24);

    const int comboWidth = juce::roundToInt (0.2194 * w);
    // The selectors sit high enough that the On/Off slider's knob and tag at 127 stay below them.
    const int comboTop = juce::roundToInt (0.0096 * h);
    curveSelector.setBounds (juce::roundToInt (0.6475 * w - comboWidth / 2.0), comboTop, comboWidth, 24);
    modeSelector.setBounds (juce::roundToInt (0.3495 * w - comboWidth / 2.0), comboTop, comboWidth, 24);

    // With h = 680, middle = round(331.02) = 331, which puts the 800 x 532 surface at (90, 71).
    const int middle = juce::roundToInt (0.4868 * h);
    centredAt (surface, juce::roundToInt (0.5 * w), middle - 260, CurveDrawComponent::width,
               CurveDrawComponent::height);
    centredAt (hint, juce::roundToInt (0.5 * w), middle + 266, 312, 16);
    axisZero.setBounds (juce::roundToInt (0.5 * w) - 260, middle + 266, 40, 20);
    axisMax.setBounds (juce::roundToInt (0.5 * w) + 228, middle + 266, 40, 20);
    onOff.setBounds (juce::roundToInt (0.5 * w) - 311, middle - 124, OnOffCurveDragComponent::width,
                     OnOffCurveDragComponent::height);
    // In that 980 x 680 case the offset is (90, 71) - (90, 65) = (0, 6). The slider adds this
    // offset to its reference positions.
    onOff.setSurfaceOffset (surface.getPosition()
                            - juce::Point<int> (OnOffCurveDragComponent::surfaceX, OnOffCurveDragComponent::surfaceY));
    placeOnOffSlider();
}

//==============================================================================

int VelocityCurvesPanel::shownSlot() const
{
    // Returns -1 while nothing is selected, which callers treat as "no curve".
    const int index = selectedIndex();
    if (index < 0)
        return -1;
    return mode() == Mode::Aftertouch ? CurveTable::aftertouchLinearSlot + index : index;
}

bool VelocityCurvesPanel::shownCurveEditable() const
{
    const int index = selectedIndex();
    // Only the four user curves and the aftertouch user curve can be drawn; with nothing selected
    // (-1) the result is false.
    return mode() == Mode::Aftertouch ? index == 1 : (index >= 0 && index <= 3);
}

// Returns nothing for the linear curves, for aftertouch item 0 and when there is no link. The
// On/Off item maps to the register holding the On/Off value.
int VelocityCurvesPanel::registerOfShownCurve() const
{
    auto* l = link();
    if (l == nullptr)
        return nothing;
    const auto& map = l->registerMap();
    const int index = selectedIndex();
    if (mode() == Mode::Aftertouch)
        return index == 1 ? map.indexOf (Role::AftertouchCurve) : nothing;
    if (index >= 0 && index <= 3)
        return map.userCurve (index);
    if (index == CurveTable::onOffSlot)
        return map.indexOf (Role::OnOffCurveValue);
    return nothing;
}

void VelocityCurvesPanel::fillCurveList()
{
    // Clearing and filling without notification keeps comboBoxChanged from firing and writing to
    // the keyboard.
    curveSelector.clear (juce::dontSendNotification);
    // Ids start at 1, so an item's index equals its position in the names array.
    int id = 1;
    if (mode() == Mode::Aftertouch)
        for (auto* name : aftertouchCurveNames)
            curveSelector.addItem (name, id++);
    else
        for (auto* name : keyCurveNames)
            curveSelector.addItem (name, id++);
}

void VelocityCurvesPanel::showCurve()
{
    const int slot = shownSlot();
    // With nothing selected, the surface keeps whatever stroke it already shows.
    if (slot < 0)
        return;
    surface.showStroke (CurveTable::strokeFromCurve (table().curve (slot)));
}

// The slider is shown only for the On/Off item in keys mode on firmware above fw115. Otherwise it
// is hidden and parked at 127.
void VelocityCurvesPanel::updateHint()
{
    const int index = selectedIndex();
    juce::String text = hintText::notEditable;
    bool sliderShown = false;
    if (mode() == Mode::Aftertouch)
    {
        if (index == 1)
            text = hintText::drawAftertouch;
    }
    else if (index >= 0 && index <= 3)
    {
        text = hintText::drawVelocity;
    }
    else if (index == CurveTable::onOffSlot && firmware() > version::fw115)
    {
        text = hintText::dragOnOff;
        sliderShown = true;
    }
    hint.setText (text, juce::dontSendNotification);
    onOff.setVisible (sliderShown);
    onOff.placeAt (sliderShown ? onOff.getValue() : 127);
}

void VelocityCurvesPanel::placeOnOffSlider()
{
    // This uses the same condition as updateHint, but only moves the slider and leaves its
    // visibility alone, so resized can call it too.
    const bool atValue =
        firmware() > version::fw115 && mode() == Mode::Keys && selectedIndex() == CurveTable::onOffSlot;
    onOff.placeAt (atValue ? onOff.getValue() : 127);
}

void VelocityCurvesPanel::setResetCurveEnabled (bool enabled)
{
    const int index = selectedIndex();
    // The linear curve (aftertouch item 0, or the keys linearSlot) can never be reset, whatever
    // enabled is.
    const bool linearShown = mode() == Mode::Aftertouch ? index == 0 : index == CurveTable::linearSlot;
    resetCurveButton.setEnabled (enabled && ! linearShown);
}

void VelocityCurvesPanel::refreshResetCurveButton()
{
    const int slot = shownSlot();
    bool resettable = shownCurveEditable();
    // The On/Off item is not drawable, so whether it can be reset depends only on firmware.
    if (mode() == Mode::Keys && slot == CurveTable::onOffSlot)
        resettable = firmware() > version::fw115;
    // For the On/Off slot the stored value is compared with its default; for other slots the whole
    // curve is compared with the factory table. A slot of -1 never differs.
    const bool differs = slot == CurveTable::onOffSlot
                             ? table().onOffValue() != CurveTable::defaultOnOffValue
                             : slot >= 0 && table().curve (slot) != factoryCurves().curve (slot);
    setResetCurveEnabled (keyboardLinked() && resettable && differs);
}

void VelocityCurvesPanel::refreshCurveView()
{
    // updateHint goes first because it sets the slider's visibility and position before the curve
    // is drawn and the button is updated.
    updateHint();
    placeOnOffSlider();
    showCurve();
    refreshResetCurveButton();
}

void VelocityCurvesPanel::setImageWord (int index, uint32_t word)
{
    // Changes only the link's register image; nothing is sent. Writes later take their words from
    // that image.
    if (auto* l = link(); l != nullptr && index != nothing)
        l->setImageWords (index, &word, 1);
}

void VelocityCurvesPanel::write (const std::vector<uint8_t>& registers, const juce::String& action)
{
    // A non-null link implies a host, because link() comes from panelHost.
    if (link() != nullptr && ! registers.empty())
        panelHost->writeRegisters (registers, action);
}

//==============================================================================

void VelocityCurvesPanel::setPanelDefaults()
{
    // Switching to keys mode without notification avoids modeChanged, so the list is refilled by
    // hand.
    modeSelector.setSelectedId (1, juce::dontSendNotification);
    fillCurveList();

    onOff.setValue (CurveTable::defaultOnOffValue);
    table().setOnOffValue (CurveTable::defaultOnOffValue);

    auto* l = link();
    // The default comes from the register map's constants; without a link it is linearSlot.
    // Because the mode is now keys, this item index is also the table slot.
    const int defaultCurve = l != nullptr ? l->registerMap().constants().defaultVelocityCurve : CurveTable::linearSlot;
    curveSelector.setSelectedItemIndex (defaultCurve, juce::dontSendNotification);
    if (l != nullptr)
    {
        const auto& map = l->registerMap();
        // The image words are reset as well, so a later write sends the defaults and not stale
        // values.
        setImageWord (map.indexOf (Role::OnOffCurveValue), (uint32_t) CurveTable::defaultOnOffValue);
        setImageWord (map.indexOf (Role::VelocityCurveIndex), (uint32_t) defaultCurve);
        table().resetAllCurves (map, l->registerImage());
    }
    else
    {
        // Offline, every keys slot from 0 through onOffSlot and both aftertouch slots are reset
        // one by one.
        for (int n = 0; n <= CurveTable::onOffSlot; ++n)
            ownTable.resetCurve (CurveKind::Keys, n);
        ownTable.resetCurve (CurveKind::Aftertouch, 0);
        ownTable.resetCurve (CurveKind::Aftertouch, 1);
    }

    // Everything is at its default now, so nothing can be reset.
    setResetCurveEnabled (false);
    placeOnOffSlider();
    updateHint();
    showCurve();
}

void VelocityCurvesPanel::adaptToKeyboard()
{
    // The curves were reset for the new keyboard; the On/Off value goes with them, so that a
    // keyboard whose value is never read does not show the previous keyboard's.
    onOff.setValue (CurveTable::defaultOnOffValue);
    // The table value and the image word are reset together with the slider value, so all three
    // agree.
    table().setOnOffValue (CurveTable::defaultOnOffValue);
    if (auto* l = link())
        setImageWord (l->registerMap().indexOf (Role::OnOffCurveValue), (uint32_t) CurveTable::defaultOnOffValue);

    const float fw = firmware();
    if (fw < version::fw115)
        onOff.setVisible (false);
    if (fw < version::fw205)
    {
        // The asynchronous notification runs modeChanged later through comboBoxChanged, which
        // refills the list for keys mode.
        modeSelector.setSelectedId (1, juce::sendNotificationAsync);
        modeSelector.setEnabled (false);
    }
    else
    {
        modeSelector.setEnabled (true);
    }
    refreshCurveView();
}

void VelocityCurvesPanel::selectCurve (int index)
{
    // Rejects -1 and indices the current list lacks, such as a keys slot above 1 in the two-item
    // aftertouch list.
    if (! juce::isPositiveAndBelow (index, curveSelector.getNumItems()))
        return; // not a curve of the current mode
    curveSelector.setSelectedItemIndex (index, juce::dontSendNotification);
    refreshCurveView();
}

void VelocityCurvesPanel::syncSelectionFromAssignments()
{
    auto* l = link();
    if (l == nullptr)
        return;
    const auto& model = l->assignmentModel();
    if (mode() == Mode::Aftertouch)
    {
        // In aftertouch mode the selection follows the option: item 1 (the user curve) when it is
        // set, else item 0 (linear).
        selectCurve (model.options().atFollowsUserCurve ? 1 : 0);
        return;
    }
    if (firmware() < version::fw115)
        return; // one curve for all keys, kept in VelocityCurveIndex: the records do not say

    // With global curves, a curve is selected only if every key reports the same one within 0 to
    // onOffSlot. For example, keys reporting 2, 2, 2 select "User curve 3". One different key, or
    // global curves off, gives linearSlot.
    int curve = CurveTable::linearSlot;
    if (model.options().globalVelocityCurves)
    {
        // Reads key 0 before the loop, so the map must report at least one key.
        const int first = model.current (0).curve();
        bool same = true;
        for (int k = 1; k < l->registerMap().keyCount(); ++k)
            same = same && model.current (k).curve() == first;
        if (same && first <= CurveTable::onOffSlot)
            curve = first;
    }
    selectCurve (curve);
}

void VelocityCurvesPanel::fullReadFinished()
{
    auto* l = link();
    if (l == nullptr)
        return;
    const auto& options = l->assignmentModel().options();
    if (mode() == Mode::Aftertouch)
    {
        selectCurve (options.atFollowsUserCurve ? 1 : 0);
        return;
    }
    if (firmware() < version::fw115)
    {
        // Older firmware reads no assignment records: its one curve for all keys came with
        // VelocityCurveIndex and is already selected.
        refreshCurveView();
        return;
    }
    // An out-of-range choice falls back to the map's default. For example, options.curve = 200 or
    // -1 selects defaultVelocityCurve.
    const int curve = juce::isPositiveAndNotGreaterThan (options.curve, (int) CurveTable::onOffSlot)
                          ? options.curve
                          : l->registerMap().constants().defaultVelocityCurve;
    selectCurve (curve);
}

//==============================================================================

void VelocityCurvesPanel::buttonClicked (juce::Button* button)
{
    if (button == &resetAll)
        askToResetAll ("Velocity Curves", [this] { resetAllToDefault(); });
    else if (button == &readAll)
        readAllFromKeyboard();
    else if (button == &resetCurveButton)
        resetShownCurve();
}

void VelocityCurvesPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &curveSelector)
        curveSelectedByUser();
    else if (box == &modeSelector)
        modeChanged();
}

void VelocityCurvesPanel::curveSelectedByUser()
{
    // The view is refreshed first, so the selection is shown even without a link or when nothing
    // is written.
    refreshCurveView();
    auto* l = link();
    const int index = selectedIndex();
    if (l == nullptr || index < 0)
        return;

    const auto& map = l->registerMap();
    auto& model = l->assignmentModel();
    if (mode() == Mode::Aftertouch)
    {
        // Item 0 is linear, so any other item turns on "AT follows user curve"; the option
        // register is written and the Assignments side is told.
        model.options().atFollowsUserCurve = index != 0;
        if (panelHost != nullptr)
            panelHost->assignmentsChanged();
        write ({ (uint8_t) map.indexOf (Role::GlobalAssignOptions) });
    }
    else if (firmware() < version::fw115)
    {
        // This word is not the stored one: fillRegister replaces it with the current selection.
        write ({ (uint8_t) map.indexOf (Role::VelocityCurveIndex) });
    }
    else if (model.options().globalVelocityCurves)
    {
        // Every key takes the curve, whatever it sends; only valid records that changed are written.
        const auto change = model.applyGlobalCurve (index, false, true);
        if (panelHost != nullptr)
            panelHost->assignmentsChanged();
        write (change.registers);
    }
}

void VelocityCurvesPanel::modeChanged()
{
    fillCurveList();
    syncSelectionFromAssignments();
    // Without a link, syncSelectionFromAssignments returns early, so the first item is selected
    // instead.
    if (link() == nullptr)
        selectCurve (0);
}

void VelocityCurvesPanel::resetAllToDefault()
{
    // Nothing is reset while a drawn stroke is still waiting for its delay.
    if (surface.isSendPending())
        return;
    // The defaults go into the table and image first, so the registers listed below are sent with
    // default words.
    setPanelDefaults();
    auto* l = link();
    if (l == nullptr)
        return;

    const auto& map = l->registerMap();
    const float fw = firmware();
    auto& model = l->assignmentModel();
    // For example, on firmware above fw205 with global curves on, the list holds the four user
    // curves, OnOffCurveValue, the changed assignment records, GlobalAssignOptions and
    // AftertouchCurve.
    std::vector<uint8_t> list;
    if (fw < version::fw115)
        list.push_back ((uint8_t) map.indexOf (Role::VelocityCurveIndex));
    for (int n = 0; n < 4; ++n)
        list.push_back ((uint8_t) map.userCurve (n));
    if (fw > version::fw115)
    {
        list.push_back ((uint8_t) map.indexOf (Role::OnOffCurveValue));
        if (model.options().globalVelocityCurves)
        {
            // selectedIndex() here is the default curve that setPanelDefaults has just selected.
            const auto change = model.applyGlobalCurve (selectedIndex(), false, true);
            list.insert (list.end(), change.registers.begin(), change.registers.end());
        }
    }
    if (fw > version::fw205)
    {
        // The aftertouch curve choice lives on this panel too: back to the model's default.
        model.options().atFollowsUserCurve = map.constants().defaultAtFollowsUserCurve != 0;
        list.push_back ((uint8_t) map.indexOf (Role::GlobalAssignOptions));
        list.push_back ((uint8_t) map.indexOf (Role::AftertouchCurve));
    }
    if (panelHost != nullptr)
        panelHost->assignmentsChanged();
    write (list, "Reset velocity curves to default");
}

void VelocityCurvesPanel::readAllFromKeyboard()
{
    auto* l = link();
    if (l == nullptr)
        return;
    // An edit still waiting for its delay goes first, so the read does not undo it.
    if (surface.isSendPending())
        surface.sendNow();
    // Runs the slider's timer callback directly, which flushes a pending On/Off send.
    if (onOff.isSendPending())
        onOff.timerCallback();

    const auto& map = l->registerMap();
    const float fw = firmware();
    if (fw > version::fw115)
        syncSelectionFromAssignments();

    std::vector<uint8_t> list;
    if (fw < version::fw115)
        list.push_back ((uint8_t) map.indexOf (Role::VelocityCurveIndex));
    for (int n = 0; n < 4; ++n)
        list.push_back ((uint8_t) map.userCurve (n));
    if (fw > version::fw115)
        list.push_back ((uint8_t) map.indexOf (Role::OnOffCurveValue));
    if (fw > version::fw205)
    {
        list.push_back ((uint8_t) map.indexOf (Role::GlobalAssignOptions));
        list.push_back ((uint8_t) map.indexOf (Role::AftertouchCurve));
    }
    // The values come back one register at a time through takeRegister.
    l->startRead (list);
}

void VelocityCurvesPanel::resetShownCurve()
{
    if (surface.isSendPending())
        return;
    const int index = selectedIndex();
    // The register is looked up before anything changes; without a link it is nothing, so only the
    // local table is reset.
    const int reg = registerOfShownCurve();
    if (mode() == Mode::Aftertouch)
    {
        if (index != 1)
            return;
        table().resetCurve (CurveKind::Aftertouch, 1);
    }
    else if (index >= 0 && index <= 3)
    {
        table().resetCurve (CurveKind::Keys, index);
    }
    else if (index == CurveTable::onOffSlot && firmware() > version::fw115)
    {
        onOff.setValue (CurveTable::defaultOnOffValue);
        table().setOnOffValue (CurveTable::defaultOnOffValue);
    }
    else
    {
        // Linear curves, aftertouch item 0 and the On/Off item on firmware at or below fw115 are
        // left unchanged and nothing is written.
        return; // the linear curves
    }
    refreshCurveView();
    if (reg != nothing)
        write ({ (uint8_t) reg }, "Reset curve to default");
}

//==============================================================================
// Editors

void VelocityCurvesPanel::strokeFinished (const Stroke& completed)
{
    // In aftertouch mode the stroke always goes to the aftertouch user slot; in keys mode the
    // selector index is the slot.
    const int slot = mode() == Mode::Aftertouch ? CurveTable::aftertouchUserSlot : selectedIndex();
    table().setCurve (slot, CurveTable::curveFromStroke (completed));
    // Only the table and the button change here; the surface schedules the register write itself.
    refreshResetCurveButton();
}

void VelocityCurvesPanel::onOffReleased (int value)
{
    table().setOnOffValue (value);
    // The On/Off curve is drawn from the value, so it is redrawn.
    showCurve();
    refreshResetCurveButton();
}

//==============================================================================
// Register hooks

void VelocityCurvesPanel::fillRegister (int index, uint32_t* words, int count)
{
    auto* l = link();
    if (l == nullptr)
        return;
    // The link's curve registers supply the words; the one case below then changes the first word.
    l->curveRegisters().fillRegister (index, words, count);
    // Older firmware keeps one velocity curve for all keys: the one selected here.
    if (l->registerMap().roleOf (index) == Role::VelocityCurveIndex && count >= 1
        && firmware() < version::fw115 && mode() == Mode::Keys && selectedIndex() >= 0)
        words[0] = (uint32_t) selectedIndex();
}

void VelocityCurvesPanel::takeRegister (int index, const uint32_t* words, int count)
{
    // The table interprets the read words and reports what changed; applyUpdate turns that report
    // into view changes.
    if (auto* l = link())
        applyUpdate (table().applyReadCurveRegister (l->registerMap(), l->registerImage(), index, words, count));
}

void VelocityCurvesPanel::registerWritten (int index, int status)
{
    if (auto* l = link())
        applyUpdate (table().finishCurveWrite (l->registerMap(), l->registerImage(), index, status));
}

void VelocityCurvesPanel::applyUpdate (const CurveRegisterUpdate& update)
{
    // Registers the table does not handle cause no change here.
    if (! update.handled)
        return;
    // The selection is applied only in keys mode and without notification, so taking a read value
    // does not set off another write.
    if (update.curveSelection.has_value() && mode() == Mode::Keys)
        curveSelector.setSelectedItemIndex (*update.curveSelection, juce::dontSendNotification);
    if (update.changedSlot == CurveTable::onOffSlot)
        onOff.setValue (table().onOffValue());
    // A full refresh happens only when asked for or when the changed slot is on screen; otherwise
    // only the reset button may change.
    if (update.refreshCurveView || update.changedSlot == shownSlot())
        refreshCurveView();
    else
        refreshResetCurveButton();
    if (update.refreshAssignmentMarkers && panelHost != nullptr)
        panelHost->assignmentsChanged();
}

} // namespace dorva

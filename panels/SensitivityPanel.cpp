/*
 * Runs the Sensitivity tab. It builds the sliders, combos, labels and the scrollable keyboard
 * picture, and moves values between those controls, the GainModel and the link's register image.
 * Gain and noise slider moves add register indices to pendingList and restart a timer, and the
 * timer callback hands the whole list to the host in one write. Combo changes, pedal calibration,
 * reset and read go out at once. As RegisterOwner, fillRegister encodes controls into outgoing
 * words, takeRegister decodes incoming ones, and registerWritten confirms or restores after each
 * write.
 */
#include "panels/SensitivityPanel.h"

#include "link/KeyboardLink.h"
#include "model/Palette.h"

#include <algorithm>

namespace dorva
{

namespace
{
// One colour shared by the group outline, the warning label and the gains heading.
const juce::Colour accent (palette::outline);

// Gives every label the same non-editable Arial look. Callers override the justification or the
// name afterwards where a label differs.
void setUpLabel (juce::Label& label, const juce::String& text, float size, juce::Colour colour,
                 int style = juce::Font::plain)
{
    label.setName ("new label");
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font ("Arial", size, style));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, colour);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::transparent));
}

// Only the look is set here. Callers set the range: 0 to 63 for noise, and setGainRange for gain.
void setUpSlider (juce::Slider& slider)
{
    slider.setName ("new slider");
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 20);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (palette::sliderThumb));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (palette::sliderTrack));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (palette::clearWhite));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (palette::clearGrey));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
}

// The button text also serves as its component name.
void setUpButton (juce::TextButton& button, const juce::String& text, const juce::String& tooltip)
{
    button.setName (text);
    button.setButtonText (text);
    button.setTooltip (tooltip);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (palette::button));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (palette::buttonOn));
}

// Each tooltip is given to both a caption label and its control, so both show the same hint.
const char* const noiseTip = "Increase this value if the Dorva generates notes while no key is pressed. \n\nIncreasing "
                             "this value will result in smaller sensitivity. \nDefault value is 4";
const char* const filterTip =
    "Each key signal is filtered to avoid spurious data. \n\n'No Filter' will result in lower latency and better "
    "sensitivity but may also result in too sensitive keys, select a Soft, Medium or Strong filter to match your key "
    "feeling preference. \nDefault value is 'Medium'";
const char* const speedTip = "ADC Speed should not be changed.\n\nChange it only when Brenna support suggests changing "
                             "this parameter to solve a problem with your Dorva";
const char* const gainTip =
    "Use the slider to update the gain to all selected keys.\n\nIncrease the gain to increase sensitivity";
} // namespace

SensitivityPanel::SensitivityPanel (PanelHost* host) : ConfigPanel ("sensitivityClass", host)
{
    // The fallback map is used because no keyboard is known yet. configureForKeyboard configures
    // the model again with the link's map.
    gainModel.configure (fallbackMap);
    // The picture is created before the viewport is given it, and it calls back into this panel.
    picture = std::make_unique<SensitivityKeyboardView> (*this);

    viewport.setName ("new viewport");
    // With false, the viewport does not delete the picture; the unique_ptr owns it, and the
    // destructor detaches it first.
    viewport.setViewedComponent (picture.get(), false);
    // Only a horizontal bar is shown: the picture is 336 pixels high, the same as the viewport's
    // height in resized, so only its width can overflow.
    viewport.setScrollBarsShown (false, true);
    viewport.setScrollBarThickness (10);
    addAndMakeVisible (viewport);

    globalGroup.setName ("globalSettings");
    globalGroup.setText ("Global parameters");
    globalGroup.setColour (juce::GroupComponent::outlineColourId, accent);
    globalGroup.setColour (juce::GroupComponent::textColourId, juce::Colour (palette::groupText));
    addAndMakeVisible (globalGroup);

    setUpLabel (warningLabel, "Advanced users only, please do not modify these settings unless you know what you do",
                15.0f, accent);
    warningLabel.setJustificationType (juce::Justification::centred);
    setUpLabel (noiseLabel, "Noise floor level", 16.0f, juce::Colours::white);
    noiseLabel.setTooltip (noiseTip);
    setUpLabel (filterLabel, "ADC Filter type", 16.0f, juce::Colours::white);
    filterLabel.setTooltip (filterTip);
    setUpLabel (speedLabel, "ADC Speed", 16.0f, juce::Colours::white);
    speedLabel.setJustificationType (juce::Justification::centred);
    speedLabel.setTooltip (speedTip);
    setUpLabel (gainsLabel, "Keys & Buttons gains", 16.0f, accent);
    setUpLabel (hintLabel, "Select single or multiple keys below and adjust gain slider", 14.0f,
                juce::Colour (palette::titleGrey), juce::Font::italic);
    setUpLabel (gainCaption, "Selected key(s) gain", 16.0f, juce::Colours::white);
    gainCaption.setName ("selectedReassignedKeysGainLabel");
    gainCaption.setTooltip (gainTip);
    setUpLabel (percentLabel, "%", 16.0f, juce::Colours::white);
    percentLabel.setName ("percentSliderLabel");
    setUpLabel (noSelectionLabel, "No key selected", 16.0f, juce::Colour (0xFFFFF6E9));
    for (auto* l : { &warningLabel, &noiseLabel, &filterLabel, &speedLabel, &gainsLabel, &hintLabel, &gainCaption,
                     &percentLabel, &noSelectionLabel })
        addAndMakeVisible (*l);

    setUpSlider (noiseSlider);
    noiseSlider.setTooltip (noiseTip);
    noiseSlider.setRange (0.0, 63.0, 1.0);
    noiseSlider.addListener (this);
    addAndMakeVisible (noiseSlider);

    setUpSlider (gainSlider);
    gainSlider.setTooltip (gainTip);
    // The alpha byte of 00 makes the text box's selection highlight invisible.
    gainSlider.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x001111EE));
    gainSlider.addListener (this);
    addAndMakeVisible (gainSlider);

    filterCombo.setName ("new combo box");
    filterCombo.setEditableText (false);
    filterCombo.setJustificationType (juce::Justification::centredLeft);
    filterCombo.setTextWhenNothingSelected ({});
    filterCombo.setTextWhenNoChoicesAvailable ("(no choices)");
    // Item IDs start at 1, so indices 0 to 3 (No Filter to Hard) are the filter values that
    // setSelectedItemIndex and the register words use.
    filterCombo.addItemList ({ "No Filter", "Soft", "Medium", "Hard" }, 1);
    filterCombo.setTooltip (filterTip);
    filterCombo.addListener (this);
    addAndMakeVisible (filterCombo);

    speedCombo.setName ("adSamplingTimeCombobox");
    speedCombo.setEditableText (false);
    speedCombo.setJustificationType (juce::Justification::centredLeft);
    speedCombo.setTextWhenNoChoicesAvailable ("(no choices)");
    // Speed indices 0 to 3; setDefaults selects index 1, "Normal".
    speedCombo.addItemList ({ "Fast", "Normal", "Slow", "Very slow" }, 1);
    speedCombo.setTooltip (speedTip);
    speedCombo.addListener (this);
    addAndMakeVisible (speedCombo);

    setUpButton (resetButton, "Reset all to default", "Click to reset this panel to default values");
    setUpButton (readButton, "Read all from Dorva", readAllTooltip);
    setUpButton (selectAllButton, "Select all keys", "Click to Select/Deselect all keys");
    for (auto* b : { &resetButton, &readButton, &selectAllButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    // The picture starts with nothing selected, so the first click of the toggle button selects
    // all. The panel stays disabled until something enables it.
    selectAllNext = true;
    picture->deselectAll();
    setPanelEnabled (false);
    setDefaults();
    resized();
}

SensitivityPanel::~SensitivityPanel()
{
    // Stops the timer first, so that no delayed write fires while the panel is being torn down.
    stopTimer();
    // Register ownership is given back only to the link this panel registered with. A different
    // link, or no link, is left untouched.
    if (auto* l = link(); l != nullptr && l == attachedLink)
        l->setRegisterOwner (SettingsGroup::Sensitivity, nullptr);
    viewport.setViewedComponent (nullptr, false);
}

// Null when there is no host or the host has no link. Every write path checks this before using
// panelHost.
KeyboardLink* SensitivityPanel::link() const { return panelHost != nullptr ? panelHost->link() : nullptr; }

// Without a link, the local map still provides register indices and constants, so defaults and
// lists can be built before a keyboard appears.
const RegisterMap& SensitivityPanel::registerMap() const
{
    const auto* l = link();
    return l != nullptr ? l->registerMap() : fallbackMap;
}

void SensitivityPanel::attachToLink()
{
    // Registers once per link: repeated calls with the same link do nothing, and a new link
    // becomes attachedLink.
    if (auto* l = link(); l != nullptr && l != attachedLink)
    {
        l->setRegisterOwner (SettingsGroup::Sensitivity, this);
        attachedLink = l;
    }
}

bool SensitivityPanel::speedUsed() const
{
    // Decides whether the speed combo is enabled, whether the ADC mask in fillRegister is 0x3F or
    // 0x3, and whether setCombosFrom reads a speed.
    return registerMap().identity().firmwareVersion > version::fw155;
}

bool SensitivityPanel::pedalOffsetUsed() const
{
    // Both newer firmware and pedal registers are needed. Only then does the noise word also carry
    // the pedal offset, and its mask widens from 0x3F to 0xFFF.
    const auto& map = registerMap();
    return map.identity().firmwareVersion > version::fw165 && map.pedalRegistersUsed();
}

// ---------------------------------------------------------------------------------------------
// Layout

void SensitivityPanel::paint (juce::Graphics& g)
{
    // The keyboard picture is opaque: the background is drawn around it only.
    const juce::Graphics::ScopedSaveState state (g);
    // Clips away the area the picture paints opaquely, so the background is not drawn under it.
    // The physical scale factor keeps that area aligned at any display scale. The saved state
    // undoes the clip afterwards.
    excludeOpaqueChildArea (g, *this, *picture,
                            picture->opaqueArea (g.getInternalContext().getPhysicalPixelScaleFactor()));
    ConfigPanel::paint (g);
}

void SensitivityPanel::resized()
{
    const double h = getHeight();
    // Only the bottom row follows the panel height. For a height of 600, at(0.9152, 12) gives
    // round(549.12) - 12 = 537. The 41-pixel gain slider at at(0.9146, 20) = 529 then centres on
    // the same line as the 24-pixel row (about 549.5 against 549).
    auto at = [h] (double proportion, int minus) { return juce::roundToInt (proportion * h) - minus; };
    viewport.setBounds (16, 218, 920, 336);
    globalGroup.setBounds (42, 43, 878, 120);
    warningLabel.setBounds (136, 10, 736, 24);
    noiseLabel.setBounds (56, 77, 120, 24);
    noiseSlider.setBounds (184, 69, 712, 41);
    filterLabel.setBounds (56, 122, 128, 24);
    filterCombo.setBounds (192, 122, 152, 24);
    speedLabel.setBounds (432, 122, 128, 24);
    speedCombo.setBounds (568, 122, 152, 24);
    gainsLabel.setBounds (48, 187, 150, 24);
    hintLabel.setBounds (216, 187, 600, 24);
    selectAllButton.setBounds (102, at (0.9152, 12), 160, 24);
    gainCaption.setBounds (306, at (0.9152, 12), 150, 24);
    noSelectionLabel.setBounds (488, at (0.9152, 12), 320, 24);
    gainSlider.setBounds (459, at (0.9146, 20), 453, 41);
    percentLabel.setBounds (890, at (0.9152, 12), 24, 24);
    resetButton.setBounds (317, at (0.9852, 24), 136, 24);
    readButton.setBounds (501, at (0.9852, 24), 136, 24);
}

// ---------------------------------------------------------------------------------------------
// Defaults and model

void SensitivityPanel::setDefaults()
{
    const auto& map = registerMap();
    // Gains go back to their defaults in the picture's model, and the display is refreshed at the
    // end, so no selection state is left over.
    picture->resetGains();
    // With a gainDisplayOffset of 0, the slider spans 100 to 300 and sits at 100.
    setGainRange (100.0f, (float) (300 - map.constants().gainDisplayOffset));
    noiseSlider.setRange (0.0, 63.0, 1.0);
    noiseSlider.setValue (4.0, juce::dontSendNotification);
    // Only the link's register image changes; nothing is sent. The noise part is 4, matching the
    // slider; 640 is added only when the word also carries the pedal offset.
    setImageWord (map.indexOf (Role::NoiseFloorAndPedalOffset), pedalOffsetUsed() ? 4u + 640u : 4u);
    const int filter = map.constants().defaultAdcFilter;
    filterCombo.setSelectedItemIndex (filter, juce::dontSendNotification);
    speedCombo.setSelectedItemIndex (1, juce::dontSendNotification);
    // The filter index goes into the two low bits, which 20 leaves clear. The default filter 2
    // (Medium) gives 22.
    setImageWord (map.indexOf (Role::AdcSettings), (uint32_t) ((filter & 3) + 20));
    updateGainDisplay();
}

void SensitivityPanel::setGainRange (float minimum, float maximum)
{
    gainSlider.setRange (minimum, maximum, 1.0);
    gainSlider.setValue (minimum, juce::dontSendNotification);
}

void SensitivityPanel::configureForKeyboard()
{
    // Attaching first makes registerMap return the new link's map for every step below.
    attachToLink();
    dropPendingWrites(); // their register indices belong to the previous model
    const auto& map = registerMap();
    gainModel.configure (map);
    picture->configureForModel();
    // Item ID 4 is "Hard", because the IDs started at 1; older firmware cannot choose it.
    filterCombo.setItemEnabled (4, map.identity().firmwareVersion >= version::fw135);
    speedCombo.setEnabled (speedUsed());
    picture->deselectAll();
    setDefaults();
    setGainRange (100.0f, (float) (300 - map.constants().gainDisplayOffset));
    updateGainDisplay();
}

void SensitivityPanel::resetSelection()
{
    // Silent, so resetting the thumb schedules no gain write.
    gainSlider.setValue (100.0, juce::dontSendNotification);
    picture->deselectAll();
    updateGainDisplay();
}

void SensitivityPanel::keyboardLost()
{
    // Drops queued indices so the timer does not try to write them after the keyboard is gone.
    dropPendingWrites();
    picture->abandonCalibration();
}

void SensitivityPanel::updateGainDisplay()
{
    const auto percent = gainModel.selectionPercent();
    // An empty value means no control is selected. The caption then replaces the slider and the
    // percent sign.
    if (! percent.has_value())
    {
        noSelectionLabel.setText ("No key selected", juce::dontSendNotification);
        noSelectionLabel.setVisible (true);
        gainSlider.setVisible (false);
        percentLabel.setVisible (false);
        return;
    }
    // Silent, otherwise showing the selection's value would call applyGainToSelection and write it
    // straight back.
    gainSlider.setValue (*percent, juce::dontSendNotification);
    gainSlider.setVisible (true);
    percentLabel.setVisible (true);
    noSelectionLabel.setVisible (false);
}

void SensitivityPanel::selectAllToggled (bool next)
{
    // The picture calls this when its selection changes, so the button always names the action its
    // next click performs.
    selectAllNext = next;
    selectAllButton.setButtonText (next ? "Select all keys & buttons" : "Deselect all keys & buttons");
}

// ---------------------------------------------------------------------------------------------
// Writes

std::vector<uint8_t> SensitivityPanel::fullList() const
{
    // Order: the noise/offset word, ADC settings, each gain control, then the pedal gain if the
    // model has one. Reset writes this list and Read requests it.
    const auto& map = registerMap();
    std::vector<uint8_t> list { (uint8_t) map.indexOf (Role::NoiseFloorAndPedalOffset),
                                (uint8_t) map.indexOf (Role::AdcSettings) };
    for (int c = 0; c < map.gainControlCount(); ++c)
        list.push_back ((uint8_t) map.keyGain (c));
    if (map.pedalRegistersUsed())
        list.push_back ((uint8_t) map.indexOf (Role::ExpressionPedalGain));
    return list;
}

void SensitivityPanel::addPending (uint8_t registerIndex)
{
    // Absent registers are skipped. A duplicate is ignored, so a register moved many times is
    // written once, in the order it was first edited.
    if (registerIndex == RegisterMap::absent)
        return;
    if (std::find (pendingList.begin(), pendingList.end(), registerIndex) == pendingList.end())
        pendingList.push_back (registerIndex);
}

void SensitivityPanel::dropPendingWrites()
{
    stopTimer();
    pendingList.clear();
}

void SensitivityPanel::scheduleWrite (int registerIndex)
{
    addPending ((uint8_t) registerIndex);
    // Restarting the timer delays the write until writeDelayMs after the last move. Moves at 0 and
    // 300 ms give a single write at 800 ms.
    stopTimer();
    startTimer (writeDelayMs);
}

void SensitivityPanel::scheduleListWrite (const std::vector<uint8_t>& registers)
{
    for (auto index : registers)
        addPending (index);
    // Same delay rule as scheduleWrite, applied once for the whole list.
    stopTimer();
    startTimer (writeDelayMs);
}

void SensitivityPanel::timerCallback()
{
    // Stopping the timer makes each delay fire only once.
    stopTimer();
    if (pendingList.empty())
        return;
    // The list is copied and cleared before writing, so edits made during the write start a fresh
    // list. Without a link, the edits are discarded.
    const auto list = pendingList;
    pendingList.clear();
    if (link() != nullptr)
        panelHost->writeRegisters (list);
}

void SensitivityPanel::applyGainToSelection (int percent)
{
    const auto& map = registerMap();
    const int pedalRegister = map.indexOf (Role::ExpressionPedalGain);
    const int firstGain = map.indexOf (Role::KeyGain);

    // Controls whose edit still waits for the timer keep it.
    std::vector<int> waiting;
    // A register index becomes a control index by subtracting the first KeyGain register;
    // fillRegister and takeRegister use the same rule. The pedal register counts only when the
    // model has a pedal control.
    for (auto index : pendingList)
        if (map.roleOf (index) == Role::KeyGain || (index == pedalRegister && gainModel.pedalIndex() != GainModel::none))
            waiting.push_back (index - firstGain);

    // The model receives the controls still waiting to be written and returns the controls whose
    // gain it changed; only those get labels and writes.
    const auto changed = gainModel.applyPercent (percent, waiting);
    std::vector<uint8_t> registers;
    for (int c : changed)
    {
        const bool isDefault = gainModel.isDefaultGain (c, gainModel.gainFor (c, percent));
        if (auto* label = picture->labelFor (c))
        {
            // Three digits are always shown: 95 gives "095%". Orange marks a gain that differs
            // from its default.
            label->setText (juce::String::formatted ("%03d%%", percent), juce::dontSendNotification);
            label->setColour (juce::Label::textColourId,
                              isDefault ? juce::Colours::white : juce::Colour (palette::orange));
        }
        // The pedal control writes the pedal gain register; every other control writes its own key
        // gain register.
        registers.push_back ((uint8_t) (c == gainModel.pedalIndex() ? pedalRegister : map.keyGain (c)));
    }
    if (! registers.empty())
        scheduleListWrite (registers);
}

void SensitivityPanel::scheduleOffsetWrite()
{
    // The pedal offset lives in the noise floor register, so there is nothing to write when that
    // register holds no offset.
    if (pedalOffsetUsed())
        scheduleWrite (registerMap().indexOf (Role::NoiseFloorAndPedalOffset));
}

void SensitivityPanel::writePedalRegisters()
{
    const auto& map = registerMap();
    // Written at once, not after the delay, as a pair labelled "Pedal calibration": the pedal gain
    // and the word that carries the offset.
    if (link() != nullptr && map.pedalRegistersUsed())
        panelHost->writeRegisters ({ (uint8_t) map.indexOf (Role::ExpressionPedalGain),
                                     (uint8_t) map.indexOf (Role::NoiseFloorAndPedalOffset) },
                                   "Pedal calibration");
}

void SensitivityPanel::setImageWord (int registerIndex, uint32_t word)
{
    // Changes one word of the link's image only; no write is sent. A missing link or an absent
    // register is ignored.
    if (auto* l = link(); l != nullptr && registerIndex != RegisterMap::absent)
        l->setImageWords (registerIndex, &word, 1);
}

// ---------------------------------------------------------------------------------------------
// Calibration and boxes

void SensitivityPanel::calibrationRunning (bool running, int samples)
{
    // Controls are disabled while calibration runs and enabled again when it stops, even when no
    // host is there to show progress.
    setControlsEnabledForCalibration (! running);
    if (panelHost == nullptr)
        return;
    if (running)
        panelHost->showCalibrationProgress (samples);
    else
        panelHost->calibrationStopped();
}

void SensitivityPanel::setControlsEnabledForCalibration (bool enabled)
{
    // The panel stays enabled so that its children can be switched one by one.
    if (! enabled)
        setPanelEnabled (true); // the Abort button must stay usable
    for (juce::Component* c : { (juce::Component*) &noiseSlider, (juce::Component*) &filterCombo,
                                (juce::Component*) &gainSlider, (juce::Component*) &resetButton,
                                (juce::Component*) &readButton, (juce::Component*) &selectAllButton })
        c->setEnabled (enabled);
    // Calibration ending enables the speed combo again only where the firmware supports speed.
    speedCombo.setEnabled (enabled && speedUsed());
    picture->setControlsEnabled (enabled);
}

void SensitivityPanel::showBox (const juce::String& title, const juce::String& text, std::function<void()> whenClosed)
{
    // Without a host, no box appears and whenClosed is never called.
    if (panelHost != nullptr)
        panelHost->notifier().showThen (title, text, Notifier::Icon::Info, std::move (whenClosed));
}

// ---------------------------------------------------------------------------------------------
// Registers

void SensitivityPanel::setCombosFrom (uint32_t word)
{
    filterCombo.setSelectedItemIndex (sensitivityWords::filterOf (word), juce::dontSendNotification);
    // Without speed support, the combo keeps its current selection and the speed bits are not
    // read.
    if (speedUsed())
        speedCombo.setSelectedItemIndex (sensitivityWords::speedOf (word), juce::dontSendNotification);
}

void SensitivityPanel::setNoiseFrom (uint32_t word)
{
    noiseSlider.setValue (sensitivityWords::noiseOf (word), juce::dontSendNotification);
    // The offset is decoded only when the word carries one; otherwise the picture keeps its value.
    if (pedalOffsetUsed())
        picture->setPedalOffset (sensitivityWords::pedalOffsetOf (word));
}

void SensitivityPanel::fillRegister (int index, uint32_t* words, int count)
{
    // The link calls this to build outgoing words. An empty buffer is left alone.
    if (count < 1)
        return;
    const auto& map = registerMap();
    switch (map.roleOf (index))
    {
        case Role::KeyGain:
        case Role::ExpressionPedalGain:
            // The word written is the pending gain, the one the user last set, not the confirmed
            // one.
            words[0] = (uint32_t) gainModel.pending (index - map.indexOf (Role::KeyGain));
            break;
        // Bits no control here shows stay as the keyboard or a preset gave them.
        case Role::AdcSettings:
            // An index of -1 (nothing selected) is written as 0. Bits above the mask, 0x3F with
            // speed or 0x3 without, keep the value already in the word.
            words[0] = (words[0] & ~(speedUsed() ? 0x3Fu : 0x3u))
                       | sensitivityWords::adcSettings (juce::jmax (0, filterCombo.getSelectedItemIndex()),
                                                        juce::jmax (0, speedCombo.getSelectedItemIndex()), speedUsed());
            break;
        case Role::NoiseFloorAndPedalOffset:
            // The mask covers the six noise bits (0 to 63) alone, or 0xFFF when the word also
            // carries the pedal offset.
            words[0] = (words[0] & ~(pedalOffsetUsed() ? 0xFFFu : 0x3Fu))
                       | sensitivityWords::noiseAndOffset ((int) noiseSlider.getValue(), picture->pedalOffset(),
                                                           pedalOffsetUsed());
            break;
        default: break;
    }
}

void SensitivityPanel::takeRegister (int index, const uint32_t* words, int count)
{
    if (count < 1)
        return;
    const auto& map = registerMap();
    const uint32_t value = words[0];
    switch (map.roleOf (index))
    {
        case Role::KeyGain:
        case Role::ExpressionPedalGain:
        {
            const int control = index - map.indexOf (Role::KeyGain);
            // A value read from the keyboard becomes both confirmed and pending, so the control no
            // longer counts as edited.
            gainModel.setConfirmed (control, (int) value);
            gainModel.setPending (control, (int) value);
            picture->updateGainLabel (control);
            updateGainDisplay();
            break;
        }
        // Combo and noise updates are silent, so reading a register does not write it back.
        case Role::AdcSettings: setCombosFrom (value); break;
        case Role::NoiseFloorAndPedalOffset: setNoiseFrom (value); break;
        default: break;
    }
}

void SensitivityPanel::registerWritten (int index, int status)
{
    const auto& map = registerMap();
    auto* l = link();
    // The word the link holds for this register, or 0 without a link. A failed write uses it to
    // restore the controls.
    const uint32_t imageWord = l != nullptr ? (uint32_t) l->imageSlot (index)[0] : 0u;
    switch (map.roleOf (index))
    {
        case Role::KeyGain:
        case Role::ExpressionPedalGain:
        {
            const int control = index - map.indexOf (Role::KeyGain);
            // Status 0 means the write succeeded. Only then does the pending gain become
            // confirmed; otherwise the old confirmed value stays and the labels show it.
            if (status == 0)
                gainModel.setConfirmed (control, gainModel.pending (control));
            picture->refreshGainLabels();
            updateGainDisplay();
            break;
        }
        case Role::AdcSettings:
            if (status != 0)
                setCombosFrom (imageWord);
            break;
        case Role::NoiseFloorAndPedalOffset:
            if (status != 0)
                setNoiseFrom (imageWord);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Listeners

void SensitivityPanel::comboBoxChanged (juce::ComboBox*)
{
    // Either combo writes the ADC word at once, with no delay. fillRegister takes both selections
    // from the combos when the word is built.
    if (link() != nullptr)
        panelHost->writeRegisters ({ (uint8_t) registerMap().indexOf (Role::AdcSettings) });
}

void SensitivityPanel::sliderValueChanged (juce::Slider* slider)
{
    // Gain changes go to the selected controls; noise changes wait for the slider to rest.
    if (slider == &gainSlider)
        applyGainToSelection ((int) gainSlider.getValue());
    else if (slider == &noiseSlider)
        scheduleWrite (registerMap().indexOf (Role::NoiseFloorAndPedalOffset));
}

void SensitivityPanel::buttonClicked (juce::Button* button)
{
    auto* l = link();
    // The lambda runs only after the user confirms the reset.
    if (button == &resetButton)
        askToResetAll ("Sensitivity", [this]
                       {
                           dropPendingWrites(); // the defaults replace whatever waits
                           setDefaults();
                           // The list is built after setDefaults, so the map it uses matches the
                           // defaults just set.
                           const auto list = fullList();
                           // The pending gains of every control go back to the confirmed values,
                           // so no earlier edit stays marked as pending.
                           for (int c = 0; c < GainModel::maxControls; ++c)
                               gainModel.setPending (c, gainModel.confirmed (c));
                           picture->deselectAll();
                           updateGainDisplay();
                           if (link() != nullptr)
                               panelHost->writeRegisters (list, "Reset sensitivity to default");
                       });
    else if (button == &readButton)
    {
        dropPendingWrites(); // the keyboard's values replace unwritten edits
        if (l != nullptr)
            l->startRead (fullList());
    }
    else if (button == &selectAllButton)
    {
        // The picture keeps selectAllNext current through selectAllToggled, so one button does
        // both select and deselect.
        if (selectAllNext)
            picture->selectAll();
        else
            picture->deselectAll();
        updateGainDisplay();
    }
}

} // namespace dorva

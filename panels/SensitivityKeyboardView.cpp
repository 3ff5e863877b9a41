/*
 * Draws the sensitivity tab's keyboard picture and keeps its 41 image buttons and labels in step
 * with the owning panel's gain model. Slots 0 to 36 are keys and 37 to 40 the named controls.
 * labelFor and buttonFor map a model control index onto a slot, and controlOfButtonName maps a
 * clicked button's name back to a control. configureForModel has to run again whenever the
 * keyboard changes: it sizes the picture, hides unused slots, drops calibration and live-level
 * state, and reapplies selection, layout, labels and tooltips. Played levels briefly replace a
 * label's gain through a one-shot timer, and a small state machine runs the pedal calibration,
 * writing offset and gain through the panel.
 */
#include "panels/SensitivityKeyboardView.h"

#include "DorvaImages.h"
#include "panels/SensitivityPanel.h"
#include "panels/SensitivityLayout.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
namespace layout = sensitivityLayout;

const juce::Colour sensitivityOrange (palette::orange);
const juce::Colour sensitivityWhite (palette::white);
const char* const buttonTooltip = "Click to select/deselect this key/button to update gain";
const char* const namedSuffixes[] = { "PitchMinus", "PitchPlus", "Mod", "AnaPedal" };
// Slots 37 to 40 take their name suffixes from namedSuffixes in that order, so slot 37 is
// PitchMinus and slot 40 (the last one) is AnaPedal.
constexpr int firstNamedSlot = 37; // picture slots: keys 0 ... 36, then the four named controls

// Goes through JUCE's image cache, so asking again for the same embedded picture returns the
// cached image instead of decoding it each time.
juce::Image loadPicture (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

// Three digits padded with zeros, then a percent sign: 85 gives "085%" and 100 gives "100%".
juce::String percentText (int percent) { return juce::String::formatted ("%03d%%", percent); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Draggable image button

SensitivityKeyboardView::ImageButtonDraggable::ImageButtonDraggable (SensitivityKeyboardView& owner)
    : juce::ImageButton ("control"), picture (owner)
{
}

// Replaces the image button's own press handling. The click is raised by hand in mouseUp, so a
// press that turns into a drag never toggles the control.
void SensitivityKeyboardView::ImageButtonDraggable::mouseDown (const juce::MouseEvent&)
{
    // A new press starts as a possible click; only movement in mouseDrag can turn it into a pan.
    dragged = false;
    picture.beginDrag();
    setState (buttonDown);
}

void SensitivityKeyboardView::ImageButtonDraggable::mouseDrag (const juce::MouseEvent& e)
{
    // Measured on the screen: the button itself moves while the picture is panned.
    const int distance = e.getScreenX() - e.getMouseDownScreenX();
    // A 3-pixel dead zone keeps a slightly shaky click a click. Once the button counts as dragged
    // it stays that way until the next press: moving 2 px does nothing, 4 px starts panning by the
    // whole 4 px.
    if (std::abs (distance) > 3)
        dragged = true;
    if (dragged)
        picture.dragBy (distance);
}

void SensitivityKeyboardView::ImageButtonDraggable::mouseUp (const juce::MouseEvent& e)
{
    // The pressed look was set by hand in mouseDown, so it has to be cleared by hand as well.
    setState (isMouseOver() ? buttonOver : buttonNormal);
    // The view's buttonClicked is called directly. It only happens for an enabled button that was
    // not dragged and was released inside its own bounds.
    if (! dragged && isEnabled() && getLocalBounds().contains (e.getPosition()))
        picture.buttonClicked (this);
}

void SensitivityKeyboardView::ImageButtonDraggable::paintButton (juce::Graphics& g, bool over, bool down)
{
    // configureForModel first gives every button an empty image, so slots the model does not use
    // draw nothing here.
    const auto image = getNormalImage();
    if (! image.isValid())
        return;
    // The opacities showSelectedImage gives the image button: full when selected, else a faint
    // hint under the mouse; a disabled button at 30 % of that.
    float opacity = highlighted ? 1.0f : (! isEnabled() ? 0.0f : down ? 0.5f : over ? 0.35f : 0.0f);
    // Worked values: enabled, unselected and hovered gives 0.35; selected but disabled gives 0.3;
    // unselected and disabled gives 0, so nothing is drawn.
    if (! isEnabled())
        opacity *= 0.3f;
    if (opacity <= 0.0f)
        return;
    g.setOpacity (opacity);
    // The highlight is drawn through a cached copy held by each button rather than by the image
    // button's default painting.
    highlightLayer.draw (g, image, getLocalBounds());
}

// ---------------------------------------------------------------------------------------------
// Picture

SensitivityKeyboardView::SensitivityKeyboardView (SensitivityPanel& panel) : owner (panel)
{
    setName ("sensitivityGraphicsClass");

    // Every slot always gets a button and a label. The button's name matters, because
    // controlOfButtonName parses it back into a control index.
    for (int slot = 0; slot < pictureControls; ++slot)
    {
        const juce::String suffix = slot < firstNamedSlot ? juce::String (slot)
                                                          : juce::String (namedSuffixes[slot - firstNamedSlot]);
        auto button = std::make_unique<ImageButtonDraggable> (*this);
        button->setName ("keyButton" + suffix);
        button->setTooltip (buttonTooltip);
        button->addListener (this);
        buttons.push_back (std::move (button));

        auto label = std::make_unique<juce::Label> ("label" + suffix, "100%");
        label->setFont (juce::Font ("Arial", 11.5f, juce::Font::bold));
        label->setJustificationType (juce::Justification::centred);
        label->setEditable (false, false, false);
        label->setColour (juce::Label::textColourId, sensitivityWhite);
        label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::transparent));
        // The label sits over its button, so it lets clicks pass through to the button beneath.
        label->setInterceptsMouseClicks (false, false);
        labels.push_back (std::move (label));
    }

    // White keys under black keys, then the touch buttons and the pedal; labels on top.
    for (int pass = 0; pass < 2; ++pass)
        for (int key = 0; key < firstNamedSlot; ++key)
            if (layout::isBlack (key % 12) == (pass == 1))
                addAndMakeVisible (*buttons[(size_t) key]);
    // Added after the keys, so the pads and pedal stack above them. The labels come last so that
    // no button can cover one. Pass 0 adds the white keys and pass 1 the black ones, which puts
    // each black key above its white neighbours.
    for (int slot = firstNamedSlot; slot < pictureControls; ++slot)
        addAndMakeVisible (*buttons[(size_t) slot]);
    for (auto& label : labels)
        addAndMakeVisible (*label);

    pedalGroup.setName ("expressionPedalGroup");
    pedalGroup.setText ("Expression pedal");
    pedalGroup.setColour (juce::GroupComponent::outlineColourId, juce::Colour (palette::outline));
    pedalGroup.setColour (juce::GroupComponent::textColourId, juce::Colour (palette::groupText));
    pedalGroup.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (pedalGroup);
    // The group frame is only decoration, drawn behind the pedal button and its widgets.
    pedalGroup.toBack();

    offsetTitle.setName ("anaPedalOffsetTitle");
    offsetTitle.setText ("Offset", juce::dontSendNotification);
    offsetTitle.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
    offsetTitle.setJustificationType (juce::Justification::centred);
    offsetTitle.setColour (juce::Label::textColourId, juce::Colour (palette::groupText));
    offsetTitle.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    offsetTitle.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::transparent));
    addAndMakeVisible (offsetTitle);

    offsetSlider.setName ("anaPedalOffsetSlider");
    offsetSlider.setSliderStyle (juce::Slider::LinearVertical);
    offsetSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 16);
    offsetSlider.setColour (juce::Slider::thumbColourId, juce::Colour (palette::sliderThumb));
    offsetSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xFFFF5B00));
    offsetSlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00A6A6A6));
    offsetSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (palette::clearGrey));
    offsetSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    offsetSlider.setTooltip ("Select here the expression pedal offset\n\nDepending on the expression pedal connected to "
                             "Dorva, select here the minimum value Dorva is able to send when the pedal is released");
    // Offsets run from 1 to 63 in whole steps, starting at 10. resetGains and the calibration
    // fallback use the same range and start value.
    offsetSlider.setRange (1.0, 63.0, 1.0);
    offsetSlider.setValue (10.0, juce::dontSendNotification);
    // Only user moves reach sliderValueChanged. Every value set in code uses dontSendNotification,
    // so it schedules no write.
    offsetSlider.addListener (this);
    addAndMakeVisible (offsetSlider);

    calibrateButton.setName ("calibrateAnaPedalButton");
    calibrateButton.setButtonText ("Calibrate");
    calibrateButton.setTooltip ("Click to start the expression pedal calibration");
    calibrateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (palette::button));
    calibrateButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (palette::buttonOn));
    calibrateButton.addListener (this);
    addAndMakeVisible (calibrateButton);

    pedalImage = loadPicture (DorvaImages::sens_pedal_png, DorvaImages::sens_pedal_pngSize);
    // The size, photo, slot visibility and layout all depend on the keyboard model, so the
    // constructor ends by applying the current one.
    configureForModel();
}

SensitivityKeyboardView::~SensitivityKeyboardView() { stopTimer(); }

// Maps a model control index to its label slot. Keys map one to one. Controls from keyCount up to
// gainControlCount follow slot 37 in order (with keyCount 25, control 26 gives slot 38). The
// pedal's index gives slot 40. Anything else returns null.
juce::Label* SensitivityKeyboardView::labelFor (int control) const
{
    const auto& gains = owner.gains();
    int slot = -1;
    if (gains.isKey (control))
        slot = control;
    else if (control >= gains.keyCount() && control < gains.gainControlCount())
        slot = firstNamedSlot + control - gains.keyCount();
    else if (control != GainModel::none && control == gains.pedalIndex())
        slot = firstNamedSlot + 3;
    return slot >= 0 ? labels[(size_t) slot].get() : nullptr;
}

// Buttons and labels share slot numbers, so the button is found by locating the label's slot. That
// keeps the mapping in labelFor alone.
SensitivityKeyboardView::ImageButtonDraggable* SensitivityKeyboardView::buttonFor (int control) const
{
    const auto* label = labelFor (control);
    if (label == nullptr)
        return nullptr;
    for (size_t slot = 0; slot < labels.size(); ++slot)
        if (labels[slot].get() == label)
            return buttons[slot].get();
    return nullptr;
}

void SensitivityKeyboardView::configureForModel()
{
    const auto& map = owner.registerMap();
    keys = map.keyCount();
    // The pedal area shows where the pedal's registers are used (boot loader above 1.5, not Sky).
    pedalArea = map.pedalRegistersUsed();
    setSize (layout::pictureWidth (keys, pedalArea), layout::pictureHeight);
    // Only a 37-key keyboard gets the 37-key photo; every other key count uses the 25-key one.
    photo = keys == 37 ? loadPicture (DorvaImages::sens_keyboard37_png, DorvaImages::sens_keyboard37_pngSize)
                       : loadPicture (DorvaImages::sens_keyboard25_png, DorvaImages::sens_keyboard25_pngSize);

    for (int key = 0; key < firstNamedSlot; ++key)
    {
        // Key slots beyond the model's key count stay hidden, e.g. 25 to 36 on a 25-key keyboard.
        buttons[(size_t) key]->setVisible (key < keys);
        labels[(size_t) key]->setVisible (key < keys);
    }
    // The last button and label are the AnaPedal slot, so they share visibility with the pedal
    // widgets.
    for (juce::Component* c : { (juce::Component*) buttons.back().get(), (juce::Component*) labels.back().get(),
                                (juce::Component*) &pedalGroup, (juce::Component*) &offsetTitle,
                                (juce::Component*) &offsetSlider, (juce::Component*) &calibrateButton })
        c->setVisible (pedalArea);

    // A running or starting calibration is dropped without restoring the old pedal values.
    // Clearing calibrationStarting makes a box that is still open do nothing when it closes.
    const bool wasRunning = calibrationState.running();
    calibrationStarting = false;
    calibrationState.stop();
    calibrateButton.setButtonText ("Calibrate");
    if (wasRunning)
        owner.calibrationRunning (false, 0);
    stopTimer();
    // Any live level shown for the previous keyboard is forgotten. The labels are rewritten from
    // the gains just below.
    live = noLiveControl;

    // Every slot is cleared first so that slots with no control keep an empty image. showSelected
    // then does nothing for them, because buttonFor returns null.
    for (auto& b : buttons)
        showSelectedImage (*b, {}, false);
    for (int control = 0; control < GainModel::maxControls; ++control)
        showSelected (control, owner.gains().isSelected (control));
    setControlsEnabled (true);
    layOutControls();
    refreshGainLabels();
    // Where the keyboard's factory value and the panel's default differ, both count as unchanged;
    // the control says which is which.
    const auto& gains = owner.gains();
    // Only the non-key controls get this note. A control whose factory and default percentages are
    // 100 and 80 would read: Factory value: 100%. "Reset all to default" sets 080%.
    for (int control = gains.keyCount(); control < GainModel::maxControls; ++control)
    {
        auto* button = buttonFor (control);
        if (button == nullptr)
            continue;
        const int factory = gains.factoryGain (control), panel = gains.defaultGain (control);
        const auto note = factory == panel ? juce::String()
                                           : juce::String::formatted ("\n\nFactory value: %03d%%. \"Reset all to default\" sets %03d%%.",
                                                                      gains.percentOf (control, factory),
                                                                      gains.percentOf (control, panel));
        button->setTooltip (buttonTooltip + note);
    }
    repaint();
}

// White keys are placed from their left edge, black keys and all labels are centred on the key
// centre. Everything sits at fixed heights from the layout namespace.
void SensitivityKeyboardView::layOutControls()
{
    for (int key = 0; key < keys; ++key)
    {
        const int centre = layout::keyCentre (keys, key);
        auto& button = *buttons[(size_t) key];
        auto& label = *labels[(size_t) key];
        if (layout::isBlack (key % 12))
        {
            button.setBounds (centre - layout::blackButtonWidth / 2, layout::blackButtonY, layout::blackButtonWidth,
                              layout::blackButtonHeight);
            label.setBounds (centre - layout::labelWidth / 2, layout::blackLabelY, layout::labelWidth,
                             layout::labelHeight);
        }
        else
        {
            button.setBounds (layout::keyLeft (keys, key), layout::whiteButtonY, layout::whiteButtonWidth,
                              layout::whiteButtonHeight);
            label.setBounds (centre - layout::labelWidth / 2, layout::whiteLabelY, layout::labelWidth,
                             layout::labelHeight);
        }
    }
    // The three pads are slots 37 to 39, each with its label centred under it.
    for (int pad = 0; pad < 3; ++pad)
    {
        const int x = layout::padX (keys, pad);
        buttons[(size_t) (firstNamedSlot + pad)]->setBounds (x, layout::padY, layout::padWidth, layout::padHeight);
        labels[(size_t) (firstNamedSlot + pad)]->setBounds (x + layout::padWidth / 2 - layout::labelWidth / 2,
                                                            layout::padLabelY, layout::labelWidth,
                                                            layout::labelHeight);
    }
    // p places the pedal and a places the offset column. The pedal label spans p+30 to p+70
    // (centred on p+50), and the group frame runs from p-106 to p+198.
    const int p = layout::pedalX (keys), a = layout::pedalAreaX (keys);
    buttons.back()->setBounds (p, layout::pedalY, layout::pedalSize, layout::pedalSize);
    labels.back()->setBounds (p + 30, 194, 40, 24);
    pedalGroup.setBounds (p - 106, 66, 304, 157);
    offsetTitle.setBounds (a, 71, 55, 33);
    offsetSlider.setBounds (a + 8, 98, 41, 120);
    calibrateButton.setBounds (a - 225, 106, 78, 24);
}

// Nothing to do: positions depend only on the keyboard model and are set in layOutControls.
void SensitivityKeyboardView::resized() {}

// The horizontal position comes from the layout for the key count; the size is the photo's own
// size.
juce::Rectangle<int> SensitivityKeyboardView::photoArea() const
{
    return { layout::photoFor (keys).x, layout::photoY, photo.getWidth(), photo.getHeight() };
}

// With no photo there is nothing opaque, so the panel paints its whole background. The opaque core
// is relative to the image, so it is moved by the photo's position.
juce::Rectangle<int> SensitivityKeyboardView::opaqueArea (float scale)
{
    if (photo.isNull())
        return {};
    const auto area = photoArea();
    photoLayer.prepare (photo, area, scale);
    return photoLayer.opaqueCore() + area.getPosition();
}

// The photo and pedal picture are the only things painted here; buttons, labels and pedal widgets
// draw themselves on top.
void SensitivityKeyboardView::paint (juce::Graphics& g)
{
    photoLayer.draw (g, photo, photoArea());
    if (pedalArea)
        pedalLayer.draw (g, pedalImage,
                         { layout::pedalX (keys), layout::pedalY, pedalImage.getWidth(), pedalImage.getHeight() });
}

// ---------------------------------------------------------------------------------------------
// Selection

juce::Image SensitivityKeyboardView::selectedImageFor (int control) const
{
    const auto& gains = owner.gains();
    // The pedal check has to come before the key check, and the none guard stops a missing pedal
    // from matching control none.
    if (control != GainModel::none && control == gains.pedalIndex())
        return loadPicture (DorvaImages::sens_pedal_selected_png, DorvaImages::sens_pedal_selected_pngSize);
    if (! gains.isKey (control))
        return loadPicture (DorvaImages::sens_touch_selected_png, DorvaImages::sens_touch_selected_pngSize);
    const int semitone = control % 12;
    if (layout::isBlack (semitone))
        return loadPicture (DorvaImages::sens_key_black_png, DorvaImages::sens_key_black_pngSize);
    // The topmost key gets its own outline rather than the ordinary C shape. On 25 and 37 keys
    // that top key falls on semitone 0.
    if (control == keys - 1)
        return loadPicture (DorvaImages::sens_key_c_top_png, DorvaImages::sens_key_c_top_pngSize);
    switch (layout::whiteIndexInOctave (semitone))
    {
        case 0: return loadPicture (DorvaImages::sens_key_c_png, DorvaImages::sens_key_c_pngSize);
        case 1: return loadPicture (DorvaImages::sens_key_d_png, DorvaImages::sens_key_d_pngSize);
        case 2: return loadPicture (DorvaImages::sens_key_e_png, DorvaImages::sens_key_e_pngSize);
        case 3: return loadPicture (DorvaImages::sens_key_f_png, DorvaImages::sens_key_f_pngSize);
        case 4: return loadPicture (DorvaImages::sens_key_g_png, DorvaImages::sens_key_g_pngSize);
        case 5: return loadPicture (DorvaImages::sens_key_a_png, DorvaImages::sens_key_a_pngSize);
        default: return loadPicture (DorvaImages::sens_key_b_png, DorvaImages::sens_key_b_pngSize);
    }
}

// The highlighted flag drives the custom paintButton. The opacities passed here match its table:
// normal 1 or 0, over 1 or 0.35, down 1 or 0.5.
void SensitivityKeyboardView::showSelectedImage (ImageButtonDraggable& button, const juce::Image& image, bool selected)
{
    button.setHighlighted (selected);
    // Selected: the highlight. Not selected: nothing, with a faint hint under the mouse.
    button.setImages (false, true, false, image, selected ? 1.0f : 0.0f, {}, image, selected ? 1.0f : 0.35f, {},
                      image, selected ? 1.0f : 0.5f, {}, 0.0f);
}

// Controls without a slot on this picture are skipped, while the model may still track their
// selection.
void SensitivityKeyboardView::showSelected (int control, bool selected)
{
    if (auto* button = buttonFor (control))
        showSelectedImage (*button, selectedImageFor (control), selected);
}

// Inverse of the names set in the constructor. The named controls are resolved through the
// register map, so their indexes follow the keyboard model.
int SensitivityKeyboardView::controlOfButtonName (const juce::String& name) const
{
    const auto& map = owner.registerMap();
    if (name == "keyButtonMod")
        return map.controlIndex (NamedControl::Mod);
    if (name == "keyButtonPitchPlus")
        return map.controlIndex (NamedControl::PitchPlus);
    if (name == "keyButtonPitchMinus")
        return map.controlIndex (NamedControl::PitchMinus);
    if (name == "keyButtonAnaPedal")
        return owner.gains().pedalIndex(); // none on keyboards without the pedal's gain
    const auto number = name.fromFirstOccurrenceOf ("keyButton", false, false);
    // Names without the prefix yield an empty string here, and suffixes such as "12a" fail the
    // digit check; both give none.
    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        return GainModel::none;
    const int key = number.getIntValue();
    // Slots above the key count map to none: "keyButton30" on a 25-key keyboard selects nothing.
    return key < keys ? key : GainModel::none;
}

// Flips the selection in the model first, then the picture, then lets the panel update its gain
// display. none and non-gain indexes are ignored.
void SensitivityKeyboardView::toggleControl (int control)
{
    auto& gains = owner.gains();
    if (! gains.isGainControl (control))
        return;
    const bool nowSelected = ! gains.isSelected (control);
    gains.setSelected (control, nowSelected);
    showSelected (control, nowSelected);
    owner.updateGainDisplay();
}

// Covers controls 0 up to gainControlCount only. The pedal is included only if its index falls in
// that range. The panel is told false after selecting all and true after deselecting all.
void SensitivityKeyboardView::selectAll()
{
    auto& gains = owner.gains();
    for (int c = 0; c < gains.gainControlCount(); ++c)
    {
        gains.setSelected (c, true);
        showSelected (c, true);
    }
    owner.selectAllToggled (false);
}

void SensitivityKeyboardView::deselectAll()
{
    auto& gains = owner.gains();
    for (int c = 0; c < gains.gainControlCount(); ++c)
    {
        gains.setSelected (c, false);
        showSelected (c, false);
    }
    owner.selectAllToggled (true);
}

void SensitivityKeyboardView::setControlsEnabled (bool enabled)
{
    for (auto& b : buttons)
        b->setEnabled (enabled);
    // The offset slider needs three things: the controls enabled, a keyboard that keeps an offset,
    // and no calibration running. The calibrate button ignores the enabled flag and depends only
    // on offsetUsed.
    offsetSlider.setEnabled (enabled && offsetUsed() && ! calibrationState.running());
    calibrateButton.setEnabled (offsetUsed());
}

bool SensitivityKeyboardView::offsetUsed() const
{
    // Both conditions are needed: a pedal area on a keyboard whose firmware version is above
    // fw165.
    return pedalArea && owner.registerMap().identity().firmwareVersion > version::fw165;
}

// ---------------------------------------------------------------------------------------------
// Gain labels

void SensitivityKeyboardView::setLabel (int control, const juce::String& text, juce::Colour colour)
{
    if (auto* label = labelFor (control))
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, colour);
    }
}

// Shows the confirmed gain as a percentage, in white when it equals the default and in orange
// otherwise. A confirmed gain of 0 leaves the label as it is.
void SensitivityKeyboardView::updateGainLabel (int control)
{
    const auto& gains = owner.gains();
    const int g = gains.confirmed (control);
    if (g == 0 || ! gains.isGainControl (control))
        return;
    setLabel (control, percentText (gains.percentOf (control, g)),
              gains.isDefaultGain (control, g) ? sensitivityWhite : sensitivityOrange);
}

void SensitivityKeyboardView::refreshGainLabels()
{
    const auto& gains = owner.gains();
    for (int c = 0; c < gains.gainControlCount(); ++c)
        updateGainLabel (c);
    // The pedal is refreshed separately because its index may lie outside the gain-control range
    // the loop covers.
    if (gains.pedalIndex() != GainModel::none)
        updateGainLabel (gains.pedalIndex());
}

void SensitivityKeyboardView::resetGains()
{
    auto& gains = owner.gains();
    // The model is reset first, then each default is copied into the panel's image words. Controls
    // whose key gain register is absent in the map get no write.
    gains.resetToDefaults();
    const auto& map = owner.registerMap();
    for (int c = 0; c < gains.gainControlCount(); ++c)
        if (const int index = map.keyGain (c); index != RegisterMap::absent)
            owner.setImageWord (index, (uint32_t) gains.defaultGain (c));
    if (gains.pedalIndex() != GainModel::none)
        owner.setImageWord (map.indexOf (Role::ExpressionPedalGain), (uint32_t) GainModel::pedalDefault);
    refreshGainLabels();
    offsetSlider.setRange (1.0, 63.0, 1.0);
    // The offset goes back to 10 without notification, so no offset write gets scheduled.
    offsetSlider.setValue (10.0, juce::dontSendNotification);
}

void SensitivityKeyboardView::setPedalOffset (int offset) { offsetSlider.setValue (offset, juce::dontSendNotification); }

// ---------------------------------------------------------------------------------------------
// Live levels

void SensitivityKeyboardView::showLiveLevel (int control, int percent)
{
    // Levels for hidden or unmapped controls are dropped, e.g. keys above 24 on a 25-key keyboard.
    auto* label = labelFor (control);
    if (label == nullptr || ! label->isVisible())
        return;
    setLabel (control, percentText (percent), sensitivityOrange);

    // During a calibration every pedal level is also fed to the state machine. Progress reports
    // the sample count to the panel, and a finished run writes its result without restoring the
    // old values.
    if (control == owner.gains().pedalIndex() && calibrationState.running())
    {
        switch (calibrationState.feed (percent))
        {
            case PedalCalibration::Feed::progress: owner.calibrationRunning (true, calibrationState.samples()); break;
            case PedalCalibration::Feed::done:
            {
                const auto result = calibrationState.result();
                writePedal (result.offset, result.gain);
                finishCalibration (false);
                break;
            }
            case PedalCalibration::Feed::ignored: break;
        }
    }

    // Only one control shows a live level at a time. Playing key 5 and then key 7 puts key 5's
    // gain back at once, and key 7 keeps its level until 1.5 s after its last level.
    if (live != noLiveControl && live != control)
        updateGainLabel (live);
    live = control;
    // Each call restarts the one-shot timer, so a control played steadily keeps showing its level.
    startTimer (liveLevelMs);
}

void SensitivityKeyboardView::timerCallback()
{
    // One-shot: the timer stays off until the next live level restarts it.
    stopTimer();
    if (live != noLiveControl)
        updateGainLabel (live);
    live = noLiveControl;
}

// ---------------------------------------------------------------------------------------------
// Expression-pedal calibration

void SensitivityKeyboardView::calibrateClicked()
{
    auto& gains = owner.gains();
    if (gains.pedalIndex() == GainModel::none)
        return;

    // A click means something different in each state: start when idle, and abort with restore
    // while waiting for data or collecting it.
    switch (calibrationState.state())
    {
        case PedalCalibration::idle:
        {
            // A second click while the instructions box is still open does nothing.
            if (calibrationStarting)
                return; // its box is still open
            // Kept so that an abort gives the keyboard back the pedal settings it had.
            previousOffset = pedalOffset();
            previousGain = gains.confirmed (gains.pedalIndex());
            // Valid offsets are 1 to 63. Both 0 and 64 fall back to 10, and a gain outside the
            // model's limits falls back to the pedal default.
            if (! juce::isPositiveAndNotGreaterThan (previousOffset, 63) || previousOffset == 0)
                previousOffset = 10;
            if (previousGain < GainModel::minimumGain || previousGain > GainModel::maximumGain)
                previousGain = GainModel::pedalDefault;

            // The keyboard gets offset 1 and the maximum gain before the instructions box opens.
            // The saved values above are written back only if the run is aborted.
            writePedal (1, GainModel::maximumGain);
            calibrationStarting = true;
            // The box callback can fire after this view is deleted; the safe pointer turns that
            // case into a no-op.
            juce::Component::SafePointer<SensitivityKeyboardView> self (this);
            owner.showBox ("Expression pedal calibration",
                           "Connect the expression pedal to Mirocord\n\nPress and release the pedal from Min to Max "
                           "several time until the progress bar goes to 100%",
                           [self]
                           {
                               if (self != nullptr)
                                   self->calibrationBoxClosed();
                           });
            break;
        }
        case PedalCalibration::waiting:
            owner.showBox ("Expression pedal calibration aborted", "No data received from pedal");
            finishCalibration (true);
            break;
        case PedalCalibration::collecting:
            owner.showBox ("Expression pedal calibration aborted", "Not enough data received from pedal");
            finishCalibration (true);
            break;
    }
}

// Collection starts only once the box is closed. A keyboard change in the meantime clears
// calibrationStarting, which cancels the start.
void SensitivityKeyboardView::calibrationBoxClosed()
{
    if (! calibrationStarting)
        return; // the keyboard changed while the box was open
    calibrationStarting = false;
    calibrateButton.setButtonText ("Abort");
    calibrationState.start();
    offsetSlider.setEnabled (false);
    owner.calibrationRunning (true, 0);
}

// The slider comes back according to offsetUsed alone. A restore writes the saved offset and gain
// through the same path as a result.
void SensitivityKeyboardView::finishCalibration (bool withRestore)
{
    const bool wasRunning = calibrationState.running();
    calibrationState.stop();
    calibrateButton.setButtonText ("Calibrate");
    if (wasRunning)
        owner.calibrationRunning (false, 0);
    offsetSlider.setEnabled (offsetUsed());
    if (withRestore)
        writePedal (previousOffset, previousGain);
}

// Unlike finishCalibration, nothing is written and the slider's enabled state is left as it is.
void SensitivityKeyboardView::abandonCalibration()
{
    calibrationStarting = false;
    const bool wasRunning = calibrationState.running();
    calibrationState.stop();
    calibrateButton.setButtonText ("Calibrate");
    if (wasRunning)
        owner.calibrationRunning (false, 0);
}

// Both values go to the keyboard together. The gain is stored as pending in the model and the
// offset is set on the slider without notification, and then the panel writes the pedal registers
// from them.
void SensitivityKeyboardView::writePedal (int offset, int gain)
{
    auto& gains = owner.gains();
    if (gains.pedalIndex() == GainModel::none)
        return;
    gains.setPending (gains.pedalIndex(), gain);
    offsetSlider.setValue (offset, juce::dontSendNotification);
    owner.writePedalRegisters();
}

// ---------------------------------------------------------------------------------------------
// Mouse and listeners

void SensitivityKeyboardView::beginDrag()
{
    // Records the viewport's scroll position at the press. dragBy then measures the whole drag
    // from it rather than adding up steps.
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        dragStartX = viewport->getViewPositionX();
}

void SensitivityKeyboardView::dragBy (int distance)
{
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        // Dragging right scrolls left. From a start of 200, a 50 px drag right gives 150. A 1000
        // px picture in a 600 px view clamps between 0 and 400.
        const int limit = juce::jmax (0, getWidth() - viewport->getViewWidth());
        viewport->setViewPosition (juce::jlimit (0, limit, dragStartX - distance), viewport->getViewPositionY());
    }
}

// Presses on the bare picture pan it too, the same way the image buttons do.
void SensitivityKeyboardView::mouseDown (const juce::MouseEvent&) { beginDrag(); }

void SensitivityKeyboardView::mouseDrag (const juce::MouseEvent& e) { dragBy (e.getScreenX() - e.getMouseDownScreenX()); }

void SensitivityKeyboardView::buttonClicked (juce::Button* button)
{
    if (button == &calibrateButton)
    {
        calibrateClicked();
        return;
    }
    // Every other button is one of the image buttons, so its name is turned back into a control
    // and toggled. Names that map to none are ignored by toggleControl.
    toggleControl (controlOfButtonName (button->getName()));
}

void SensitivityKeyboardView::sliderValueChanged (juce::Slider* slider)
{
    // The write is left to the panel to schedule rather than done at once for every slider step.
    if (slider == &offsetSlider)
        owner.scheduleOffsetWrite();
}

} // namespace dorva

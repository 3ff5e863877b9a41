#pragma once

#include "model/RegisterOwner.h"
#include "model/SensitivityModel.h"
#include "panels/ConfigPanel.h"
#include "panels/SensitivityKeyboardView.h"

#include <vector>

namespace dorva
{

class KeyboardLink;

// The Sensitivity tab: noise floor, ADC filter and speed, and a gain per key, touch button and
// expression pedal, picked on the keyboard picture. It owns the KeyGain, ExpressionPedalGain,
// NoiseFloorAndPedalOffset and AdcSettings registers.
//
// Slider edits wait 500 ms after the last move; the registers to write are kept here until then
// and handed to the link as one list, so a transfer started in between cannot lose them.
class SensitivityPanel : public ConfigPanel,
                         public juce::Timer,
                         public juce::ComboBox::Listener,
                         public juce::Slider::Listener,
                         public juce::Button::Listener,
                         public RegisterOwner
{
public:
    static constexpr int writeDelayMs = 500;

    explicit SensitivityPanel (PanelHost* host);
    ~SensitivityPanel() override;

    void setDefaults();
    void updateGainDisplay();
    void configureForKeyboard(); // after a keyboard was identified in normal mode
    void setGainRange (float minimum, float maximum);
    void resetSelection();       // after a factory reset
    void keyboardLost();         // the keyboard went away
    void attachToLink();         // takes this panel's registers over from the link

    // Writes that wait for the sliders to rest.
    void scheduleWrite (int registerIndex);
    void scheduleListWrite (const std::vector<uint8_t>& registers);
    bool writePending() const { return isTimerRunning(); }
    const std::vector<uint8_t>& pendingRegisters() const { return pendingList; }
    void timerCallback() override; // the write delay ran out

    // The picture's way to the link and the window.
    void applyGainToSelection (int percent);
    void scheduleOffsetWrite();
    void writePedalRegisters();
    void setImageWord (int registerIndex, uint32_t word);
    void calibrationRunning (bool running, int samples);
    void showBox (const juce::String& title, const juce::String& text, std::function<void()> whenClosed = {});
    void selectAllToggled (bool selectAllNext);
    const RegisterMap& registerMap() const;
    GainModel& gains() { return gainModel; }
    const GainModel& gains() const { return gainModel; }

    // RegisterOwner
    void fillRegister (int index, uint32_t* words, int count) override;
    void takeRegister (int index, const uint32_t* words, int count) override;
    void registerWritten (int index, int status) override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // Parts, for the window and for tests.
    SensitivityKeyboardView& graphics() { return *picture; }
    juce::Viewport& viewportComponent() { return viewport; }
    juce::Slider& gainSliderComponent() { return gainSlider; }
    juce::Slider& noiseSliderComponent() { return noiseSlider; }
    juce::ComboBox& filterComboComponent() { return filterCombo; }
    juce::ComboBox& speedComboComponent() { return speedCombo; }
    juce::TextButton& resetButtonComponent() { return resetButton; }
    juce::TextButton& readButtonComponent() { return readButton; }
    juce::TextButton& selectAllButtonComponent() { return selectAllButton; }
    juce::Label& noSelectionLabelComponent() { return noSelectionLabel; }

private:
    KeyboardLink* link() const;
    std::vector<uint8_t> fullList() const;
    void addPending (uint8_t registerIndex);
    void dropPendingWrites();
    void setControlsEnabledForCalibration (bool enabled);
    void setCombosFrom (uint32_t word);
    void setNoiseFrom (uint32_t word);
    bool speedUsed() const;
    bool pedalOffsetUsed() const;

    RegisterMap fallbackMap; // until a link is there
    GainModel gainModel;
    std::vector<uint8_t> pendingList;
    bool selectAllNext = true;
    KeyboardLink* attachedLink = nullptr;

    std::unique_ptr<SensitivityKeyboardView> picture;
    juce::Viewport viewport;
    juce::GroupComponent globalGroup;
    juce::Label warningLabel, noiseLabel, filterLabel, speedLabel, gainsLabel, hintLabel, gainCaption, percentLabel,
        noSelectionLabel;
    juce::Slider noiseSlider, gainSlider;
    juce::ComboBox filterCombo, speedCombo;
    juce::TextButton resetButton, readButton, selectAllButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SensitivityPanel)
};

} // namespace dorva

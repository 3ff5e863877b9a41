#pragma once

#include "model/RegisterOwner.h"
#include "panels/ConfigPanel.h"

namespace dorva
{

// The Misc. tab: the options of the MiscOptions register. USB models forward the keyboard's and the
// computer's messages to the accessory cable's MIDI Out; Sky models shut down on battery after a
// chosen time. Every change is written at once. First-generation keyboards have no such register:
// the panel says so and offers nothing.
class MiscPanel : public ConfigPanel,
                  public RegisterOwner,
                  private juce::Button::Listener,
                  private juce::ComboBox::Listener
{
public:
    static constexpr int neverIndex = 7;

    explicit MiscPanel (PanelHost* host);
    ~MiscPanel() override;

    void setDefaults();
    void configureForKeyboard();

    // The register word the controls stand for, starting from `previous` for a choice the combo cannot show.
    uint32_t encode (uint32_t previous) const;
    void showWord (uint32_t word);

    // Takes (or gives back) the panel's registers from the host's link.
    void connectToLink (bool connect);

    // RegisterOwner
    void fillRegister (int index, uint32_t* words, int count) override;
    void takeRegister (int index, const uint32_t* words, int count) override;
    void registerWritten (int index, int status) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ToggleButton& keyboardForwarding() { return enableMergerKeyboard; }
    juce::ToggleButton& computerForwarding() { return enableMergerHost; }
    juce::ComboBox& autoShutdown() { return autoShutdownComboBox; }
    juce::Label& noteLabel() { return note; }
    juce::GroupComponent& routingGroup() { return groupComponentMidiRouting; }
    juce::GroupComponent& powerGroup() { return groupComponentPowerSaving; }
    juce::TextButton& resetButton() { return resetAllButton; }
    juce::TextButton& readButton() { return readAllButton; }

private:
    // The shared toggle drawing writes in dark grey, for light backgrounds; on this panel's dark
    // picture the toggles' text is drawn light, their boxes as everywhere else.
    struct LightToggleLook : juce::LookAndFeel_V3
    {
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool) override;
    };

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void writeOptions();
    int skyFlag() const;
    int miscRegister() const;

    LightToggleLook toggleLook;
    juce::GroupComponent groupComponentMidiRouting, groupComponentPowerSaving, groupComponentMotion;
    juce::ToggleButton enableMergerKeyboard, enableMergerHost, enableMotionSensor;
    juce::TextButton calibrateMotionButton;
    juce::Label labelPowerSaving;
    juce::ComboBox autoShutdownComboBox;
    juce::Label note;
    juce::TextButton resetAllButton, readAllButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiscPanel)
};

} // namespace dorva

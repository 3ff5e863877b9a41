#pragma once

#include "model/RegisterMap.h"
#include "model/RegisterOwner.h"
#include "panels/ConfigPanel.h"

#include <array>

namespace dorva
{

// The Timings tab: six sliders for the keyboard's key-scanning timings, one timing register each.
// A slider is written half a second after it comes to rest; "Reset all to default" writes the six
// defaults and "Read all from Dorva" reads them back. The panel owns the six timing registers.
class TimingsPanel : public ConfigPanel,
                    public RegisterOwner,
                    private juce::Timer,
                    private juce::Slider::Listener,
                    private juce::Button::Listener
{
public:
    static constexpr int sliderCount = 6;
    static constexpr int writeDelayMs = 500;
    static constexpr uint8_t noRegister = 0xFF;

    // One slider: caption, register role, range and default, top to bottom.
    struct SliderSetup
    {
        const char* caption;
        Role role;
        int maximum;
        int defaultValue;
        const char* tooltip;
    };
    static const std::array<SliderSetup, sliderCount> sliderSetups;
    // The order the buttons transfer the registers in.
    static const std::array<Role, sliderCount> listOrder;

    explicit TimingsPanel (PanelHost* host);
    ~TimingsPanel() override;

    // Ranges, the current time step as step and the defaults, without notification.
    void setDefaults();
    // A keyboard was identified: the sliders take its time step, so its values are shown unrounded.
    void configureForKeyboard();
    void scheduleWrite (int registerIndex);

    // Takes (or gives back) the panel's registers from the host's link.
    void connectToLink (bool connect);

    // RegisterOwner
    void fillRegister (int index, uint32_t* words, int count) override;
    void takeRegister (int index, const uint32_t* words, int count) override;
    void registerWritten (int index, int status) override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    // The write delay, driven directly by tests.
    void timerCallback() override;

    juce::Slider& slider (int k) { return *sliders[(size_t) k]; }
    juce::TextButton& resetButton() { return resetDefaultButton; }
    juce::TextButton& readButton() { return readAllButton; }
    int pendingRegister() const { return pending; }

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    int sliderFor (int registerIndex) const; // -1 when the register is not a timing register
    int registerOf (int k) const;
    std::vector<uint8_t> panelList() const;
    int timeStep() const;

    juce::Label warningLabel;
    std::array<std::unique_ptr<juce::Label>, sliderCount> captions, units;
    std::array<std::unique_ptr<juce::Slider>, sliderCount> sliders;
    juce::TextButton resetDefaultButton, readAllButton;
    int pending = noRegister;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimingsPanel)
};

} // namespace dorva

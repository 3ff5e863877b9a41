#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

class MainContent;

// What every tab panel shares: 980 x 680, the common background picture, and the enabled look
// (a disabled panel is drawn at 70 % opacity).
class ConfigPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 980;
    static constexpr int panelHeight = 680;

    ConfigPanel (const juce::String& componentName, MainContent* owner);

    void setPanelEnabled (bool enabled);
    void paint (juce::Graphics& g) override;

protected:
    MainContent* const mainContent;
};

// Panels whose controls come later: they already take their place, size and enabled state.
class VelocityCurvesClass : public ConfigPanel
{
public:
    explicit VelocityCurvesClass (MainContent* owner) : ConfigPanel ("velocityCurvesClass", owner) {}
};

class AssignmentsClass : public ConfigPanel
{
public:
    explicit AssignmentsClass (MainContent* owner) : ConfigPanel ("assignmentsClass", owner) {}
};

class SensitivityClass : public ConfigPanel
{
public:
    explicit SensitivityClass (MainContent* owner) : ConfigPanel ("sensitivityClass", owner) {}
};

class TimingClass : public ConfigPanel
{
public:
    explicit TimingClass (MainContent* owner) : ConfigPanel ("timingClass", owner) {}
};

class MiscClass : public ConfigPanel
{
public:
    explicit MiscClass (MainContent* owner) : ConfigPanel ("miscClass", owner) {}
};

class BluetoothClass : public ConfigPanel
{
public:
    explicit BluetoothClass (MainContent* owner) : ConfigPanel ("bluetoothClass", owner) {}
    // Enabled only for a Sky model identified in normal mode.
    void updateEnabledState (bool keyboardConnected, int connectionKind);
};

class WebBrowserClass : public juce::Component
{
public:
    WebBrowserClass();
    void paint (juce::Graphics& g) override;
};

} // namespace dorva

#pragma once

#include "panels/PanelHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

// What every configuration panel shares: 980 x 680, the common background picture, and the
// enabled look (a disabled panel is drawn at 70 % opacity). The panel reaches the window only
// through its PanelHost.
class ConfigPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 980;
    static constexpr int panelHeight = 680;

    ConfigPanel (const juce::String& componentName, PanelHost* host);

    void setPanelEnabled (bool enabled);
    void paint (juce::Graphics& g) override;

    // "Reset all to default" asks first; `reset` runs on OK (at once without a window to ask in).
    void askToResetAll (const juce::String& tabName, std::function<void()> reset);
    static juce::String resetAllQuestion (const juce::String& tabName);

    // The tooltip of every panel's "Read all from Dorva" button, which reads that panel's settings;
    // Ctrl+R reads every tab's.
    static constexpr const char* readAllTooltip =
        "Click to read all these parameters from the connected Dorva (Ctrl+R reads every tab)";

protected:
    PanelHost* const panelHost;
};

} // namespace dorva

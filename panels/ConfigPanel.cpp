#include "panels/ConfigPanel.h"

#include "panels/PanelBackground.h"

namespace dorva
{

ConfigPanel::ConfigPanel (const juce::String& componentName, MainContent* owner) : mainContent (owner)
{
    setName (componentName);
    setSize (panelWidth, panelHeight);
    setPanelEnabled (false);
}

void ConfigPanel::setPanelEnabled (bool enabled)
{
    setEnabled (enabled);
    setAlpha (enabled ? 1.0f : 0.7f);
}

void ConfigPanel::paint (juce::Graphics& g) { drawPanelBackground (g, getLocalBounds()); }

void BluetoothClass::updateEnabledState (bool keyboardConnected, int connectionKind)
{
    setPanelEnabled (keyboardConnected && connectionKind != 0);
}

WebBrowserClass::WebBrowserClass()
{
    setName ("webBrowserClass");
    setSize (ConfigPanel::panelWidth, ConfigPanel::panelHeight);
}

void WebBrowserClass::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xFFE5E5E5)); }

} // namespace dorva

#include "panels/ConfigPanel.h"

#include "panels/PanelBackground.h"

namespace dorva
{

ConfigPanel::ConfigPanel (const juce::String& componentName, PanelHost* host) : panelHost (host)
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

} // namespace dorva

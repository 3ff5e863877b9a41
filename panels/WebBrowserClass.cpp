#include "panels/WebBrowserClass.h"

#include "panels/ConfigPanel.h"

namespace dorva
{

WebBrowserClass::WebBrowserClass()
{
    setName ("webBrowserClass");
    setSize (ConfigPanel::panelWidth, ConfigPanel::panelHeight);
}

void WebBrowserClass::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xFFE5E5E5)); }

} // namespace dorva

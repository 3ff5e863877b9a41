#pragma once

#include "panels/PanelHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

// A hyperlink to an outside page. A click hands the address to the window, which opens it in the
// system's browser without a shell (PanelHost::openOutsideLink); JUCE's own launch would build a
// shell command line from the address.
class OutsideLinkButton : public juce::HyperlinkButton
{
public:
    explicit OutsideLinkButton (PanelHost* host) : panelHost (host) {}

    void setAddress (const juce::String& newAddress)
    {
        address = newAddress;
        setURL (juce::URL (newAddress));
    }
    const juce::String& getAddress() const { return address; }

protected:
    void clicked() override
    {
        if (panelHost != nullptr && address.isNotEmpty())
            panelHost->openOutsideLink (address);
    }

private:
    PanelHost* const panelHost;
    juce::String address;
};

} // namespace dorva

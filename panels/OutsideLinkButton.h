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

    // Links to outside pages are always underlined, so they read as links; otherwise as
    // HyperlinkButton::setFont.
    void setFont (const juce::Font& font, bool resizeToMatchComponentHeight,
                  juce::Justification justification = juce::Justification::horizontallyCentred)
    {
        juce::HyperlinkButton::setFont (font.withStyle (font.getStyleFlags() | juce::Font::underlined),
                                        resizeToMatchComponentHeight, justification);
    }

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

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

// Placeholder for the help and web-site pages.
class WebBrowserClass : public juce::Component
{
public:
    WebBrowserClass();
    void paint (juce::Graphics& g) override;
};

} // namespace dorva

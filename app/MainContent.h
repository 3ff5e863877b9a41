#pragma once

#include "app/SystemInfo.h"
#include "link/MidiController.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

// The one component inside the main window. It owns the user settings and starts the keyboard
// link; the tab bar and panels grow here.
class MainContent : public juce::Component, public LinkHost
{
public:
    static constexpr int contentWidth = 980;
    static constexpr int contentHeight = 680;

    explicit MainContent (SystemInfo& system);
    ~MainContent() override;

    void paint (juce::Graphics& g) override;

    juce::PropertySet* userSettings() override { return settingsFile; }

private:
    juce::ApplicationProperties settings;
    juce::PropertiesFile* settingsFile = nullptr;
    MidiController* controller = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContent)
};

} // namespace dorva

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dorva::sim
{

// A message box as JUCE's asynchronous message boxes build it (the default look and feel's
// createAlertWindow, as link/Notifier.cpp calls them), laid out but never shown, for tools and
// tests that look at its drawing without a display.
//
// An alert window lays itself out against the screen while it is constructed, and JUCE 7.0.5
// reads that screen without checking there is one: with no display it crashes. While a preview
// exists, a machine without displays gets a stand-in 1280 × 800 one; the window is then moved off
// the desktop into a component of the same size and laid out again against it, so the result is
// the same with and without a display.
class MessageBoxPreview
{
public:
    MessageBoxPreview (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                       const juce::StringArray& buttons)
    {
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        if (displays.displays.isEmpty())
        {
            juce::Displays::Display standIn;
            standIn.isMain = true;
            standIn.totalArea = standIn.userArea = screenSize();
            standIn.scale = 1.0;
            standIn.dpi = 96.0;
            displays.displays.add (standIn);
            addedDisplay = true;
        }
        screen.setBounds (screenSize());
        alert.reset (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
            title, message, buttons[0], buttons[1], buttons[2], icon, buttons.size(), nullptr));
        screen.addChildComponent (*alert); // takes it off the desktop
        alert->sendLookAndFeelChange();    // laid out again, against the stand-in screen
    }

    ~MessageBoxPreview()
    {
        alert.reset();
        if (addedDisplay)
            const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays.clear();
    }

    juce::AlertWindow& window() { return *alert; }

    static juce::Rectangle<int> screenSize() { return { 0, 0, 1280, 800 }; }

private:
    juce::Component screen;
    std::unique_ptr<juce::AlertWindow> alert;
    bool addedDisplay = false;

    JUCE_DECLARE_NON_COPYABLE (MessageBoxPreview)
};

} // namespace dorva::sim

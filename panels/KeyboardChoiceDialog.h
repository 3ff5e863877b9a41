#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace dorva
{

class KeyboardLink;

// Content of the device-selection dialog: a keyboard in a newer boot loader does not say which
// model it is, so the user picks it (preselected from the product name the update server knows).
// Picking a model sets the link's key count, connection kind and model name; Continue goes on
// with the firmware update.
class UserSelectDorvaClass : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int width = 600, height = 400;
    static constexpr int continueResult = 1234;

    enum Choice
    {
        dorva25Usb,
        dorva25Sky,
        dorva37Usb,
        dorva37Sky,
    };

    UserSelectDorvaClass (KeyboardLink& link, std::function<void()> onContinue);

    // Switches on the row the product name names ("Dorva" with "37" or not, "BT" or "Sky" or
    // not) and handles it as a click; names without "Dorva" choose nothing.
    void preselect (const juce::String& productName);

    juce::ToggleButton& choiceButton (int choice) { return choices[(size_t)choice]; }
    juce::TextButton& continueButtonComponent() { return continueButton; }
    juce::Label& lineLabel (int i) { return lines[(size_t)i]; }
    int chosen() const { return choiceMade; }

    void buttonClicked (juce::Button* button) override;

private:
    void choose (int choice);

    KeyboardLink& link;
    std::function<void()> onContinue;
    std::array<juce::Label, 4> lines;
    std::array<juce::ToggleButton, 4> choices;
    juce::TextButton continueButton;
    int choiceMade = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserSelectDorvaClass)
};

// The relay that opens the dialog on the message thread: the link posts command 99 to it after
// storing the product name to preselect. It keeps the dialog's content and replaces it (and its
// window) when it opens again.
class KeyboardChoiceDialog : public juce::Component
{
public:
    static constexpr int openCommand = 99;

    // `showWindow` false keeps the content without opening a window (tests and tools).
    KeyboardChoiceDialog (KeyboardLink& link, std::function<void()> onContinue, bool showWindow);
    ~KeyboardChoiceDialog() override;

    void setProductName (const juce::String& name) { productName = name; }
    const juce::String& storedProductName() const { return productName; }
    void handleCommandMessage (int commandId) override;

    UserSelectDorvaClass* selection() const { return content.get(); }

private:
    void closeWindow();

    KeyboardLink& link;
    std::function<void()> onContinue;
    const bool showWindow;
    juce::String productName;
    std::unique_ptr<UserSelectDorvaClass> content;
    juce::Component::SafePointer<juce::DialogWindow> window;
};

} // namespace dorva

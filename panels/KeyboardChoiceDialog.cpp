/*
 * Builds the model-choice dialog: four fixed text lines, four model toggles and a Continue button,
 * all placed at fixed positions. Choosing a model, by a click or by preselect(), switches the
 * other toggles off, tells the link the key count and connection kind, and enables Continue.
 * KeyboardChoiceDialog answers the open command by replacing the content, preselecting it from the
 * stored product name and, unless told not to show it, launching an asynchronous dialog window
 * that shows the content without owning it. The window is always deleted before the content it
 * shows.
 */
#include "panels/KeyboardChoiceDialog.h"

#include "link/KeyboardLink.h"
#include "model/Palette.h"

namespace dorva
{

namespace
{
// The same tooltip is used for each model toggle and for Continue.
const char* const choiceTip = "Please be sure to select the correct connected device !";

// A toggle's component name, text and bounds in dialog pixels, plus the key count and connection
// kind handed to the link when it is chosen.
struct ChoiceEntry
{
    const char* name;
    const char* text;
    int x, y, w, h;
    int keys;
    bool sky;
};

// Rows are in Choice order: a toggle's array index is also its Choice value and its row here.
constexpr ChoiceEntry choiceEntries[] = {
    {"dorva25USBChoice", "Brenna Dorva 25 Keys USB", 144, 132, 247, 24, 25, false},
    {"dorva25BLEChoice", "Brenna Dorva 25 Keys Sky (Bluetooth model)", 144, 164, 376, 24, 25, true},
    {"dorva37USBChoice", "Brenna Dorva 37 Keys USB", 144, 196, 247, 24, 37, false},
    {"dorva37BLEChoice", "Brenna Dorva 37 Keys Sky (Bluetooth model)", 144, 228, 376, 24, 37, true},
};
} // namespace

UserSelectDorvaClass::UserSelectDorvaClass (KeyboardLink& l, std::function<void()> continueAction)
    : link (l), onContinue (std::move (continueAction))
{
    setName ("userSelectDorvaClass");
    struct LineEntry
    {
        const char* text;
        int y;
        bool bold;
    };
    // One entry for each of the four labels; only the bold warning line is red.
    const LineEntry lineEntries[] = {
        {"An error occured while you upgraded the firmware of your Brenna device", 32, false},
        {"Please select below the Brenna device which is connected", 56, false},
        {"The connected device is:", 88, false},
        {"PLEASE BE SURE TO SELECT THE CORRECT DEVICE !\n", 272, true},
    };
    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto& label = lines[i];
        label.setName ("new label");
        label.setText (lineEntries[i].text, juce::dontSendNotification);
        label.setFont (
            juce::Font ("Arial", 15.0f, lineEntries[i].bold ? juce::Font::bold : juce::Font::plain));
        label.setColour (juce::Label::textColourId,
                         lineEntries[i].bold ? juce::Colour (palette::red) : juce::Colours::black);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setBounds (32, lineEntries[i].y, 536, 24);
        addAndMakeVisible (label);
    }

    for (size_t i = 0; i < choices.size(); ++i)
    {
        const auto& choice = choiceEntries[i];
        auto& button = choices[i];
        button.setName (choice.name);
        button.setButtonText (choice.text);
        button.setTooltip (choiceTip);
        button.setColour (juce::ToggleButton::textColourId, juce::Colours::black);
        button.setColour (juce::ToggleButton::tickColourId, juce::Colour (palette::orange));
        button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::grey);
        button.setBounds (choice.x, choice.y, choice.w, choice.h);
        button.addListener (this);
        addAndMakeVisible (button);
    }

    continueButton.setName ("continueButton");
    continueButton.setButtonText ("Continue");
    continueButton.setTooltip (choiceTip);
    continueButton.setBounds (224, 328, 150, 24);
    continueButton.setColour (juce::TextButton::buttonColourId, juce::Colour (palette::lightFace));
    continueButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    // Continue stays disabled until a model is chosen.
    continueButton.setEnabled (false);
    continueButton.addListener (this);
    addAndMakeVisible (continueButton);

    setSize (width, height);
}

// "Dorva37 BT" has "37" and "BT", so it chooses dorva37Sky; "Dorva 25 USB" chooses dorva25Usb; any
// name without "Dorva" leaves all toggles off and Continue disabled.
void UserSelectDorvaClass::preselect (const juce::String& productName)
{
    if (!productName.contains ("Dorva"))
        return;
    const bool big = productName.contains ("37");
    const bool sky = productName.contains ("BT") || productName.contains ("Sky");
    const int choice = big ? (sky ? dorva37Sky : dorva37Usb) : (sky ? dorva25Sky : dorva25Usb);
    choices[(size_t)choice].setToggleState (true, juce::dontSendNotification);
    choose (choice);
}

void UserSelectDorvaClass::buttonClicked (juce::Button* button)
{
    // The callback runs first; only content placed in a dialog window then closes it with
    // continueResult.
    if (button == &continueButton)
    {
        if (onContinue)
            onContinue();
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState (continueResult);
        return;
    }
    for (size_t i = 0; i < choices.size(); ++i)
    {
        if (button == &choices[i])
        {
            // A toggle cannot be switched off by clicking it again: one model is always chosen.
            choices[i].setToggleState (true, juce::dontSendNotification);
            choose ((int)i);
        }
    }
}

// The toggles form no radio group, so the others are switched off here; the choice must be 0 to 3,
// as it indexes the entries.
void UserSelectDorvaClass::choose (int choice)
{
    for (size_t i = 0; i < choices.size(); ++i)
        if ((int)i != choice)
            choices[i].setToggleState (false, juce::dontSendNotification);
    choiceMade = choice;
    link.chooseModel (choiceEntries[choice].keys, choiceEntries[choice].sky);
    continueButton.setEnabled (true);
}

// ---------------------------------------------------------------------------------------------

KeyboardChoiceDialog::KeyboardChoiceDialog (KeyboardLink& l, std::function<void()> continueAction,
                                                bool show)
    : link (l), onContinue (std::move (continueAction)), showWindow (show)
{
    setName ("keyboardChoiceDialog");
}

// Runs before the members are destroyed, so the window goes while the content it shows still
// exists.
KeyboardChoiceDialog::~KeyboardChoiceDialog()
{
    closeWindow();
}

// The safe pointer is null once the window is gone, so a window already closed is not deleted
// again.
void KeyboardChoiceDialog::closeWindow()
{
    // The window shows our content without owning it: it goes before the content does.
    if (auto* w = window.getComponent())
        delete w;
    window = nullptr;
}

// A reopen replaces the content, so the old window has to go before the content it shows is
// destroyed.
void KeyboardChoiceDialog::handleCommandMessage (int commandId)
{
    if (commandId != openCommand)
        return;
    closeWindow();
    content = std::make_unique<UserSelectDorvaClass> (link, onContinue);
    content->preselect (productName);
    if (!showWindow)
        return;

    // Escape does not close the dialog and there is no close-by-escape path, so the user leaves
    // only through Continue or the title bar.
    juce::DialogWindow::LaunchOptions options;
    options.content.setNonOwned (content.get());
    options.dialogTitle = "Please select your device";
    options.dialogBackgroundColour = juce::Colours::white;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = false;
    options.componentToCentreAround = nullptr;
    // The window is kept only through a safe pointer, which clears itself if the window is
    // destroyed elsewhere.
    window = options.launchAsync();
}

} // namespace dorva

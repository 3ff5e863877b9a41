/*
 * Shows the notifier's messages and questions as asynchronous JUCE alert windows. Each call
 * returns at once, and any answer arrives later through a modal callback. The callbacks capture
 * their own copies of the passed functions, and an empty function is never called, so a caller may
 * pass none.
 */
#include "link/Notifier.h"

namespace dorva
{

void AlertNotifier::show (const juce::String& title, const juce::String& text, Icon icon)
{
    // Only Warning maps to the warning icon; every other Icon value shows the info icon.
    juce::AlertWindow::showMessageBoxAsync (icon == Icon::Warning ? juce::MessageBoxIconType::WarningIcon
                                                                   : juce::MessageBoxIconType::InfoIcon,
                                            title, text);
}

void AlertNotifier::ask (const juce::String& title, const juce::String& text, std::function<void (bool)> answer)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text, {}, {}, nullptr,
                                        juce::ModalCallbackFunction::create ([answer] (int result)
                                                                             {
                                                                                 // Result 0 means the box was cancelled, so answer
                                                                                 // hears true for any nonzero result.
                                                                                 if (answer)
                                                                                     answer (result != 0);
                                                                             }));
}

void AlertNotifier::choose (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                            std::function<void (int)> answer)
{
    // Exactly three labels are expected; buttons[2] is the one JUCE treats as cancel.
    jassert (buttons.size() == 3);
    // The alert window reports its buttons as 1, 2 and 0 (the last one, also Escape).
    juce::AlertWindow::showYesNoCancelBox (
        juce::MessageBoxIconType::QuestionIcon, title, text, buttons[0], buttons[1], buttons[2], nullptr,
        juce::ModalCallbackFunction::create (
            [answer] (int result)
            {
                if (answer)
                    answer (result == 0 ? 2 : result - 1);
            }));
}

void AlertNotifier::showThen (const juce::String& title, const juce::String& text, Icon icon,
                              std::function<void()> whenClosed)
{
    // Uses the same icon choice as show; whenClosed is moved into the callback and runs whichever
    // result closed the box.
    juce::AlertWindow::showMessageBoxAsync (icon == Icon::Warning ? juce::MessageBoxIconType::WarningIcon
                                                                   : juce::MessageBoxIconType::InfoIcon,
                                            title, text, {}, nullptr,
                                            juce::ModalCallbackFunction::create (
                                                [closed = std::move (whenClosed)] (int)
                                                {
                                                    if (closed)
                                                        closed();
                                                }));
}

} // namespace dorva

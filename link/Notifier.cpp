#include "link/Notifier.h"

namespace dorva
{

void AlertNotifier::show (const juce::String& title, const juce::String& text, Icon icon)
{
    juce::AlertWindow::showMessageBoxAsync (icon == Icon::Warning ? juce::MessageBoxIconType::WarningIcon
                                                                   : juce::MessageBoxIconType::InfoIcon,
                                            title, text);
}

void AlertNotifier::ask (const juce::String& title, const juce::String& text, std::function<void (bool)> answer)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text, {}, {}, nullptr,
                                        juce::ModalCallbackFunction::create ([answer] (int result)
                                                                             {
                                                                                 if (answer)
                                                                                     answer (result != 0);
                                                                             }));
}

void AlertNotifier::showThen (const juce::String& title, const juce::String& text, Icon icon,
                              std::function<void()> whenClosed)
{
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

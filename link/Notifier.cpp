#include "link/Notifier.h"

namespace dorva
{

void AlertNotifier::show (const juce::String& title, const juce::String& text, Icon icon)
{
    juce::AlertWindow::showMessageBoxAsync (icon == Icon::Warning ? juce::MessageBoxIconType::WarningIcon
                                                                   : juce::MessageBoxIconType::InfoIcon,
                                            title, text);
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

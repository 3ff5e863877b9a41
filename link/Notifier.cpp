#include "link/Notifier.h"

namespace dorva
{

void AlertNotifier::show (const juce::String& title, const juce::String& text, Icon icon)
{
    juce::AlertWindow::showMessageBoxAsync (icon == Icon::Warning ? juce::MessageBoxIconType::WarningIcon
                                                                   : juce::MessageBoxIconType::InfoIcon,
                                            title, text);
}

} // namespace dorva

/*
 * Implements the shared panel base: construction names, sizes and disables the panel, and
 * askToResetAll runs a reset only after the host's notifier confirms it.
 */
#include "panels/ConfigPanel.h"

#include "link/Notifier.h"

#include "panels/PanelBackground.h"

namespace dorva
{

ConfigPanel::ConfigPanel (const juce::String& componentName, PanelHost* host) : panelHost (host)
{
    setName (componentName);
    setOpaque (true); // the background covers the panel: nothing behind it needs painting
    setSize (panelWidth, panelHeight);
    // Each panel starts disabled and drawn at 0.7 alpha until it is enabled through
    // setPanelEnabled.
    setPanelEnabled (false);
}

void ConfigPanel::setPanelEnabled (bool enabled)
{
    setEnabled (enabled);
    setAlpha (enabled ? 1.0f : 0.7f);
}

void ConfigPanel::paint (juce::Graphics& g) { drawPanelBackground (g, panelBackgroundArea (*this)); }

juce::String ConfigPanel::resetAllQuestion (const juce::String& tabName)
{
    return "Set every setting of the " + tabName
           + " tab back to its default value?\n\nThe defaults are written to the keyboard at once.";
}

void ConfigPanel::askToResetAll (const juce::String& tabName, std::function<void()> reset)
{
    // Without a host there is no window to ask in, so the reset runs at once.
    if (panelHost == nullptr)
        return reset();
    // The SafePointer keeps the reset from running if the panel was deleted before the answer
    // came.
    juce::Component::SafePointer<ConfigPanel> self (this);
    panelHost->notifier().ask ("Reset all to default", resetAllQuestion (tabName),
                               [self, reset] (bool ok)
                               {
                                   if (ok && self != nullptr)
                                       reset();
                               });
}

} // namespace dorva

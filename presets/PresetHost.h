#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

namespace dorva
{

class KeyboardLink;
class Notifier;

// What the preset actions need from the window that holds them. The window's PanelHost extends it;
// tests may pass a small host of their own. Every call is made on the message thread.
class PresetHost
{
public:
    virtual ~PresetHost() = default;

    virtual KeyboardLink* link() const = 0;      // null when there is no link
    virtual Notifier& notifier() = 0;              // message boxes
    virtual juce::PropertySet* userSettings() = 0; // null when there is none

    // A change the caller wrote itself (the preset load) ended: the first `confirmed` registers of
    // `indices`, in write order, are one undo step.
    virtual void userWriteEnded (const juce::String& /*action*/, const std::vector<uint8_t>& /*indices*/,
                                 int /*status*/, int /*confirmed*/)
    {
    }
};

} // namespace dorva

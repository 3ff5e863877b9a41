#pragma once

#include "link/Notifier.h"

#include <vector>

namespace dorva::sim
{

// Keeps every message box instead of showing it.
class RecordingNotifier : public Notifier
{
public:
    struct Box
    {
        juce::String title, text;
        Icon icon;
    };

    void show (const juce::String& title, const juce::String& text, Icon icon) override
    {
        boxes.push_back ({ title, text, icon });
    }

    std::vector<Box> boxes;
};

} // namespace dorva::sim

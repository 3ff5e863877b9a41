#pragma once

#include "link/Notifier.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace dorva
{

// A Notifier in front of another that keeps the last messages shown to the user (title, text and
// when) for the diagnostic report, then shows them through the other notifier unchanged.
class TracingNotifier : public Notifier
{
public:
    static constexpr size_t kept = 20;

    struct Notice
    {
        double timeMs = 0.0; // on the clock given (the message trace's)
        juce::String title, text;
    };

    TracingNotifier (Notifier& inner, std::function<double()> clock);

    void show (const juce::String& title, const juce::String& text, Icon icon) override;
    void ask (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override;
    void choose (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                 std::function<void (int)> answer) override;
    void showThen (const juce::String& title, const juce::String& text, Icon icon,
                   std::function<void()> whenClosed) override;

    // Oldest first.
    std::vector<Notice> notices() const;

private:
    void note (const juce::String& title, const juce::String& text);

    Notifier& inner;
    std::function<double()> clock;
    mutable std::mutex lock;
    std::deque<Notice> recent;
};

} // namespace dorva

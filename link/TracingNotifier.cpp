/*
 * Forwards each notifier call to the inner notifier after recording its title and text, with a
 * time from the given clock, in a history capped at kept entries. Each of the four entry points
 * calls note before passing the call on, so a message is in the history even while its box is
 * still open. note and notices lock the same mutex, so the report can read the history while
 * messages are being noted.
 */
#include "link/TracingNotifier.h"

namespace dorva
{

TracingNotifier::TracingNotifier (Notifier& innerNotifier, std::function<double()> clockToUse)
    : inner (innerNotifier), clock (std::move (clockToUse))
{
}

void TracingNotifier::note (const juce::String& title, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Without a clock the time is 0.0. With kept at 20, the 21st notice pushes out the first.
    recent.push_back ({ clock ? clock() : 0.0, title, text });
    while (recent.size() > kept)
        recent.pop_front();
}

std::vector<TracingNotifier::Notice> TracingNotifier::notices() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Copied under the lock, oldest first.
    return { recent.begin(), recent.end() };
}

void TracingNotifier::show (const juce::String& title, const juce::String& text, Icon icon)
{
    // Noted before it is shown, so how the user answers ask or choose never changes what was
    // recorded.
    note (title, text);
    inner.show (title, text, icon);
}

void TracingNotifier::ask (const juce::String& title, const juce::String& text, std::function<void (bool)> answer)
{
    note (title, text);
    inner.ask (title, text, std::move (answer));
}

void TracingNotifier::choose (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                              std::function<void (int)> answer)
{
    note (title, text);
    inner.choose (title, text, buttons, std::move (answer));
}

void TracingNotifier::showThen (const juce::String& title, const juce::String& text, Icon icon,
                                std::function<void()> whenClosed)
{
    note (title, text);
    inner.showThen (title, text, icon, std::move (whenClosed));
}

} // namespace dorva

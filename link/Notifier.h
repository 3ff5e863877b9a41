#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dorva
{

// Every message box of the program goes through one notifier. The program shows asynchronous
// alert windows; tests record what would have been shown.
class Notifier
{
public:
    enum class Icon
    {
        Info,
        Warning
    };

    virtual ~Notifier() = default;
    // Called on the message thread; never blocks.
    virtual void show (const juce::String& title, const juce::String& text, Icon icon) = 0;
    // An OK/Cancel question; `answer` runs later on the message thread, true for OK. Never blocks.
    virtual void ask (const juce::String& title, const juce::String& text, std::function<void (bool)> answer)
    {
        show (title, text, Icon::Info);
        if (answer)
            answer (false);
    }

    // A question with several answers (for example "Save" / "Discard" / "Cancel", the last one
    // being the safe one); `answer` runs later on the message thread with the index of the button
    // chosen, the last index also when the box is dismissed. Never blocks.
    virtual void choose (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                         std::function<void (int)> answer)
    {
        show (title, text, Icon::Info);
        if (answer)
            answer (buttons.size() - 1);
    }

    // The same box; whenClosed runs on the message thread once the user has dismissed it. A notifier
    // that only records boxes counts the box as dismissed at once.
    virtual void showThen (const juce::String& title, const juce::String& text, Icon icon,
                           std::function<void()> whenClosed)
    {
        show (title, text, icon);
        if (whenClosed)
            whenClosed();
    }
};

class AlertNotifier : public Notifier
{
public:
    void show (const juce::String& title, const juce::String& text, Icon icon) override;
    void ask (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override;
    void showThen (const juce::String& title, const juce::String& text, Icon icon,
                   std::function<void()> whenClosed) override;
    // Three buttons (more are not offered by the alert windows used here).
    void choose (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                 std::function<void (int)> answer) override;
};

} // namespace dorva

#pragma once

#include "link/Notifier.h"

#include <functional>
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

    // Questions wait for the test (or tool) to answer them.
    void ask (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override
    {
        questions.push_back ({ title, text, std::move (answer), {}, nullptr });
    }

    void choose (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                 std::function<void (int)> answer) override
    {
        questions.push_back ({ title, text, nullptr, buttons, std::move (answer) });
    }

    // Answers the oldest open question with one of its buttons; false when none is open.
    bool pick (const juce::String& button)
    {
        for (auto& q : questions)
            if (q.choice)
            {
                const int index = q.buttons.indexOf (button);
                if (index < 0)
                    return false;
                auto c = std::move (q.choice);
                q.choice = nullptr;
                c (index);
                return true;
            }
        return false;
    }

    // Answers the oldest open OK/Cancel question; false when there is none.
    bool answer (bool ok)
    {
        for (auto& q : questions)
            if (q.answer)
            {
                auto a = std::move (q.answer);
                q.answer = nullptr;
                a (ok);
                return true;
            }
        return false;
    }

    struct Question
    {
        juce::String title, text;
        std::function<void (bool)> answer; // empty once answered
        juce::StringArray buttons;         // a question with several answers:
        std::function<void (int)> choice;  // empty once answered
    };

    std::vector<Box> boxes;
    std::vector<Question> questions;
};

} // namespace dorva::sim

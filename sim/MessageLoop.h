#pragma once

#include <chrono>
#include <thread>

namespace juce
{
// JUCE's own step of its message loop (defined by the Linux message queue).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace dorva::sim
{

// Drives JUCE's message loop by hand, for tests and tools that have no running application.

// Delivers every message already posted to the message thread (button clicks, async updates).
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Runs the loop until the condition holds; false if it did not within the deadline, which only
// keeps a broken build from hanging.
template <typename Condition>
bool runMessageLoopUntil (Condition done, std::chrono::milliseconds deadline = std::chrono::seconds (30))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Nothing to deliver: what is awaited runs on another thread (a download, the local
        // server). A short nap leaves it the processor instead of spinning against it.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

} // namespace dorva::sim

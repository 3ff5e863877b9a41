#pragma once

namespace juce
{
// JUCE's own step of its message loop (defined by the Linux message queue).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace dorva::test
{
// Delivers every message already posted to the message thread (button clicks, async updates).
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace dorva::test

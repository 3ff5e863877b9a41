#pragma once

#include "link/MessageTrace.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace dorva
{

// `--log FILE`: appends each message of a MessageTrace to a file as a line, while the program runs.
// The MIDI threads only record into the trace; the lines are written and flushed here, on the
// message thread, every 100 ms (and whatever is left when the log closes), so a slow disk never
// holds up MIDI input.
class MessageTraceLog : private juce::Timer
{
public:
    static constexpr int intervalMs = 100;

    explicit MessageTraceLog (MessageTrace& trace);
    ~MessageTraceLog() override;

    // Opens `file` for appending and writes a heading line; empty on success, else why it cannot.
    juce::String open (const juce::File& file, const juce::String& heading);
    bool isOpen() const { return stream != nullptr; }
    // Writes the timer's lines from now on.
    void startWriting() { startTimer (intervalMs); }

    // Writes the messages recorded since the last call, then flushes; returns the lines written.
    // Messages the trace no longer holds (more than it keeps arrived in between) are counted in a line.
    int writePending();

private:
    void timerCallback() override { writePending(); }

    MessageTrace& trace;
    std::unique_ptr<juce::FileOutputStream> stream;
    uint64_t written = 0; // the number of the last entry written
};

} // namespace dorva

#pragma once

#include "link/MessageTrace.h"

#include <juce_events/juce_events.h>

#include <functional>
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
    // Only a regular file is written (a device, FIFO or folder is refused).
    juce::String open (const juce::File& file, const juce::String& heading);
    // The same with a stream of the caller's (tests give one that fails part way).
    juce::String open (std::unique_ptr<juce::OutputStream> appendStream, const juce::String& heading);
    bool isOpen() const { return stream != nullptr; }

    // Called once, when a write fails after the log opened (a full disk); the log then stops.
    std::function<void (const juce::String& reason)> onFailure;
    // Why the log stopped part way; empty while it is being written.
    const juce::String& failure() const { return failed; }
    // Writes the timer's lines from now on.
    void startWriting() { startTimer (intervalMs); }

    // Writes the messages recorded since the last call, then flushes; returns the lines written.
    // Messages the trace no longer holds (more than it keeps arrived in between) are counted in a line.
    int writePending();

private:
    void timerCallback() override { writePending(); }

    MessageTrace& trace;
    bool write (const juce::String& text);

    std::unique_ptr<juce::OutputStream> stream;
    juce::String failed;
    uint64_t written = 0; // the number of the last entry written
};

} // namespace dorva

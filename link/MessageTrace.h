#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace dorva
{

// The last MIDI messages that crossed the program's ports, for the diagnostic report and the
// --log file. Messages are recorded on the MIDI threads and read on the message thread: a short
// lock guards a bounded ring, and the text is made only when read, so recording costs a copy.
class MessageTrace
{
public:
    static constexpr size_t defaultCapacity = 1000;
    // Longer messages keep their first bytes and say how long they were.
    static constexpr int shownBytes = 48;

    enum class Direction
    {
        in,
        out
    };

    struct Entry
    {
        uint64_t number = 0;  // 1, 2, 3 ... over the whole run, so a reader can tell what it missed
        double timeMs = 0.0;  // since the trace was made (the program's start)
        Direction direction = Direction::in;
        juce::String port;
        std::vector<uint8_t> bytes; // at most shownBytes
        int length = 0;             // the whole message's length
    };

    // `clock` gives milliseconds since any fixed point; tests pass their own.
    explicit MessageTrace (size_t capacity = defaultCapacity, std::function<double()> clock = {});

    // Any thread.
    void record (Direction direction, const juce::String& port, const juce::MidiMessage& message);
    void record (Direction direction, const juce::String& port, const uint8_t* data, int size);

    // Oldest first; only entries numbered above `after`.
    std::vector<Entry> entries (uint64_t after = 0) const;
    uint64_t recordedCount() const;
    size_t capacity() const { return limit; }

    // Milliseconds on this trace's clock (the same time base as its entries).
    double now() const;
    // The wall-clock time at which the trace started (time 0).
    juce::Time startTime() const { return started; }

    // "   1234.567 in  Dorva37 USB  F0 00 ... F7" (times in ms).
    static juce::String formatLine (const Entry& entry);
    // The bytes in hexadecimal; shortened messages end with "... (N bytes)". Ordinary channel
    // messages also get JUCE's description of them.
    static juce::String describe (const Entry& entry);

private:
    const size_t limit;
    std::function<double()> clock;
    const double origin;
    const juce::Time started;

    mutable std::mutex lock;
    std::vector<Entry> ring; // grows to `limit`, then `next` wraps
    size_t next = 0;
    uint64_t count = 0;
};

} // namespace dorva

/*
 * Records MIDI messages in a bounded ring under a mutex and turns entries into text only when they
 * are read. Each record gets a time on the trace's own clock and a number that counts up over the
 * whole run. It keeps at most shownBytes bytes of the message plus its full length. Once the ring
 * is full, `next` points at the oldest slot, and entries walks forward from there. A reader that
 * keeps the last number it saw therefore gets only newer entries.
 */
#include "link/MessageTrace.h"

namespace dorva
{

// A capacity of 0 becomes 1, so the modulo in record and entries never divides by zero. An empty
// clock falls back to JUCE's high-resolution millisecond counter, and origin is read from
// whichever clock is used.
MessageTrace::MessageTrace (size_t capacity, std::function<double()> clockToUse)
    : limit (juce::jmax ((size_t) 1, capacity)),
      clock (clockToUse ? std::move (clockToUse) : [] { return juce::Time::getMillisecondCounterHiRes(); }),
      origin (clock()),
      started (juce::Time::getCurrentTime())
{
    ring.reserve (limit);
}

double MessageTrace::now() const { return clock() - origin; }

void MessageTrace::record (Direction direction, const juce::String& port, const juce::MidiMessage& message)
{
    record (direction, port, message.getRawData(), message.getRawDataSize());
}

void MessageTrace::record (Direction direction, const juce::String& port, const uint8_t* data, int size)
{
    // The entry is built before the lock is taken, so the locked part only numbers and places it.
    // A negative size gives length 0, and a null pointer keeps no bytes.
    Entry e;
    e.timeMs = now();
    e.direction = direction;
    e.port = port;
    e.length = juce::jmax (0, size);
    if (data != nullptr && size > 0)
        e.bytes.assign (data, data + juce::jmin (size, shownBytes));

    const std::lock_guard<std::mutex> guard (lock);
    // Numbering starts at 1, so entries(0) returns everything the ring holds.
    e.number = ++count;
    if (ring.size() < limit)
        ring.push_back (std::move (e));
    else
        ring[next] = std::move (e);
    // `next` advances while the ring is still growing too, so it is back at 0 when the ring fills.
    // With a limit of 3, records 1 to 3 leave next at 0. Record 4 then replaces slot 0, and next
    // becomes 1, where record 2, now the oldest, sits.
    next = (next + 1) % limit;
}

std::vector<MessageTrace::Entry> MessageTrace::entries (uint64_t after) const
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<Entry> out;
    // Once full, the oldest entry is the one `next` overwrites next.
    const size_t first = ring.size() < limit ? 0 : next;
    for (size_t i = 0; i < ring.size(); ++i)
    {
        const auto& e = ring[(first + i) % ring.size()];
        if (e.number > after)
            out.push_back (e);
    }
    return out;
}

uint64_t MessageTrace::recordedCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return count;
}

juce::String MessageTrace::describe (const Entry& entry)
{
    juce::String text;
    for (size_t i = 0; i < entry.bytes.size(); ++i)
        text << (i > 0 ? " " : "") << juce::String::toHexString (entry.bytes[i]).paddedLeft ('0', 2).toUpperCase();
    // Fewer kept bytes than the length means the message was cut at shownBytes. Only uncut
    // non-SysEx messages of up to three bytes also get JUCE's description.
    if ((int) entry.bytes.size() < entry.length)
        text << " ... (" << entry.length << " bytes)";
    else if (! entry.bytes.empty() && entry.bytes[0] != 0xF0 && entry.length <= 3)
        text << "  " << juce::MidiMessage (entry.bytes.data(), (int) entry.bytes.size()).getDescription();
    return text;
}

juce::String MessageTrace::formatLine (const Entry& entry)
{
    return juce::String::formatted ("%12.3f", entry.timeMs) + (entry.direction == Direction::in ? " in  " : " out ")
           + entry.port + "  " + describe (entry);
}

} // namespace dorva

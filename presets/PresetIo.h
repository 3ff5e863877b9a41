#pragma once

#include "presets/PresetFile.h"

#include <functional>

namespace dorva
{

class KeyboardLink;

namespace preset
{

// Saves the connected keyboard's settings as the panels (or, for registers no panel holds, the
// register image) have them. Every register of the keyboard's full-read list is collected through
// its owner, exactly as before a write, without touching the running transfer; nothing is sent to
// the keyboard. A keyboard whose registers have not all been read saves nothing (code 10): a file
// never holds values the keyboard did not send. Returns a result code.
int writePresetFile (KeyboardLink& link, const juce::File& file, juce::Time savedAt = juce::Time::getCurrentTime());

// The same after the running transfers, reading first any register the keyboard has not sent;
// `done` hears the result code (10 when that read failed).
void savePresetFile (KeyboardLink& link, const juce::File& file, std::function<void (int code)> done);

// How a load ended: 0 when the keyboard confirmed every register, partlyWritten (with how many it
// confirmed of how many) when a write failed or the keyboard went away.
using LoadFinished = std::function<void (int code, int written, int total)>;

// Loads checked contents into the connected keyboard once the running transfer has ended: the
// registers are handed to their owners (as a read from the keyboard would) and written through the
// link at once, so nothing the running transfer brings back can come between. Each register is
// written exactly as the contents hold it: when an owner would give back other words, nothing is
// written, every owner gets back what it held, and `finished` hears wrongValue with 0 written.
void loadContents (KeyboardLink& link, const Contents& contents, LoadFinished finished = {});

// Reads and checks the whole file, then loadContents. A file that fails any check changes nothing.
// Returns the check's result code; `finished` hears the end of the writes (only when 0 is returned).
int readPresetFile (KeyboardLink& link, const juce::File& file, LoadFinished finished = {});

// The preset a keyboard's settings make right now, and the words of each register.
Contents currentContents (KeyboardLink& link);

} // namespace preset
} // namespace dorva

#pragma once

#include "presets/PresetFile.h"

namespace dorva
{

class MidiController;

namespace preset
{

// Saves the connected keyboard's settings as the panels (or, for registers no panel holds, the
// register image) have them. Every register of the keyboard's full-read list is collected through
// its owner, exactly as before a write; nothing is sent to the keyboard. Returns a result code.
int writePresetFile (MidiController& link, const juce::File& file, juce::Time savedAt = juce::Time::getCurrentTime());

// Loads a preset into the connected keyboard. The whole file is checked first; only then are the
// registers handed to their owners (as a read from the keyboard would) and written through the link.
// A file that fails any check changes nothing. Returns a result code.
int readPresetFile (MidiController& link, const juce::File& file);

// The preset a keyboard's settings make right now, and the words of each register.
Contents currentContents (MidiController& link);

} // namespace preset
} // namespace dorva

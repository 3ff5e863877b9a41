#pragma once

#include "link/MessageTrace.h"
#include "link/TracingNotifier.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace dorva
{

class KeyboardLink;
class SystemInfo;

// The text file a user sends to support: program and system versions, the keyboard's identity,
// the last MIDI messages with their times, the last messages shown to the user and the update
// server's address. Nothing else about the user or the computer (no names or settings; a path
// under the home folder, as a message may name one, is written from "~").
class DiagnosticReport
{
public:
    struct Keyboard
    {
        bool connected = false, bootLoader = false;
        juce::String model, serialNumber, firmwareVersion, bootLoaderVersion, connection;
    };

    struct Facts
    {
        juce::String program, programVersion, frameworkVersion, operatingSystem;
        Keyboard keyboard;
        juce::String updateServer;
    };

    // What the link knows about the keyboard it holds (not connected when `link` is null).
    static Keyboard describeKeyboard (const KeyboardLink* link);
    // The system's name, its release (from /etc/os-release) and its word size.
    static juce::String describeSystem (SystemInfo& system);
    // Everything but the keyboard, for the running program.
    static Facts programFacts (SystemInfo& system, const juce::String& program, const juce::String& version);

    static juce::String build (const Facts& facts, const MessageTrace& trace,
                               const std::vector<TracingNotifier::Notice>& notices, juce::Time now);

    // `text` with every path under `home` written from "~" ("/home/ann/x" -> "~/x", "/home/ann" ->
    // "~"); "/home/anna" is left alone.
    static juce::String withHomeAsTilde (const juce::String& text, const juce::String& home);

    // Writes the report, only to a regular file (a device, FIFO or folder is refused; the file is
    // replaced whole); empty on success, else why it could not be written.
    static juce::String write (const juce::File& file, const juce::String& text);
    // The name offered when saving: dorva-report-<yyyy-mm-dd_hh-mm-ss>.txt.
    static juce::String suggestedName (juce::Time now);
};

} // namespace dorva

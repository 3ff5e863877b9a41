#pragma once

#include "app/DiagnosticReport.h"
#include "link/MessageTraceLog.h"
#include "link/TracingMidiPorts.h"
#include "link/TracingNotifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

class MainContent;
class SystemInfo;

// What the program and the demo put in front of their MIDI ports and message boxes once, where
// they make them: the message trace, the record of messages shown, the `--log FILE` writer and
// the device tab's "Save diagnostic report…".
class Diagnostics
{
public:
    Diagnostics (MidiPortLayer& ports, Notifier& notifier, juce::String programName, juce::String programVersion);

    // What the window and the link are given instead of the ports and notifier passed in.
    MidiPortLayer& ports() { return tracedPorts; }
    Notifier& notifier() { return notices; }
    MessageTrace& trace() { return messages; }
    const TracingNotifier& shownMessages() const { return notices; }

    // Starts appending the trace to `file` (a regular file only); empty on success, else a
    // sentence for the user. `stopped` hears once, with a sentence, when a later write fails.
    juce::String startLog (const juce::File& file, std::function<void (const juce::String&)> stopped = {});
    MessageTraceLog& log() { return traceLog; }

    // The device tab of this window saves reports through here.
    void attachTo (MainContent& content, SystemInfo& system);
    juce::String reportText (const KeyboardLink* link, SystemInfo& system) const;

private:
    void saveReport (MainContent& content, SystemInfo& system);

    const juce::String program, version;
    MessageTrace messages;
    TracingMidiPorts tracedPorts;
    TracingNotifier notices;
    MessageTraceLog traceLog { messages };
    std::unique_ptr<juce::FileChooser> chooser;
};

} // namespace dorva

/*
 * Puts the diagnostic pieces in front of the real MIDI ports and notifier the program hands in.
 * The traced ports and the recording notifier are both built around one MessageTrace, and the
 * notifier stamps notices with that trace's clock. The log writer appends the trace to a file.
 * attachTo hooks a window's device panel to saveReport, which builds the report text at once and
 * writes it only when an asynchronous file chooser returns.
 */
#include "app/Diagnostics.h"

#include "app/MainContent.h"

namespace dorva
{

// The member order in the header builds messages before tracedPorts and notices, which take it (or
// its clock) here. Declaring messages below them would hand them an unbuilt trace.
Diagnostics::Diagnostics (MidiPortLayer& ports, Notifier& notifier, juce::String programName,
                          juce::String programVersion)
    : program (std::move (programName)),
      version (std::move (programVersion)),
      tracedPorts (ports, messages),
      notices (notifier, [this] { return messages.now(); })
{
}

juce::String Diagnostics::startLog (const juce::File& file, std::function<void (const juce::String&)> stopped)
{
    // The heading carries the trace's start time, so the log's times (ms since then) can be turned
    // into clock times.
    const auto heading = program + " " + version + " MIDI log, started "
                         + messages.startTime().formatted ("%Y-%m-%d %H:%M:%S") + " (times in ms since then)";
    // open returns empty on success. On failure no handler is installed and writing never starts.
    const auto reason = traceLog.open (file, heading);
    if (reason.isNotEmpty())
        return "The MIDI log cannot be written to " + file.getFullPathName() + " (" + reason + ").";
    // The handler is installed before writing starts and captures copies of file and stopped,
    // since the caller's arguments are gone when a later write fails.
    traceLog.onFailure = [file, stopped] (const juce::String& why)
    {
        // An empty stopped function means the failure is not reported to anyone.
        if (stopped)
            stopped ("The MIDI log " + file.getFullPathName() + " stopped: " + why
                     + ". Later messages are not in it.");
    };
    traceLog.startWriting();
    return {};
}

juce::String Diagnostics::reportText (const KeyboardLink* link, SystemInfo& system) const
{
    auto facts = DiagnosticReport::programFacts (system, program, version);
    facts.keyboard = DiagnosticReport::describeKeyboard (link);
    // The report's written time is the moment of this call.
    return DiagnosticReport::build (facts, messages, notices.notices(), juce::Time::getCurrentTime());
}

void Diagnostics::attachTo (MainContent& content, SystemInfo& system)
{
    // Without a device panel no save action is attached.
    if (auto* device = content.devicePanel())
        device->onSaveDiagnosticReport = [this, &content, &system] { saveReport (content, system); };
}

void Diagnostics::saveReport (MainContent& content, SystemInfo& system)
{
    // Taken now, so the report shows the moment the user asked for it, not when the chooser closed.
    const auto text = reportText (content.link(), system);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Falls back to the home folder when the documents folder does not exist.
    const auto folder = documents.isDirectory() ? documents
                                                : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The chooser is kept as a member because launchAsync needs it alive until its callback runs.
    // A new save replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> ("Save diagnostic report",
                                                   folder.getChildFile (DiagnosticReport::suggestedName (
                                                       juce::Time::getCurrentTime())),
                                                   "*.txt");
    // The SafePointer becomes null if the window is deleted while the chooser is open; the
    // callback then does nothing.
    juce::Component::SafePointer<MainContent> window (&content);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this, text, window] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              // An empty result means the user cancelled.
                              if (file == juce::File() || window == nullptr)
                                  return;
                              // text was captured by value when the user asked, so later traffic
                              // does not change what is saved.
                              const auto problem = DiagnosticReport::write (file, text);
                              if (problem.isNotEmpty())
                                  notices.show ("Diagnostic report", "The report could not be saved: " + problem,
                                                Notifier::Icon::Warning);
                              else
                                  notices.show ("Diagnostic report",
                                                "Saved to " + file.getFileName()
                                                    + ".\n\nIt holds the program and keyboard versions and the last "
                                                      "MIDI messages; send it to Brenna support with a few words "
                                                      "about what happened.",
                                                Notifier::Icon::Info);
                          });
}

} // namespace dorva

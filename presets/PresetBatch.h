#pragma once

#include "link/LinkHost.h"
#include "link/Notifier.h"

#include <juce_core/juce_core.h>

#include <ostream>

namespace dorva
{

class KeyboardLink;

// Message boxes of a run without a window: printed, and warnings counted as failures.
class ConsoleNotifier : public Notifier
{
public:
    explicit ConsoleNotifier (std::ostream& stream) : out (stream) {}
    void show (const juce::String& title, const juce::String& text, Icon icon) override;
    int warnings = 0;

private:
    std::ostream& out;
};

// One preset save or load without a window, as a script runs it: wait for exactly one keyboard, let
// its full read finish, then save the preset (or load it and let the writes run), printing progress
// and the result. The caller runs the link's polling tick and calls step() between ticks.
class PresetBatch : public LinkHost
{
public:
    enum class Mode
    {
        Save,
        Load
    };

    PresetBatch (KeyboardLink& link, ConsoleNotifier& notifier, Mode mode, juce::File file, std::ostream& out,
                 int keyboardWaitSteps);

    // One step of the run; true once it has finished (see exitCode).
    bool step();
    bool finished() const { return state == State::Done; }
    int exitCode() const { return failed ? 1 : 0; }

    // LinkHost
    void transferProgress (double fraction) override;
    void fullReadFinished() override { fullReadDone = true; }
    void fillKeyboardList (int count, const juce::StringArray& names) override;

private:
    enum class State
    {
        WaitingForKeyboard,
        Reading,
        Writing,
        Done
    };

    void finish (bool ok, const juce::String& message);

    KeyboardLink& link;
    ConsoleNotifier& boxes;
    const Mode mode;
    const juce::File file;
    std::ostream& out;
    int stepsLeft;
    State state = State::WaitingForKeyboard;
    bool fullReadDone = false;
    bool failed = false;
    int keyboardsFound = 0;
    int lastPercent = -1;
    int loadCode = -1; // the load's end: -1 while its writes run
    int written = 0, total = 0;
};

} // namespace dorva

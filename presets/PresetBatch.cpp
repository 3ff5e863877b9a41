/*
 * Runs one windowless preset save or load as a state machine that step() advances through waiting
 * for a keyboard, reading, writing and done. The link calls transferProgress, fullReadFinished and
 * fillKeyboardList, and these set the fields step() checks. ConsoleNotifier prints each message
 * box and counts warnings, which step() treats as a failed read. A save writes the file once the
 * full read has ended and nothing is pending. A load checks the file against the keyboard's map,
 * starts the writes, then polls the result their callback stores. Every end passes through finish,
 * which prints the message and sets the exit status.
 */
#include "presets/PresetBatch.h"

#include "link/KeyboardLink.h"
#include "presets/PresetIo.h"

namespace dorva
{

void ConsoleNotifier::show (const juce::String& title, const juce::String& text, Icon icon)
{
    // Newlines are escaped so that each box stays on one output line.
    out << "box: " << title << " | " << text.replace ("\n", "\\n") << std::endl;
    if (icon == Icon::Warning)
        ++warnings;
}

PresetBatch::PresetBatch (KeyboardLink& l, ConsoleNotifier& n, Mode m, juce::File f, std::ostream& o,
                          int keyboardWaitSteps)
    : link (l), boxes (n), mode (m), file (std::move (f)), out (o), stepsLeft (keyboardWaitSteps)
{
}

void PresetBatch::fillKeyboardList (int count, const juce::StringArray&) { keyboardsFound = count; }

void PresetBatch::transferProgress (double fraction)
{
    const int percent = juce::roundToInt (100.0 * fraction);
    // Progress prints only when the tens digit changes, or at 100. For example, 31 then 37 prints
    // nothing and 40 prints. Because lastPercent starts at -1, which divides to 0, a first value
    // below 10 is not printed.
    if (percent / 10 != lastPercent / 10 || percent == 100)
        out << (state == State::Writing ? "Updating parameters... " : "Reading parameters... ") << percent << "%"
            << std::endl;
    lastPercent = percent;
}

void PresetBatch::finish (bool ok, const juce::String& message)
{
    out << message << std::endl;
    failed = ! ok;
    state = State::Done;
}

bool PresetBatch::step()
{
    // Any outstanding answer, transfer or queued transfer counts as busy, so the read is not
    // treated as ended while one remains.
    const bool busy = link.isAnswerPending() || link.isTransferBusy() || link.isFullRead()
                      || link.pendingTransferCount() > 0;
    switch (state)
    {
        case State::WaitingForKeyboard:
            // More than one keyboard is checked first, so it fails even while one is connected.
            // stepsLeft counts down only on steps where nothing is connected.
            if (keyboardsFound > 1)
                finish (false, "More than one Dorva is connected: keep only the one to use plugged in");
            else if (link.isBootLoaderConnected())
                finish (false, "The Dorva is in its boot loader: presets need it in normal mode");
            else if (link.isKeyboardConnected())
            {
                out << link.modelName() << " connected, serial " << link.identity().serialNumber
                    << juce::String::formatted (", firmware %.1f, boot loader %.1f", (double) link.identity().firmwareVersion,
                                                (double) link.identity().bootLoaderVersion)
                    << std::endl;
                state = State::Reading;
            }
            else if (--stepsLeft <= 0)
                finish (false, "No Dorva found");
            break;

        case State::Reading:
            // A warning box raised during the read means the read failed, even though the link may
            // still report progress.
            if (! link.isKeyboardConnected())
                finish (false, "The Dorva was disconnected");
            else if (boxes.warnings > 0)
                finish (false, "Reading the Dorva's parameters failed");
            else if (fullReadDone && ! busy)
            {
                if (mode == Mode::Save)
                {
                    const int code = preset::writePresetFile (link, file);
                    if (code == preset::code::done)
                        finish (true, "Preset saved: " + file.getFullPathName());
                    else
                        finish (false, "Preset error: " + preset::savingText (code));
                }
                else
                {
                    const auto check = preset::readFile (file, link.registerMap(), link.productByte());
                    if (check.code != preset::code::done)
                        finish (false, "Preset error: " + preset::loadingMessage (check).replace ("\n", " | "));
                    else
                    {
                        // Reset so that write progress prints from the start again.
                        lastPercent = -1;
                        state = State::Writing;
                        // The callback captures this, so the batch must outlive the writes.
                        // Writing polls loadCode, and -1 means the writes are still running.
                        preset::loadContents (link, check.contents, [this] (int code, int w, int t)
                                              {
                                                  loadCode = code;
                                                  written = w;
                                                  total = t;
                                              });
                    }
                }
            }
            else if (! busy)
            {
                // Nothing is busy but fullReadFinished never came, so the read ended without
                // completing.
                finish (false, "Reading the Dorva's parameters stopped");
            }
            break;

        case State::Writing:
            // Loaded only once the keyboard confirmed every register.
            if (loadCode == preset::code::done)
                finish (true, "Preset loaded: " + file.getFullPathName());
            else if (loadCode != -1)
                finish (false, "Writing the preset to the Dorva failed: " + preset::partlyWrittenText (written, total, false));
            else if (! link.isKeyboardConnected())
                finish (false, "The Dorva was disconnected");
            break;

        case State::Done: break;
    }
    return state == State::Done;
}

} // namespace dorva

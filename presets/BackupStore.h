#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace dorva
{

class KeyboardLink;
class Notifier;

// Automatic backups: before anything overwrites the keyboard's settings wholesale (a reset to factory
// settings, a preset load, a firmware update) the current settings are saved as an ordinary preset
// file, named by model, serial number and time, keeping the newest `keepPerKeyboard` per keyboard.
// When no backup can be made, the user is asked before each overwrite (backUpOrAsk).
class BackupStore
{
public:
    static constexpr int keepPerKeyboard = 20;

    // An empty folder turns backups off (tests and tools that do not want them).
    explicit BackupStore (juce::File folder);

    // ~/.local/share/DorvaStudio/backups (or under $XDG_DATA_HOME when that is set).
    static juce::File defaultFolder();

    const juce::File& folder() const { return where; }
    void setFolder (const juce::File& folder) { where = folder; }
    bool enabled() const { return where != juce::File(); }

    enum class Outcome
    {
        written,
        off,         // backups off, or no keyboard in normal mode
        notRead,     // some registers were never sent by the keyboard: nothing was saved
        writeFailed, // the file could not be written (folder in the way, disk full)
    };
    struct Result
    {
        juce::File file; // empty unless written
        Outcome outcome = Outcome::off;
    };

    // Saves the connected keyboard's current settings; `reason` ends the file name ("reset",
    // "preset-load", "firmware-update"). Only a keyboard whose registers were all read is saved.
    // Pruning spares `keep` (a backup being restored). Nothing is shown: `notifier` is not used (a
    // backup that was not made is the caller's question, see backUpOrAsk).
    Result save (KeyboardLink& link, const juce::String& reason, Notifier* notifier,
                 juce::Time now = juce::Time::getCurrentTime(), const juce::File& keep = {});
    juce::File backUp (KeyboardLink& link, const juce::String& reason, Notifier* notifier,
                       juce::Time now = juce::Time::getCurrentTime())
    {
        return save (link, reason, notifier, now).file;
    }

    // The same once the running transfers have ended, after reading any register the keyboard has
    // not sent yet (a full read that failed part way, say). `done` hears the outcome.
    void backUpWhenRead (KeyboardLink& link, const juce::String& reason, Notifier* notifier,
                         std::function<void (Result)> done, const juce::File& keep = {});

    // The question asked when a backup could not be made before `what` ("Update", "Reset",
    // "Load the preset") overwrites the settings.
    static juce::String notSavedQuestion (const juce::String& what, const juce::String& consequence);
    // The same, saying why the backup was not made when the reason is the folder.
    juce::String notSavedQuestion (Outcome outcome, const juce::String& what, const juce::String& consequence) const;

    // Backs the settings up before `what` overwrites them (backUpWhenRead). When backups are kept
    // and none could be made, asks notSavedQuestion under `title`, every time: `done` hears the
    // backup and whether to go on (true: written, backups off, or OK; false: Cancel, and nothing
    // may be written).
    void backUpOrAsk (KeyboardLink& link, const juce::String& reason, Notifier& notifier, const juce::String& title,
                      const juce::String& what, const juce::String& consequence,
                      std::function<void (Result, bool proceed)> done, const juce::File& keep = {});

    // This keyboard's backups, oldest first.
    juce::Array<juce::File> backupsOf (const juce::String& modelName, const juce::String& serial) const;

private:
    static juce::String stem (const juce::String& modelName, const juce::String& serial);
    void prune (const juce::String& modelName, const juce::String& serial, const juce::File& keep) const;

    juce::File where;
};

} // namespace dorva

#pragma once

#include <juce_core/juce_core.h>

namespace dorva
{

class MidiController;
class Notifier;

// Automatic backups: before anything overwrites the keyboard's settings wholesale (a reset to factory
// settings, a preset load, a firmware update) the current settings are saved as an ordinary preset
// file, named by model, serial number and time, keeping the newest `keepPerKeyboard` per keyboard.
// A backup that cannot be written stops nothing; the user is told once.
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

    // Saves the connected keyboard's current settings; `reason` ends the file name ("reset",
    // "preset-load", "firmware-update"). Returns the backup, or an empty file when none was written
    // (no keyboard in normal mode, backups off, or a failure, which the notifier hears once).
    juce::File backUp (MidiController& link, const juce::String& reason, Notifier* notifier,
                       juce::Time now = juce::Time::getCurrentTime());

    // This keyboard's backups, oldest first.
    juce::Array<juce::File> backupsOf (const juce::String& modelName, const juce::String& serial) const;

private:
    static juce::String stem (const juce::String& modelName, const juce::String& serial);
    void prune (const juce::String& modelName, const juce::String& serial) const;

    juce::File where;
    bool failureReported = false;
};

} // namespace dorva

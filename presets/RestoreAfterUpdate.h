#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace dorva
{

class Notifier;

// After a successful firmware update the keyboard is reset to its factory settings. When a backup
// of that keyboard was taken just before the update, the user is offered, once, to load it back.
// The pending offer (serial and backup file) lives in the settings file beside the reset request,
// so a restart of the program between the update and the keyboard's return keeps it.
class RestoreAfterUpdate
{
public:
    static const juce::String settingsKey;   // "restoreAfterFwUpgrade": "<serial>|<backup path>"
    static const juce::String resetKey;      // "devToResetFromFwUpgrade"

    // The backup taken just before keyboard `serial` is updated (an empty file forgets any offer).
    static void remember (juce::PropertySet* settings, const juce::String& serial, const juce::File& backup);

    // A keyboard was identified in normal mode, before the link acts on the reset request. When the
    // request and the pending offer are both for this keyboard, the offer is armed for the end of the
    // full read that follows the reset. Either way this keyboard's pending offer is used up: without
    // the reset request its update never finished and its settings are still in it.
    void keyboardIdentified (juce::PropertySet* settings, const juce::String& serial);

    // A full read ended. For the armed keyboard, asks once; OK calls `load` with the backup.
    void fullReadFinished (const juce::String& serial, Notifier& notifier,
                           std::function<void (const juce::File&)> load);

    bool armed() const { return armedSerial.isNotEmpty(); }

    static const juce::String title;
    static const juce::String question;

private:
    juce::String armedSerial;
    juce::File armedBackup;
};

} // namespace dorva

#include "presets/RestoreAfterUpdate.h"

#include "link/Notifier.h"

namespace dorva
{

const juce::String RestoreAfterUpdate::settingsKey { "restoreAfterFwUpgrade" };
const juce::String RestoreAfterUpdate::resetKey { "devToResetFromFwUpgrade" };
const juce::String RestoreAfterUpdate::title { "Restore your settings?" };
const juce::String RestoreAfterUpdate::question {
    "The firmware update is complete and your keyboard was reset to its factory settings.\n\n"
    "Do you want to load back the settings it had before the update?\n\n"
    "Cancel keeps the factory settings. The backup stays available through \"Restore backup\" on the Dorva tab."
};

void RestoreAfterUpdate::remember (juce::PropertySet* settings, const juce::String& serial, const juce::File& backup)
{
    if (settings == nullptr)
        return;
    if (serial.isEmpty() || backup == juce::File())
        settings->removeValue (settingsKey);
    else
        settings->setValue (settingsKey, serial + "|" + backup.getFullPathName());
}

void RestoreAfterUpdate::keyboardIdentified (juce::PropertySet* settings, const juce::String& serial)
{
    armedSerial = {};
    armedBackup = juce::File();
    if (settings == nullptr || serial.isEmpty() || ! settings->containsKey (settingsKey))
        return;

    const auto pending = settings->getValue (settingsKey);
    const auto pendingSerial = pending.upToFirstOccurrenceOf ("|", false, false);
    const auto path = pending.fromFirstOccurrenceOf ("|", false, false);
    if (pendingSerial != serial)
        return; // another keyboard's offer waits for that keyboard

    settings->removeValue (settingsKey);
    if (settings->getValue (resetKey) != serial || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File backup (path);
    if (! backup.existsAsFile())
        return;
    armedSerial = serial;
    armedBackup = backup;
}

void RestoreAfterUpdate::fullReadFinished (const juce::String& serial, Notifier& notifier,
                                           std::function<void (const juce::File&)> load)
{
    if (armedSerial.isEmpty() || serial != armedSerial)
        return;
    const auto backup = armedBackup;
    armedSerial = {};
    armedBackup = juce::File();
    notifier.ask (title, question, [backup, load = std::move (load)] (bool ok)
                  {
                      if (ok && load)
                          load (backup);
                  });
}

} // namespace dorva

/*
 * Keeps the offer to restore a backup after a firmware update in a PropertySet as
 * "<serial>|<backup path>", so it survives restarts. remember stores a new offer when an update
 * begins. keyboardIdentified arms the in-memory State when the offer belongs to this keyboard, the
 * update finished (the reset key or the due key holds the serial), and the backup file exists;
 * otherwise it drops the offer. fullReadFinished asks through the Notifier once per armed
 * keyboard. The answer clears the stored offer only if the same offer is still stored. State is
 * held in a shared_ptr and reached through a weak_ptr, so an answer arriving after this object is
 * gone does nothing.
 */
#include "presets/RestoreAfterUpdate.h"

#include "link/Notifier.h"

namespace dorva
{

const juce::String RestoreAfterUpdate::settingsKey { "restoreAfterFwUpgrade" };
const juce::String RestoreAfterUpdate::resetKey { "devToResetFromFwUpgrade" };
const juce::String RestoreAfterUpdate::dueKey { "restoreAfterFwUpgradeDue" };
const juce::String RestoreAfterUpdate::title { "Restore your settings?" };
const juce::String RestoreAfterUpdate::question {
    "The firmware update is complete and your keyboard was reset to its factory settings.\n\n"
    "Do you want to load back the settings it had before the update?\n\n"
    "Cancel keeps the factory settings. The backup stays available through \"Restore backup\" on the Dorva tab."
};

namespace
{
// Removes the offer and the due marker but leaves the reset key in place.
void forget (juce::PropertySet* settings)
{
    settings->removeValue (RestoreAfterUpdate::settingsKey);
    settings->removeValue (RestoreAfterUpdate::dueKey);
}
} // namespace

void RestoreAfterUpdate::remember (juce::PropertySet* settings, const juce::String& serial, const juce::File& backup)
{
    if (settings == nullptr)
        return;
    // A new update starts: an older offer is replaced, and this one waits for the update to finish.
    forget (settings);
    // An empty serial or a default File leaves no offer at all, because the earlier offer was
    // already removed.
    if (serial.isNotEmpty() && backup != juce::File())
        settings->setValue (settingsKey, serial + "|" + backup.getFullPathName());
}

bool RestoreAfterUpdate::pending (const juce::PropertySet* settings, const juce::String& serial)
{
    // Only the text before the first "|" is compared, so an offer stored as "K7|…" is pending for
    // serial "K7" and for no other.
    return settings != nullptr && serial.isNotEmpty() && settings->containsKey (settingsKey)
           && settings->getValue (settingsKey).upToFirstOccurrenceOf ("|", false, false) == serial;
}

void RestoreAfterUpdate::keyboardIdentified (juce::PropertySet* settings, const juce::String& serial)
{
    // Each identification clears the armed state first, so an offer armed for a previous keyboard
    // cannot be asked about for this one.
    state->settings = settings;
    state->serial = {};
    state->backup = juce::File();
    if (! pending (settings, serial))
        return; // none, or another keyboard's offer, which waits for that keyboard

    // Everything after the first "|" is the path, so the path itself may contain "|".
    const auto path = settings->getValue (settingsKey).fromFirstOccurrenceOf ("|", false, false);
    const bool finished = settings->getValue (resetKey) == serial || settings->getValue (dueKey) == serial;
    // A relative or empty path counts as no backup, and the offer is forgotten.
    const juce::File backup = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (! finished || backup == juce::File() || ! backup.existsAsFile())
        return forget (settings);
    // The link takes the reset request away once it acts on it; the offer remembers the update finished.
    settings->setValue (dueKey, serial);
    state->serial = serial;
    state->backup = backup;
}

void RestoreAfterUpdate::fullReadFinished (const juce::String& serial, Notifier& notifier, Load load)
{
    // Nothing happens when no offer is armed, when the full read belongs to another keyboard, or
    // while a question is already open.
    if (state->serial.isEmpty() || serial != state->serial || state->asking)
        return;
    state->asking = true;
    // The exact offer text is kept, so an answer never removes a newer offer stored by remember in
    // the meantime.
    const auto offer = serial + "|" + state->backup.getFullPathName();
    const auto backup = state->backup;
    std::weak_ptr<State> weak = state;
    // Used up only by the user's answer: Cancel, or OK with the backup loaded.
    auto answered = [weak, serial, offer] (bool usedUp)
    {
        auto s = weak.lock();
        if (s == nullptr)
            return;
        // `asking` is cleared even when the offer is kept, so the next full read can ask again.
        s->asking = false;
        if (! usedUp)
            return;
        if (s->settings != nullptr && s->settings->getValue (settingsKey) == offer)
            forget (s->settings);
        // The armed state is cleared only if it still belongs to the keyboard that was asked
        // about.
        if (s->serial == serial)
        {
            s->serial = {};
            s->backup = juce::File();
        }
    };
    notifier.ask (title, question, [answered, backup, load = std::move (load)] (bool ok)
                  {
                      // Cancel passes true and uses the offer up. OK without a load function
                      // passes false and keeps the offer.
                      if (! ok || ! load)
                          return answered (! ok);
                      load (backup, [answered] (bool restored) { answered (restored); });
                  });
}

void RestoreAfterUpdate::fullReadFinished (const juce::String& serial, Notifier& notifier,
                                           std::function<void (const juce::File&)> load)
{
    // Wraps a load that reports nothing. It always calls done(true), so OK uses the offer up even
    // when `load` is empty.
    Load counted = [load = std::move (load)] (const juce::File& backup, std::function<void (bool)> done)
    {
        if (load)
            load (backup);
        done (true);
    };
    fullReadFinished (serial, notifier, std::move (counted));
}

} // namespace dorva

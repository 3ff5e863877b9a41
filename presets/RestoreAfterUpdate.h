#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace dorva
{

class Notifier;

// After a successful firmware update the keyboard is reset to its factory settings. When a backup
// of that keyboard was taken just before the update, the user is offered to load it back. The
// pending offer (serial and backup file) lives in the settings beside the reset request, so it
// outlasts the keyboard going away and coming back, read errors and restarts of the program: it is
// used up only when the user answered (Cancel, or OK and the backup loaded), or when the keyboard
// came back without its update having finished.
class RestoreAfterUpdate
{
public:
    static const juce::String settingsKey; // "restoreAfterFwUpgrade": "<serial>|<backup path>"
    static const juce::String resetKey;    // "devToResetFromFwUpgrade"
    static const juce::String dueKey;      // "restoreAfterFwUpgradeDue": the serial whose update finished
    // The keys above, for a settings store that keeps them apart.
    static juce::StringArray storedKeys() { return { settingsKey, resetKey, dueKey }; }

    // The backup taken just before keyboard `serial` is updated (an empty file forgets any offer).
    static void remember (juce::PropertySet* settings, const juce::String& serial, const juce::File& backup);

    // A keyboard was identified in normal mode, before the link acts on the reset request. When this
    // keyboard's offer is pending and its update finished (the reset request is there now, or was at
    // an earlier identification), the offer is armed for the end of the next full read. A pending
    // offer found without either is dropped: the update never finished and the settings are still in
    // the keyboard. So is one whose backup is gone.
    void keyboardIdentified (juce::PropertySet* settings, const juce::String& serial);

    // A full read ended. For the armed keyboard, asks (one question at a time). Cancel uses the offer
    // up. OK calls `load` with the backup and a `done` to call with whether it was restored: true
    // uses the offer up, false keeps it for the next full read (the load tells what went wrong).
    using Load = std::function<void (const juce::File& backup, std::function<void (bool restored)> done)>;
    void fullReadFinished (const juce::String& serial, Notifier& notifier, Load load);
    // The same for a caller that does not report how the load ended: OK uses the offer up.
    void fullReadFinished (const juce::String& serial, Notifier& notifier,
                           std::function<void (const juce::File&)> load);

    bool armed() const { return state->serial.isNotEmpty(); }
    // Whether keyboard `serial`'s offer waits in `settings` (armed or not).
    static bool pending (const juce::PropertySet* settings, const juce::String& serial);

    static const juce::String title;
    static const juce::String question;

private:
    struct State
    {
        juce::PropertySet* settings = nullptr;
        juce::String serial;
        juce::File backup;
        bool asking = false;
    };
    // Shared with the open question, which may be answered after this object is gone.
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace dorva
